// KRVO10Sync's rules end to end: one record per case through a definition that extracts the
// fields the rule needs, run at a fixed time against a fresh stand-in; each case checks the
// scan-file line, the server's record afterwards, the error file, a log line and the end code.
// The same definition then runs over the SQLite ODBC driver and must give the same result.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ListingSupport.h"

using vtest::Has;

namespace {

// Rules that weigh a date against the present see this same moment on every run, so the expected
// results do not drift with the calendar.
constexpr const char* kRunTime = "2025-06-16 08:00:00";  // UTC; the fixture's times count from it

// Empty text gives no parts rather than one empty part, so an empty field list adds no EXTRACT. An
// empty part between two separators is kept, while a separator at the very end adds nothing:
// "A,,B" gives three parts and "A," gives one.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// Definition statements: formats, the EXTRACT of CUSTOMER, MEDIA, VOLUME and the named fields
// (columns 4 on), then the case's rules.
std::string Definition(const std::string& fields, const std::string& rules) {
  // The doubled percent signs reach the definition as they stand, because this is a plain string
  // and not a printf format.
  std::string text =
      "SETMOVEDATEFORMAT(\"%%Y-%%m-%%d\");\nSETWRITETIMEFORMAT(\"%%Y-%%m-%%d\");\n"
      "SETEXPIRYDATEFORMAT(\"%%Y-%%m-%%d\");\n"
      "EXTRACT(CUSTOMER, 1, 4, 0);\nEXTRACT(MEDIA, 2, 4, 0);\nEXTRACT(VOLUME, 3, 20, 0);\n";
  int column = 4;
  // Columns are numbered in the order of the list, so a row must give its values in that order
  // too. "WRITETIME,USER1" becomes EXTRACT(WRITETIME, 4, 64, 0) and EXTRACT(USER1, 5, 64, 0).
  for (const std::string& field : Split(fields, ','))
    text += "EXTRACT(" + field + ", " + std::to_string(column++) + ", 64, 0);\n";
  return text + rules;
}

// Runs KRVO10Sync on a definition and its input, then reads back what the run left behind.
// StartStandin must come before Run, which dereferences standin_. The definition, input, error
// file and dump keep the same paths for the life of the fixture, so a later run in the same test
// writes over the earlier one's, and a result needed afterwards has to be copied first.
class SyncRules : public ::testing::Test {
 protected:
  void StartStandin() {
    standin_.reset();  // the last one writes its dump as it stops
    standin_ = std::make_unique<vtest::Standin>();
    dump_ = dir_.File("state.cfg");
    ASSERT_TRUE(standin_->Start("sync-rules-vault.cfg", "", {"--dump", dump_}));
  }
  // The source statements (SETFILE or SETODBC with their companions) go in front of the shared
  // definition, which is how one definition serves both kinds of input. args is taken by value, so
  // adding -d and -e leaves the caller's list unchanged.
  vtest::RunResult Run(const std::string& source, const std::string& definition,
                       std::vector<std::string> args) {
    vtest::WriteFile(dir_.File("sync.vmidef"), source + definition);
    args.insert(args.end(), {"-d", dir_.File("sync.vmidef"), "-e", dir_.File("errors.csv")});
    return listing::Run("KRVO10Sync", *standin_, args, {}, kRunTime);
  }
  // Rows are written unquoted with a comma as the delimiter, so a value must not contain a comma
  // itself.
  vtest::RunResult RunCsv(const std::string& rows, const std::string& definition,
                          const std::vector<std::string>& args = {}) {
    vtest::WriteFile(dir_.File("input.csv"), rows);
    return Run("SETFILE(\"" + dir_.File("input.csv") + "\");\nSETCSVDELIMITER(\",\");\n",
               definition, args);
  }
  // The stand-in's record of a volume, as written to its dump.
  std::string Volume(const std::string& volume) const {
    const std::string state = vtest::ReadFile(dump_);
    // The closing quote is part of the search text, so V001 does not match a longer name such as
    // V0012. The result runs from the volume name up to the next closing brace; a setting written
    // before the name is not in it. A volume that is not found gives "", on which the callers'
    // checks for a text fail.
    const size_t at = state.find("volume = \"" + volume + "\"");
    if (at == std::string::npos) return "";
    return state.substr(at, state.find('}', at) - at);
  }
  std::string Errors() const { return vtest::ReadFile(dir_.File("errors.csv")); }
  // Only a '#' in the first column marks a line to drop. Record lines hold one further on
  // ("C1.M1.V001           # moved from ...") and must stay, which is why rfind is limited to
  // position 0.
  static std::vector<std::string> Records(const std::string& out) {
    std::vector<std::string> records;
    for (const std::string& line : listing::Lines(out))
      if (line.rfind('#', 0) != 0) records.push_back(line);
    return records;
  }

  vtest::TempDir dir_;
  std::unique_ptr<vtest::Standin> standin_;
  std::string dump_;
};

// One row of the table: the input and options of a run, and what it must leave in the output, the
// server's record, the error file and the log.
struct RuleCase {
  const char* name;
  const char* fields;  // extracted from columns 4 on
  // Rules are numbered from 1 in the order they stand here, and the log texts refer to those
  // numbers. In the first case rule 1 (FS*) does not match DB-PROD, rule 2 matches but its
  // threshold has passed, and rule 3 sets VLT2.
  const char* rules;
  const char* row;
  std::vector<std::string> args;
  // In this table 1 goes with a line in the error file and 0 with none; a record skipped by a rule
  // or an option still ends with 0.
  int exitCode;
  // Both places are given as repository:slot. A volume that stays shows the same place twice
  // (LIB1:4 to LIB1:4), and one that changes repository ends at slot 0. An error does not always
  // suppress the line: the adjustment beyond the calendar reports its error and still prints the
  // record.
  const char* record;  // the scan-file line, "" when the record prints none
  // A text of one character is looked up as a flag letter within the flags value, a longer one
  // anywhere in the record. An empty list leaves the server's record unchecked.
  std::vector<std::pair<const char*, const char*>> state;  // volume, text its record holds
  // Compared exactly: record number, barcode, reason. The barcode can be shorter than the input:
  // V0*BAD-BARCODE appears here as V0*BAD-BAR, while the log shows it in full.
  const char* errors;                                      // error-file lines after the header
  const char* log;                                         // a text the log holds
};

// A write-time threshold is the write date plus the rule's days: 2025-06-06 plus 5 is 2025-06-11,
// before the run date, so the rule is skipped; plus 30 is 2025-07-06, still ahead, so it applies.
// Move-date rules match their filter against the volume's present repository, not the row's: with
// V001 in LIB1 and VLT2 in the row, the LIB* rule is the one that fires. Adding a month to
// 2025-01-31 gives 31 February, which rolls over to 2025-03-03.
const RuleCase kRuleCases[] = {
    {"write-time rules in order",
     "WRITETIME,USER1",
     "AddRepositoryOnWriteTime(USER1, \"FS*\", \"30\", \"VLT1\", \"0\");\n"
     "AddRepositoryOnWriteTime(USER1, \"DB*\", \"5\", \"VLT1\", \"0\");\n"
     "AddRepositoryOnWriteTime(USER1, \"DB*\", \"30\", \"VLT2\", \"0\");\n",
     "C1,M1,V001,2025-06-06,DB-PROD",
     {},
     0,
     "C1.M1.V001           # moved from LIB1:4 to VLT2:0",
     {{"V001", "targetRepository = \"VLT2\""}},
     "",
     "Skipping (Rule 2). Threshold=2025-06-11"},
    {"write-time rule sets a move date",
     "WRITETIME,USER1",
     "AddRepositoryOnWriteTime(USER1, \"*\", \"30\", \"VLT2\", \"0:1\");\n",
     "C1,M1,V001,2025-06-06,X",
     {},
     0,
     "C1.M1.V001           # moved from LIB1:4 to VLT2:0",
     {{"V001", "moveDate = \"2025-07-06\""}, {"V001", "D"}},
     "",
     "Setting Repository based upon Write Time Offset (Rule 1). Threshold=2025-07-06"},
    {"write-time rule past its threshold",
     "WRITETIME,USER1",
     "AddRepositoryOnWriteTime(USER1, \"*\", \"5\", \"VLT2\", \"0\");\n",
     "C1,M1,V001,2025-06-06,X",
     {},
     0,
     "C1.M1.V001           # moved from LIB1:4 to LIB1:4",
     {{"V001", "targetRepository = \"LIB1\""}, {"V001", "lastWriteTime = 1749168000"}},
     "",
     "Skipping (Rule 1). Threshold=2025-06-11"},
    {"move-date rule wins over write time",
     "REPOSITORY,MOVEDATE,WRITETIME,USER1",
     "AddRepositoryOnMoveDate(\"VLT*\", \"2025-07-01:2025-07-31\", \"LIB1\");\n"
     "AddRepositoryOnMoveDate(\"LIB*\", \"2025-07-01:2025-07-31\", \"VLT1\");\n"
     "AddRepositoryOnWriteTime(USER1, \"*\", \"30\", \"VLT2\", \"0\");\n",
     "C1,M1,V001,VLT2,2025-07-15,2025-06-06,X",
     {},
     0,
     "C1.M1.V001           # moved from LIB1:4 to VLT1:0",
     {{"V001", "targetRepository = \"VLT1\""}, {"V001", "moveDate = \"2025-07-15\""}},
     "",
     "You have 1 RepositoryOnWriteTime rules. This logic will now be bypassed"},
    {"move-date rule outside its range",
     "REPOSITORY,MOVEDATE",
     "AddRepositoryOnMoveDate(\"LIB*\", \"2025-07-01:2025-07-31\", \"VLT1\");\n",
     "C1,M1,V001,VLT2,2025-08-15",
     {},
     0,
     "C1.M1.V001           # moved from LIB1:4 to VLT2:0",
     {{"V001", "targetRepository = \"VLT2\""}},
     "",
     "Skipping (Rule=1). Range=2025-07-01 to 2025-07-31"},
    {"move-date adjustment",
     "MOVEDATE,USER1",
     "AddMoveDateAdjustment(USER1, \"WEEK*\", 0, 0, 7);\n"
     "AddMoveDateAdjustment(USER1, \"MONTH*\", 0, 1, 0);\n",
     "C1,M1,V001,2025-01-31,MONTHLY",
     {},
     0,
     "C1.M1.V001           # moved from LIB1:4 to LIB1:4",
     {{"V001", "moveDate = \"2025-03-03\""}},
     "",
     "Adjusting Move Date using Rule(2): Years(0) Months(1) Days(0)"},
    {"move-date adjustment beyond the calendar",
     "MOVEDATE,USER1",
     "AddMoveDateAdjustment(USER1, \"*\", 2147483647, 0, 0);\n",
     "C1,M1,V001,2025-01-31,X",
     {},
     1,
     "C1.M1.V001           # moved from LIB1:4 to LIB1:4",
     {{"V001", "moveDate = \"2025-01-31\""}},
     "1,C1.M1.V001,Bad move-date\n",
     "Move Date (2025-01-31) cannot be adjusted by Rule(1)"},
    {"move-date skip range",
     "REPOSITORY,MOVEDATE",
     "SETSKIPONMOVEDATERANGE(\"2025-07-01:2025-07-31\");\n",
     "C1,M1,V001,VLT2,2025-07-15",
     {},
     0,
     "C1.M1.V001           # moved from LIB1:4 to LIB1:4",
     {{"V001", "targetRepository = \"LIB1\""}, {"V001", "moveDate = \"2025-07-15\""}},
     "",
     "Move Date (2025-07-15) is within skip range, so skipping the move"},
    {"permanent move date",
     "MOVEDATE",
     "SETPERMANENTMOVEDATEVALUE(\"2099-12-31\");\n",
     "C1,M1,V001,2099-12-31",
     {},
     0,
     "C1.M1.V001           # moved from LIB1:4 to LIB1:4",
     {{"V001", "moveDate = 2668365875"}},
     "",
     "Setting Move Date to Permanent as value matches SetPermanentMoveDateValue value"},
    {"permanent expiry date",
     "EXPIRYDATE",
     "SETPERMANENTEXPIRYDATEVALUE(\"2099-12-31\");\n",
     "C1,M1,V001,2099-12-31",
     {},
     0,
     "C1.M1.V001           # moved from LIB1:4 to LIB1:4",
     {{"V001", "expiryDate = 2668365875"}},
     "",
     "Setting Expiry Date to Permanent as value matches SetPermanentExpiryDateValue value"},
    {"minimum stay not reached",
     "REPOSITORY",
     "SETMINREPOSITORYTIME(\"VLT*\", 1440);\n",
     "C1,M1,V002,LIB1",
     {},
     0,
     "C1.M1.V002           # moved from VLT1:7 to VLT1:7",
     {{"V002", "targetRepository = \"VLT1\""}},
     "",
     "Skipping move until"},
    {"minimum stay passed",
     "REPOSITORY",
     "SETMINREPOSITORYTIME(\"VLT*\", 1440);\n",
     "C1,M1,V003,LIB1",
     {},
     0,
     "C1.M1.V003           # moved from VLT1:8 to LIB1:0",
     {{"V003", "targetRepository = \"LIB1\""}},
     "",
     "No need to skip volume as it is after"},
    {"repository by description",
     "REPOSITORY_DESC",
     "",
     "C1,M1,V001,Vault two",
     {},
     0,
     "C1.M1.V001           # moved from LIB1:4 to VLT2:0",
     {{"V001", "targetRepository = \"VLT2\""}},
     "",
     "Repository lookup resolved to: 'VLT2'"},
    {"unknown repository description",
     "REPOSITORY_DESC",
     "",
     "C1,M1,V001,Vault nine",
     {},
     1,
     "",
     {{"V001", "targetRepository = \"LIB1\""}},
     "1,C1.M1.V001,Bad repository\n",
     "Failed to find Repository by description: 'Vault nine'"},
    {"data cluster",
     "DATACLUSTER",
     "",
     "C1,M1,V001,GOLD",
     {},
     0,
     "C1.M1.V001           # moved from LIB1:4 to LIB1:4",
     {{"V001", "dataCluster = 3"}},
     "",
     ""},
    {"unknown data cluster",
     "DATACLUSTER",
     "",
     "C1,M1,V001,LEAD",
     {},
     1,
     "",
     {},
     "1,C1.M1.V001,Bad data cluster\n",
     "Data Cluster(LEAD) Lookup failed"},
    {"container",
     "CONTAINER",
     "",
     "C1,M1,V001,BOX1",
     {},
     0,
     "C1.M1.V001           # moved from LIB1:4 to LIB1:4",
     {{"V001", "container = 5"}},
     "",
     ""},
    {"unknown container",
     "CONTAINER",
     "",
     "C1,M1,V001,NOBOX",
     {},
     1,
     "",
     {},
     "1,C1.M1.V001,Unknown container\n",
     ""},
    {"container into a container",
     "CONTAINER",
     "",
     "C1,M1,BOX1,BOX1",
     {},
     1,
     "",
     {},
     "1,C1.M1.BOX1,Can't assign a container to a container\n",
     "Can not assign a container to a container"},
    {"system change skipped",
     "REPOSITORY,SYSTEM",
     "SETSKIPONSYSTEMCHANGE(\"VLT*\");\n",
     "C1,M1,V002,LIB1,host-b",
     {},
     0,
     "",
     {{"V002", "targetRepository = \"VLT1\""}},
     "",
     "System-ID value differs and current Target Repository(VLT1) matches Filter(VLT*) so "
     "skipping"},
    {"system change allowed",
     "REPOSITORY,SYSTEM",
     "SETSKIPONSYSTEMCHANGE(\"VLT*\");\n",
     "C1,M1,V001,VLT2,host-b",
     {},
     0,
     "C1.M1.V001           # moved from LIB1:4 to VLT2:0",
     {{"V001", "systemId = 3890436461"}, {"V001", "targetRepository = \"VLT2\""}},
     "",
     ""},
    {"scratch skipped",
     "REPOSITORY,SCRATCH",
     "AddSkipOnScratch(\"VLT*\");\n",
     "C1,M1,V002,LIB1,yes",
     {},
     0,
     "",
     {{"V002", "targetRepository = \"VLT1\""}},
     "",
     "Volume is Scratch and current Target Repository(VLT1) matches Filter(VLT*) so skipping"},
    {"only new volumes: existing one",
     "REPOSITORY",
     "",
     "C1,M1,V001,VLT2",
     {"-N"},
     0,
     "",
     {{"V001", "targetRepository = \"LIB1\""}},
     "",
     "Slipping existing Volume as per options"},
    {"only new volumes: new one",
     "REPOSITORY",
     "",
     "C1,M1,NEW1,VLT2",
     {"-N"},
     0,
     "C1.M1.NEW1           # moved from INIT:0 to VLT2:0",
     {{"NEW1", "targetRepository = \"VLT2\""}},
     "",
     ""},
    {"do-not-slot flag",
     "REPOSITORY",
     "",
     "C1,M1,V001,VLT2",
     {"-T"},
     0,
     "C1.M1.V001           # moved from LIB1:4 to VLT2:0",
     {{"V001", "t"}},
     "",
     ""},
    {"parsed barcode",
     "REPOSITORY",
     "",
     "C1,M1,V003,LIB1",
     {"-p"},
     0,
     "C1.M1.V003           # moved from VLT1:8 to LIB1:0",
     {{"V003", "targetRepository = \"LIB1\""}},
     "",
     "Parsing Barcode(V003)"},
    {"barcode that does not parse",
     "REPOSITORY",
     "",
     "C1,M1,V0*BAD-BARCODE,LIB1",
     {"-p"},
     1,
     "",
     {},
     "1,C1.M1.V0*BAD-BAR,Barcode parse failed\n",
     "Failed to Parse barcode(V0*BAD-BARCODE)"},
};

TEST_F(SyncRules, EachRuleOnOneRecord) {
  for (const RuleCase& c : kRuleCases) {
    SCOPED_TRACE(c.name);
    StartStandin();
    const vtest::RunResult r =
        RunCsv(std::string(c.row) + "\n", Definition(c.fields, c.rules), c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.Describe() << r.err;
    const std::vector<std::string> records = Records(r.out);
    if (c.record[0] == '\0') {
      EXPECT_TRUE(records.empty()) << r.out;
    } else {
      EXPECT_EQ(records, std::vector<std::string>{c.record}) << r.out;
    }
    for (const auto& [volume, text] : c.state) {
      const std::string record = Volume(volume);
      if (std::string(text).size() == 1) {
        // A flag letter: the record's flags text holds it.
        const size_t at = record.find("flags = \"");
        // An ASSERT, since the offsets below count from this position; a failure here ends the
        // whole test, including the cases still to come.
        ASSERT_NE(at, std::string::npos) << record;
        EXPECT_NE(record.find(text, at + 9), std::string::npos) << record;
        // The 9 is the length of the text flags = " up to and including its quote. The letter must
        // come before the closing quote, or a "t" in some later setting would pass for the flag.
        EXPECT_LT(record.find(text, at + 9), record.find('"', at + 9)) << record;
      } else {
        EXPECT_TRUE(Has(record, text)) << text << "\n" << record;
      }
    }
    // The header is expected even when nothing failed, so a case without errors also proves that
    // no line was added.
    EXPECT_EQ(Errors(), std::string("record,barcode,error\n") + c.errors);
    EXPECT_TRUE(Has(r.err, c.log)) << c.log << "\n" << r.err;
  }
}

// The write-time, description and data-cluster rules over rows of an SQLite table give the same
// scan file, server state and errors as over the same rows in a CSV file.
TEST_F(SyncRules, OdbcSourceMatchesCsv) {
  const std::string fields = "REPOSITORY_DESC,WRITETIME,USER1,DATACLUSTER";
  const std::string rules =
      "AddRepositoryOnWriteTime(USER1, \"DB*\", \"30\", \"VLT2\", \"0:1\");\n";
  // The rows cover four outcomes. V001 matches DB* and 2025-06-06 plus 30 days is still ahead, so
  // the rule's VLT2 replaces the described repository. For V002 the threshold, 2025-05-31, has
  // passed, so its description decides and gives LIB1. V003 has an unknown description and NEW9 an
  // unknown data cluster.
  const std::vector<std::vector<std::string>> rows = {
      {"C1", "M1", "V001", "Vault one", "2025-06-06", "DB-PROD", "GOLD"},
      {"C1", "M1", "V002", "Main library", "2025-05-01", "DB-PROD", "GOLD"},
      {"C1", "M1", "V003", "Vault nine", "2025-06-06", "FS", "GOLD"},
      {"C1", "M1", "NEW9", "Vault two", "2025-06-10", "FS", "LEAD"},
  };
  std::string csv;
  // The columns have no declared type, so SQLite keeps the quoted values as the text they are,
  // dates included.
  std::string sql = "CREATE TABLE source(c1, c2, c3, c4, c5, c6, c7);";
  for (const std::vector<std::string>& row : rows) {
    std::string line, values;
    for (const std::string& value : row) {
      // An empty line means that no value has been added yet, so the first value of a row must not
      // be empty or the columns would shift. The SQL values are quoted without escaping and must
      // not contain a single quote.
      line += (line.empty() ? "" : ",") + value;
      values += (values.empty() ? "'" : ",'") + value + "'";
    }
    csv += line + "\n";
    sql += "INSERT INTO source VALUES(" + values + ");";
  }

  StartStandin();
  const vtest::RunResult fromCsv = RunCsv(csv, Definition(fields, rules));
  // State and errors are copied now, because the ODBC run below uses the same dump and error
  // paths.
  const std::string csvState = vtest::ReadFile(dump_);
  const std::string csvErrors = Errors();
  // Two rejected rows make the run end with 1, although the other two were carried out.
  EXPECT_EQ(fromCsv.exitCode, 1) << fromCsv.err;
  EXPECT_EQ(Records(fromCsv.out), (std::vector<std::string>{
                                      "C1.M1.V001           # moved from LIB1:4 to VLT2:0",
                                      "C1.M1.V002           # moved from VLT1:7 to LIB1:0",
                                  }))
      << fromCsv.out;
  EXPECT_EQ(csvErrors,
            "record,barcode,error\n3,C1.M1.V003,Bad repository\n4,C1.M1.NEW9,Bad data cluster\n");

  // The section name is what DRIVER={SQLite3} in the connection string refers to. The driver
  // library must be installed at this path.
  vtest::WriteFile(dir_.File("odbcinst.ini"),
                   "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
  vtest::WriteFile(dir_.File("odbc.ini"), "");
  vtest::RunOptions create;
  create.args = {dir_.File("source.db"), sql};
  const vtest::RunResult made = vtest::RunProgram("/usr/bin/sqlite3", create);
  // Stops before the environment is changed, so leaving the test here leaves no ODBC variable set.
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // Points the ODBC driver manager at the two files in the temporary directory instead of the
  // machine's own configuration. Both variables belong to the test process and are removed again
  // right after the run.
  setenv("ODBCSYSINI", dir_.path().c_str(), 1);
  setenv("ODBCINI", dir_.File("odbc.ini").c_str(), 1);
  // The CSV run has already moved volumes, so the second run needs the initial state again for the
  // results to be comparable.
  StartStandin();
  // ORDER BY rowid returns the rows in the order they were inserted. Without it SQL promises no
  // order, and the record numbers 3 and 4 in the error file could differ from those of the CSV
  // run.
  const vtest::RunResult fromOdbc =
      Run("SETODBC(\"DRIVER={SQLite3};DATABASE=" + dir_.File("source.db") + ";NoCreat=1\");\n" +
              "SETSQL(\"SELECT c1, c2, c3, c4, c5, c6, c7 FROM source ORDER BY rowid\");\n",
          Definition(fields, rules), {});
  unsetenv("ODBCSYSINI");
  unsetenv("ODBCINI");
  EXPECT_EQ(fromOdbc.exitCode, 1) << fromOdbc.err;
  // The whole output is compared here, including the '#' lines that Records drops.
  EXPECT_EQ(fromOdbc.out, fromCsv.out);
  EXPECT_EQ(Errors(), csvErrors);
  for (const char* volume : {"V001", "V002", "V003", "NEW9"}) {
    SCOPED_TRACE(volume);
    // Cut from the saved copy, since Volume() reads the dump file, which now belongs to the ODBC
    // run. Both cuts start at the volume name and end before the brace, so they compare as equal
    // text. A volume missing from the copy makes substr throw std::out_of_range, which fails the
    // test.
    std::string csvVolume = csvState.substr(csvState.find(std::string("volume = \"") + volume));
    csvVolume = csvVolume.substr(0, csvVolume.find('}'));
    // The update time is the stand-in's own clock, not the run's.
    auto withoutUpdateTime = [](std::string text) {
      // The " = " keeps the first name from matching lastUpdateMicros. The erase stops before the
      // semicolon, so the same remainder is left on both sides whatever the length of the number.
      for (const char* name : {"lastUpdate = ", "lastUpdateMicros = "}) {
        const size_t at = text.find(name);
        if (at != std::string::npos) text.erase(at, text.find(';', at) - at);
      }
      return text;
    };
    EXPECT_EQ(withoutUpdateTime(Volume(volume)), withoutUpdateTime(csvVolume));
  }
}

}  // namespace
