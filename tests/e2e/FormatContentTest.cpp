// What page text shows of a report is kept by every format, each read back by its reader:
// HTML (well-formed), PDF, Excel and JSON, the formats that need a heading before a row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListingSupport.h"

namespace {

struct ContentCase {
  const char* program;
  const char* fixture;
  std::vector<std::string> args;
  std::vector<std::string> texts;  // shown in page text
};

const ContentCase kCases[] = {
    // Two reports that take turns on standard output.
    {"KRVO10MoveList", "vault-movelist.cfg", {}, {"C1.L5.MV001", "Offsite vault"}},
    // The volume whose location does not resolve.
    {"KRVO10ZoneList", "zonelist.cfg", {"-f", "1"}, {"C1.M1.V7"}},
    // A reason and the problem volumes of a media type that is not ideal.
    {"KRVO10LibraryHealth",
     "libraryhealth.cfg",
     {},
     {"Warned media", "Double Move Warnings", "W0001", "W0002", "Vault one", "W0003"}},
};

std::string Reader(const std::string& program, const std::vector<std::string>& args) {
  vtest::RunOptions o;
  o.args = args;
  vtest::RunResult r = vtest::RunProgram(program, o);
  EXPECT_EQ(r.exitCode, 0) << program << " " << r.err;
  return r.out;
}

// The text of the output in the format, as its reader gives it.
std::string ReadBack(const std::string& format, const vtest::RunResult& run,
                     const std::string& file) {
  if (format == "pdf") return Reader("pdftotext", {"-layout", file, "-"});
  if (format == "html") {
    // Well-formed: the parser reports nothing.
    vtest::WriteFile(file, run.out);
    vtest::RunOptions o;
    o.args = {"--html", "--noout", file};
    const vtest::RunResult lint = vtest::RunProgram("xmllint", o);
    EXPECT_EQ(lint.err, "") << file;
    return run.out;
  }
  if (format == "excel") {
    // The text cells of every sheet.
    std::string text;
    for (const std::string& member : listing::Lines(Reader("unzip", {"-Z1", file}))) {
      if (member.rfind("xl/worksheets/sheet", 0) != 0) continue;
      vtest::WriteFile(file + ".xml", Reader("unzip", {"-p", file, member}));
      text += Reader("xmllint", {"--xpath", "//*[local-name()='t']/text()", file + ".xml"});
    }
    return text;
  }
  // JSON: one array per report, one after another; every string of every array.
  vtest::WriteFile(file, run.out);
  return Reader("/usr/bin/python3",
                {"-c",
                 "import json,sys\n"
                 "t=open(sys.argv[1],encoding='utf-8').read(); d=json.JSONDecoder(); i=0\n"
                 "def walk(v):\n"
                 "  if isinstance(v,dict): [walk(x) for x in v.values()]\n"
                 "  elif isinstance(v,list): [walk(x) for x in v]\n"
                 "  else: print(v)\n"
                 "while t[i:].strip():\n"
                 "  i=len(t)-len(t[i:].lstrip()); v,i=d.raw_decode(t,i); walk(v)\n",
                 file});
}

TEST(FormatContent, EveryFormatKeepsWhatPageTextShows) {
  for (const ContentCase& c : kCases) {
    vtest::Standin standin;
    ASSERT_TRUE(standin.Start(c.fixture));
    vtest::TempDir dir;
    for (const std::string format : {"text", "html", "pdf", "excel", "json"}) {
      const std::string file = dir.File(std::string(c.program) + "." + format);
      vtest::RunResult r = listing::Run(c.program, standin, c.args,
                                        {{"KRVOREPORTFORMAT", format},
                                         {"KRVOPDFOUTPUTPATH", file},
                                         {"KRVOEXCELOUTPUTPATH", file}},
                                        "@2025-06-15 12:00:00");
      ASSERT_EQ(r.exitCode, 0) << c.program << " " << format << r.err;
      const std::string text = format == "text" ? r.out : ReadBack(format, r, file);
      for (const std::string& shown : c.texts)
        EXPECT_NE(text.find(shown), std::string::npos)
            << c.program << " " << format << ": " << shown << "\n"
            << text;
    }
  }
}

// A document or workbook that cannot be saved (here the path is a directory) fails the run.
TEST(FormatContent, FileThatCannotBeSavedFailsTheRun) {
  vtest::Standin standin;
  ASSERT_TRUE(standin.Start("zonelist.cfg"));
  vtest::TempDir dir;
  for (const std::string format : {"pdf", "excel"}) {
    vtest::RunResult r = listing::Run("KRVO10ZoneList", standin, {"-f", "1"},
                                      {{"KRVOREPORTFORMAT", format},
                                       {"KRVOPDFOUTPUTPATH", dir.path()},
                                       {"KRVOEXCELOUTPUTPATH", dir.path()}},
                                      "@2025-06-15 12:00:00");
    EXPECT_EQ(r.exitCode, 1) << format << " " << r.err;
    EXPECT_NE(r.err.find(" not saved: cannot "), std::string::npos) << format << " " << r.err;
  }
}

}  // namespace
