// Reports read back with the tools a user reads them with: python3's csv and json modules and
// pdftotext. Every row has every column, and no column runs into the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListingSupport.h"

namespace {

struct Listing {
  const char* program;
  const char* fixture;
  std::vector<std::string> args;
};

const Listing kListings[] = {
    {"KRVO10MoveList", "vault-movelist.cfg", {}},
    {"KRVO10MoveList", "vault-movelist.cfg", {"-v"}},
    {"KRVO10ListRepositories", "reports-vault.cfg", {}},
    {"KRVO10ZoneList", "zonelist.cfg", {"-f", "1"}},
};

vtest::RunResult RunListing(const Listing& l, const vtest::Standin& standin,
                            const std::map<std::string, std::string>& env) {
  return listing::Run(l.program, standin, l.args, env, "@2025-06-15 12:00:00");
}

std::string Python(const std::string& script, const std::string& file) {
  vtest::RunOptions o;
  o.args = {"-c", script, file};
  const vtest::RunResult r = vtest::RunProgram("/usr/bin/python3", o);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

// CSV: a caption line, then rows and empty lines; every row has as many fields as the captions
// of its report (each report starts with its caption line after an empty line or at the top).
const char* const kCsvCheck =
    "import csv,sys\n"
    "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8',errors='replace')))\n"
    "width=None; bad=0; n=0\n"
    "for r in rows:\n"
    "  if not r: width=None; continue\n"
    "  if width is None: width=len(r); continue\n"
    "  n+=1\n"
    "  if len(r)!=width: bad+=1; print('short', r)\n"
    "print('rows', n, 'bad', bad)\n";

// JSON: one array per report; every record of a heading has the keys of the first one.
const char* const kJsonCheck =
    "import json,sys\n"
    "t=open(sys.argv[1],encoding='utf-8').read(); d=json.JSONDecoder(); i=0; n=0; bad=0\n"
    "keys=None\n"
    "while t[i:].strip():\n"
    "  i=len(t)-len(t[i:].lstrip()); v,i=d.raw_decode(t,i)\n"
    "  for h in v:\n"
    "    keys=None\n"
    "    for r in h['records']:\n"
    "      n+=1\n"
    "      if keys is None: keys=list(r.keys()); continue\n"
    "      if list(r.keys())!=keys: bad+=1; print('keys', list(r.keys()), keys)\n"
    "print('rows', n, 'bad', bad)\n";

TEST(OutputReaders, CsvAndJsonRowsHaveEveryColumn) {
  for (const Listing& l : kListings) {
    vtest::Standin standin;
    ASSERT_TRUE(standin.Start(l.fixture));
    vtest::TempDir dir;
    for (const std::string format : {"csv", "json"}) {
      const vtest::RunResult r = RunListing(l, standin, {{"KRVOREPORTFORMAT", format}});
      ASSERT_EQ(r.exitCode, 0) << l.program << " " << format << r.err;
      const std::string file = dir.File("report." + format);
      vtest::WriteFile(file, r.out);
      const std::string verdict = Python(format == "csv" ? kCsvCheck : kJsonCheck, file);
      EXPECT_NE(verdict.find(" bad 0\n"), std::string::npos) << l.program << " " << format << "\n"
                                                             << verdict;
      EXPECT_EQ(verdict.find("rows 0 "), std::string::npos) << l.program << " " << format;
    }
  }
}

// Every string of a JSON text sequence, one per line.
const char* const kJsonStrings =
    "import json,sys\n"
    "t=open(sys.argv[1],encoding='utf-8').read(); d=json.JSONDecoder(); i=0\n"
    "def walk(v):\n"
    "  if isinstance(v,dict): [walk(x) for x in v.values()]\n"
    "  elif isinstance(v,list): [walk(x) for x in v]\n"
    "  elif isinstance(v,str): print(v)\n"
    "while t[i:].strip():\n"
    "  i=len(t)-len(t[i:].lstrip()); v,i=d.raw_decode(t,i); walk(v)\n";

// Descriptions and attribute values cut to their columns end on a whole character: no "\u00c3"
// of a split "\u00d6" or "\u00fc" in JSON or HTML.
TEST(OutputReaders, CutsKeepWholeCharacters) {
  vtest::Standin standin;
  ASSERT_TRUE(standin.Start("vault-utf8-cuts.cfg"));
  vtest::TempDir dir;
  vtest::WriteFile(dir.File("scan.txt"), "C1,L5,V1\n");
  const std::vector<std::string> reconcile = {"-R", "LIB1", "-l", dir.File("scan.txt"),
                                              "-m", "1",    "-A", "3"};
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* format;
    std::vector<std::string> shown;  // whole values as the reader gives them
  } cases[] = {
      {"KRVO10Reconcile",
       reconcile,
       "json",
       {"Lager Keller-Schlo", "Tresor Depot-Schlo", "Sicherungspool Nord"}},
      {"KRVO10Reconcile",
       reconcile,
       "html",
       {"<tt>Lager Keller-Schlo</tt>", "<tt>Tresor Depot-Schlo</tt>",
        "<tt>Sicherungspool Nord</tt>"}},
  };

  for (const Case& c : cases) {
    const vtest::RunResult r = listing::Run(
        c.program, standin, c.args, {{"KRVOREPORTFORMAT", c.format}}, "@2025-06-15 12:00:00");
    ASSERT_EQ(r.exitCode, 0) << c.program << " " << c.format << r.err;
    std::string text = r.out;
    if (std::string(c.format) == "json") {
      vtest::WriteFile(dir.File("report.json"), r.out);
      text = "\n" + Python(kJsonStrings, dir.File("report.json"));
    }
    EXPECT_EQ(text.find("\u00c3"), std::string::npos) << c.program << " " << c.format << "\n"
                                                      << text;
    for (const std::string& shown : c.shown) {
      const std::string whole = std::string(c.format) == "json" ? "\n" + shown + "\n" : shown;
      EXPECT_NE(text.find(whole), std::string::npos)
          << c.program << " " << c.format << ": " << shown << "\n"
          << text;
    }
  }
}

// Every row of the CSV output (captions too) is one line of the PDF text read with pdftotext
// -layout, its values in order and apart: nothing between them but blanks, none on another line.
const char* const kPdfCheck =
    "import csv,re,sys\n"
    "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
    "lines=open(sys.argv[2],encoding='utf-8').read().replace('\\f','\\n').split('\\n')\n"
    "def shown(v): return [v, f'{int(v):,}'] if re.fullmatch(r'\\d+',v) else [v]\n"
    "n=0; bad=0\n"
    "for r in rows:\n"
    "  values=[v.strip() for v in r if v.strip()]\n"
    "  if not values: continue\n"
    "  n+=1\n"
    "  p=r'^\\s*'+r'\\s+'.join('(?:'+'|'.join(map(re.escape,shown(v)))+')' for v in "
    "values)+r'\\s*$'\n"
    "  if not any(re.match(p,l) for l in lines): bad+=1; print('not apart:', values)\n"
    "print('rows', n, 'bad', bad)\n";

// PDF columns never run into each other, in portrait and in landscape: a value too wide for its
// column is drawn smaller, whole.
TEST(OutputReaders, PdfColumnsReadApart) {
  const Listing listings[] = {
      {"KRVO10MoveList", "vault-movelist.cfg", {}},
      {"KRVO10MoveList", "vault-movelist.cfg", {"-v"}},
      {"KRVO10ListRepositories", "pdf-columns.cfg", {}},
  };
  for (const Listing& l : listings) {
    vtest::Standin standin;
    ASSERT_TRUE(standin.Start(l.fixture));
    vtest::TempDir dir;
    const vtest::RunResult csv = RunListing(l, standin, {{"KRVOREPORTFORMAT", "csv"}});
    ASSERT_EQ(csv.exitCode, 0) << l.program << csv.err;
    vtest::WriteFile(dir.File("report.csv"), csv.out);
    for (const std::string orientation : {"portrait", "landscape"}) {
      const std::string pdf = dir.File(orientation + ".pdf");
      const vtest::RunResult r = RunListing(l, standin,
                                            {{"KRVOREPORTFORMAT", "pdf"},
                                             {"KRVOPDFORIENTATION", orientation},
                                             {"KRVOPDFOUTPUTPATH", pdf}});
      ASSERT_EQ(r.exitCode, 0) << l.program << " " << orientation << r.err;
      vtest::RunOptions o;
      o.args = {"-layout", pdf, dir.File(orientation + ".txt")};
      ASSERT_EQ(vtest::RunProgram("pdftotext", o).exitCode, 0);
      vtest::RunOptions check;
      check.args = {"-c", kPdfCheck, dir.File("report.csv"), dir.File(orientation + ".txt")};
      const vtest::RunResult verdict = vtest::RunProgram("/usr/bin/python3", check);
      EXPECT_NE(verdict.out.find(" bad 0\n"), std::string::npos)
          << l.program << " " << orientation << "\n"
          << verdict.out << verdict.err << vtest::ReadFile(dir.File(orientation + ".txt"));
    }
  }
}

}  // namespace
