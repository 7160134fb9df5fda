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

vtest::RunResult RunListing(const Listing& l, const ModelStandin& standin,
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
    ModelStandin standin;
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

}  // namespace
