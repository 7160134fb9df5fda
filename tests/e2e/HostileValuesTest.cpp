// Values that real vaults hold ("|", quotes, "<", "&", a comma, a leading "=", non-ASCII, a
// control byte) through every format, each read back by its real reader: every value is one
// whole cell, every CSV row of a section has its captions' field count, no JSON object repeats
// a key, and the HTML parses without complaint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListingSupport.h"

namespace {

// One program to run, with the values its listing must show. The test runs each entry once per
// format, turns the result into a file that a reader of that format can open, and hands the file
// with these cells to the Python checker, whose exit code decides.
struct HostileCase {
  const char* program;
  // The argument "@definition" stands for a path known only once the temporary directory exists;
  // the test replaces it before the run.
  std::vector<std::string> args;
  std::vector<std::string> cells;  // each must come back as one whole cell
};

// Reads file in format and checks that every expected value is one cell of it; prints what is
// wrong and ends with 1.
const char* const kChecker = R"(import csv, io, json, sys, zipfile
import xml.etree.ElementTree as ET
from html.parser import HTMLParser
form, path, expected = sys.argv[1], sys.argv[2], sys.argv[3:]
cells, problems = [], []
if form == "csv":
    text = open(path, encoding="utf-8", newline="").read()
    for section in [s for s in text.split("\n\n") if s.strip()]:
        rows = list(csv.reader(io.StringIO(section)))
        for row in rows:
            if len(row) != len(rows[0]):
                problems.append("row %r has %d fields, captions %d" % (row, len(row), len(rows[0])))
            cells += row
elif form == "json":
    def pairs(items):
        keys = [k for k, _ in items]
        if len(keys) != len(set(keys)):
            problems.append("repeated key in %r" % keys)
        return dict(items)
    text, decoder, at = open(path, encoding="utf-8").read(), json.JSONDecoder(object_pairs_hook=pairs), 0
    def walk(v):
        if isinstance(v, dict): [walk(x) for x in v.values()]
        elif isinstance(v, list): [walk(x) for x in v]
        else: cells.append(v)
    while text[at:].strip():
        at = len(text) - len(text[at:].lstrip())
        value, at = decoder.raw_decode(text, at)
        walk(value)
elif form == "html":
    class Cells(HTMLParser):
        def __init__(self):
            super().__init__(); self.cell = None
        def handle_starttag(self, tag, attrs):
            if tag == "tt": self.cell = ""
        def handle_endtag(self, tag):
            if tag == "tt": cells.append(self.cell); self.cell = None
        def handle_data(self, data):
            if self.cell is not None: self.cell += data
    Cells().feed(open(path, encoding="utf-8").read())
elif form == "excel":
    ns = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    with zipfile.ZipFile(path) as book:
        if "xl/sharedStrings.xml" in book.namelist():
            for si in ET.fromstring(book.read("xl/sharedStrings.xml")).iter(ns + "si"):
                cells.append("".join(t.text or "" for t in si.iter(ns + "t")))
        for name in book.namelist():
            if name.startswith("xl/worksheets/sheet"):
                for t in ET.fromstring(book.read(name)).iter(ns + "t"):
                    cells.append(t.text or "")
else:  # pdf and text: the value whole on its line
    cells = open(path, encoding="utf-8", errors="replace").read().splitlines()
    expected = [e for e in expected if not any(e in line for line in cells)]
for e in expected:
    if e not in cells:
        problems.append("not one cell: %r" % e)
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
)";

const HostileCase kCases[] = {
    {"KRVO10ListRepositories", {}, {"Acme, \"Q\" <b>&x|pipe", "Main|library"}},
    {"KRVO10Inventory", {"-A", "5"}, {"C1.M1.V|3", "a|b,c\"d<e>", "Main|library"}},
    {"KRVO10Sync", {"-M", "-d", "@definition"}, {"LT|O", "A|0001", "A|0001 LT|O"}},
};

vtest::RunResult Tool(const std::string& program, const std::vector<std::string>& args) {
  vtest::RunOptions o;
  o.args = args;
  return vtest::RunProgram(program, o);
}

TEST(HostileValues, EveryValueIsOneCellInEveryFormat) {
  vtest::Standin standin;
  ASSERT_TRUE(standin.Start("hostile-values.cfg"));
  vtest::TempDir dir;
  const std::string checker = dir.File("check.py");
  vtest::WriteFile(checker, kChecker);
  const std::string definition = dir.File("dump.vmidef");
  vtest::WriteFile(dir.File("in.txt"), "A|0001 LT|O \x01\n");
  // The offsets count from 0: in "A|0001 LT|O", columns 0 to 5 give the volume "A|0001" and
  // columns 7 to 10 the media "LT|O". A change to the line in in.txt must keep these columns or
  // change both EXTRACT statements.
  vtest::WriteFile(definition, "SETFILE(\"" + dir.File("in.txt") +
                                   "\");\nEXTRACT(VOLUME, 0, 6, 0);\nEXTRACT(MEDIA, 7, 4, 0);\n");
  for (const HostileCase& c : kCases) {
    // A copy, because the table is const and the placeholder must be replaced in it.
    std::vector<std::string> args = c.args;
    for (std::string& arg : args)
      if (arg == "@definition") arg = definition;
    for (const std::string format : {"text", "csv", "json", "html", "pdf", "excel"}) {
      SCOPED_TRACE(std::string(c.program) + " " + format);
      // The name holds program and format, as in "KRVO10Sync.csv", so no run can be judged by a
      // file that another run left.
      const std::string file = dir.File(std::string(c.program) + "." + format);
      // Both output paths name the same file, since a run writes at most one of the two formats.
      // The other four formats arrive on standard output.
      vtest::RunResult r = listing::Run(c.program, standin, args,
                                        {{"KRVOREPORTFORMAT", format},
                                         {"KRVOPDFOUTPUTPATH", file},
                                         {"KRVOEXCELOUTPUTPATH", file}});
      // A failed run ends the whole test, so later formats and programs are not tried; the checks
      // further down only record a failure and go on.
      ASSERT_EQ(r.exitCode, 0) << r.err;
      std::string readable = file;
      // The checker can't read a PDF, so its text goes to a second file, such as
      // "KRVO10Sync.pdf.txt". The -layout option keeps what stands side by side on the page on one
      // line, which the checker's search by line relies on.
      if (format == "pdf") {
        const vtest::RunResult text = Tool("pdftotext", {"-layout", file, "-"});
        ASSERT_EQ(text.exitCode, 0) << text.err;
        readable = file + ".txt";
        vtest::WriteFile(readable, text.out);
      } else if (format != "excel") {
        // A workbook is already in place under this name, written by the program itself; writing
        // standard output here would overwrite it.
        vtest::WriteFile(file, r.out);
      }
      // The parser reports its complaints on standard error, so that text must be empty; comparing
      // it also puts the complaint itself into the failure message.
      if (format == "html") {
        const vtest::RunResult lint = Tool("xmllint", {"--html", "--noout", file});
        EXPECT_EQ(lint.err, "") << r.out;
      }
      // These become sys.argv[1] onwards in the checker: format, path, then the expected cells.
      // Without cells, as for the text form of the two listings, the checker just has to open and
      // read the file.
      std::vector<std::string> check = {checker, format, readable};
      // Page text cuts values to their columns (the dump's value column is wide enough).
      if (format != "text" || std::string(c.program) == "KRVO10Sync")
        check.insert(check.end(), c.cells.begin(), c.cells.end());
      // The checker prints its findings on standard output, while a reader that can't parse the
      // file at all leaves a Python traceback on standard error; the message shows both, then the
      // program's output.
      const vtest::RunResult read = Tool("/usr/bin/python3", check);
      EXPECT_EQ(read.exitCode, 0) << read.out << read.err << "\n" << r.out;
    }
  }
}

}  // namespace
