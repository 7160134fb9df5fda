#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "KRVO10ScanFile_Helper.h"
#include "QelReport.h"
#include "ScanFileVault.h"

namespace {

// The request number of Split-BarCode, by which the tests count what was sent; the fault settings
// further down name the same 34.
constexpr unsigned kSplitBarCode = 34;

// Plain, qualified, duplicate, unparseable, blank, directive and comment lines.
const char* const kMixedScan =
    "#\n"
    "# Scan of the library\n"
    "#\n"
    "V001\n"
    "C1,V002\n"
    "C1,M1,V003\r\n"
    "V001\n"
    "bad*code\n"
    "   \n"
    ".D1.M2\n"
    "Z001\n"
    "  Z001  \n"
    "C1,M1,V004\n"
    "# end\n";

// One call of the error callback. The texts are copied into strings, because the callback receives
// bare pointers that need not outlive the call.
struct ReportedError {
  uint32_t number;
  std::string text;
  std::string notes;
};

class ScanFiles : public ScanFileVault {
 protected:
  void TearDown() override {
    scanFile.Term();
    // Done here and not in the tests, so that one stopped by a failed assertion does not leave
    // no-parse mode on for the next test in this process.
    unsetenv("KRVOSCANFILENOPARSE");
  }

  // Loads a file written with the content, the load report captured.
  int Load(const std::string& content, const std::string& name = "scan.txt") {
    KRVO10ScanFile_Init(&scanFile);
    // The callback keeps a pointer to the fixture, which is sound because scanFile is a member of
    // the same object.
    scanFile.errorCallback = [this](KRVO10ScanFile&, uint32_t number, const char* text,
                                    const KRVO10VolumeKey* key, const char* notes) {
      // The tests expect load errors to come without a key, even for a duplicate, whose volume is
      // known.
      EXPECT_EQ(key, nullptr);
      errors.push_back({number, text, notes});
    };
    const std::string path = dir.File(name);
    vtest::WriteFile(path, content);
    QelReport report;
    QelReport_Init(&report, nullptr);
    testing::internal::CaptureStdout();
    const int loaded = scanFile.Load(&session.api, path.c_str(), &report);
    // The report is closed before the capture ends, so that anything it still prints on closing is
    // part of reportText.
    report.Term();
    reportText = testing::internal::GetCapturedStdout();
    return loaded;
  }

  // Gives each entry as customer.media.volume, an x and the number of times it was scanned, for
  // example C1.M1.V001x2. The order is that of Entries(), and the tests expect volumes in the
  // order of their first appearance.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const KRVO10ScanFileEntry* e : scanFile.Entries()) {
      keys.push_back(std::string(e->key.customerId()) + "." + std::string(e->key.mediaId()) + "." +
                     std::string(e->key.volumeId()) + "x" + std::to_string(e->instances));
    }
    return keys;
  }

  std::vector<std::string> ReportRows() const {
    std::vector<std::string> rows;
    std::istringstream lines(reportText);
    std::string line;
    // A data row starts with blanks and two numbers, the count of loaded records and the line
    // number. Headings and other text lack them and drop out.
    const std::regex row(R"(^ +[0-9]+ +[0-9]+ .*)");
    while (std::getline(lines, line)) {
      if (std::regex_match(line, row)) {
        // Runs of blanks shrink to one and trailing blanks go, so the expected rows do not depend
        // on column widths.
        line = std::regex_replace(line, std::regex(" +"), " ");
        while (!line.empty() && line.back() == ' ') line.pop_back();
        rows.push_back(line);
      }
    }
    return rows;
  }

  vtest::TempDir dir;
  KRVO10ScanFile scanFile;
  std::vector<ReportedError> errors;
  std::string reportText;
};

const std::vector<std::string> kMixedKeys = {"C1.M1.V001x2", "C1.M1.V002x1", "C1.M1.V003x1",
                                             "D1.M2.Z001x2", "D1.M2.V004x1"};

}  // namespace

TEST_F(ScanFiles, MixedTextLines) {
  ASSERT_EQ(Load(kMixedScan), 1);
  EXPECT_EQ(Keys(), kMixedKeys);
  EXPECT_EQ(scanFile.recordsLoaded, 7u);
  EXPECT_EQ(scanFile.recordsFailed, 1u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, 8u);
  EXPECT_EQ(errors[0].text, "bad*code");
  EXPECT_EQ(errors[0].notes, "Failed barcode resolution");

  // Comments, blank lines and the directive send nothing.
  const std::vector<vtest::LoggedRequest> sent = standin.Sent(kSplitBarCode);
  // One request for each of the seven loaded lines and one for bad*code. A repeated barcode is
  // sent again.
  ASSERT_EQ(sent.size(), 8u);
  EXPECT_EQ(sent[1].data, std::string("V002\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0C1\0\0\0\0\0\0", 28));
  // After the directive its defaults win over the line's own customer and media.
  EXPECT_EQ(sent[7].data.substr(20), std::string("D1\0\0M2\0\0", 8));

  const std::vector<std::string> log = session.log.Take();
  EXPECT_TRUE(CapturedLog::Contains(log, "QVM000N Loading Scan List File"));
  EXPECT_TRUE(CapturedLog::Contains(log, "QVM000E Error parsing Scan-File record at line: 8"));
  EXPECT_TRUE(
      CapturedLog::Contains(log, "QVM000N Scan-File load is now complete. 5 records loaded"));

  EXPECT_NE(reportText.find("Report ID: 108"), std::string::npos);
  EXPECT_NE(reportText.find("Scan-File Load Report"), std::string::npos);
  EXPECT_EQ(ReportRows(), (std::vector<std::string>{
                              " 1 4 V001 C1.M1.V001 OK",
                              " 2 5 C1,V002 C1.M1.V002 OK",
                              " 3 6 C1,M1,V003 C1.M1.V003 OK",
                              " 4 7 V001 C1.M1.V001 OK",
                              " 4 8 bad*code NOT-OK Failed barcode resolution",
                              " 5 11 Z001 D1.M2.Z001 OK",
                              " 6 12 Z001 D1.M2.Z001 OK",
                              " 7 13 C1,M1,V004 D1.M2.V004 OK",
                          }));
}

TEST_F(ScanFiles, Utf16FilesReadAsSingleBytes) {
  for (const bool bigEndian : {false, true}) {
    std::string wide = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : std::string(kMixedScan)) {
      // Each character becomes two bytes: V, 0x56, is 56 00 in little-endian and 00 56 in
      // big-endian order, matching the byte order mark put in front.
      wide += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    // Both byte orders run in one test, so the errors and log lines of the first must be gone
    // before the second is checked.
    errors.clear();
    session.log.Take();
    ASSERT_EQ(Load(wide, "scan16.txt"), 1) << bigEndian;
    EXPECT_EQ(Keys(), kMixedKeys) << bigEndian;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].number, 8u);
    EXPECT_TRUE(CapturedLog::Contains(
        session.log.Take(),
        "QVM000I Input file detected as UNICODE. Records will be converted to ASCII"));
  }
}

TEST_F(ScanFiles, NoParseModeUsesTheConfiguredDefaults) {
  // The defaults are parsed straight into the session's configuration, without a file; the flag
  // set afterwards marks that configuration as loaded.
  ASSERT_EQ(config_read_string(session.log.batch.configuration.get(),
                               "barcodes = { defaults = { customer-id = \"D1\"; "
                               "media-id = \"M1\"; }; };"),
            CONFIG_TRUE);
  session.log.batch.configurationLoaded = 1;
  setenv("KRVOSCANFILENOPARSE", "", 1);
  ASSERT_EQ(Load("VOL0000001EXTRA\n# note\nY001\n.C1.M1\nY001\n"), 1);
  EXPECT_EQ(scanFile.flags, KRVO10SCANFILE_NOPARSE);
  // The directive is no directive here: its first 10 characters are a volume.
  EXPECT_EQ(Keys(),
            (std::vector<std::string>{"D1.M1.VOL0000001x1", "D1.M1.Y001x2", "D1.M1..C1.M1x1"}));
  // In this mode the text itself is the volume, so the server is not asked to split any barcode.
  EXPECT_EQ(standin.Sent(kSplitBarCode).size(), 0u);
  // The report shows the line as read, with EXTRA, next to the key cut to ten characters.
  EXPECT_EQ(ReportRows()[0], " 1 1 VOL0000001EXTRA D1.M1.VOL0000001 OK");
}

TEST_F(ScanFiles, TabsAreBlanksAndTheEnvironmentIsNoBarcode) {
  // V002 is a volume that would resolve, so if the line %VELLATESTBARCODE were replaced by the
  // variable's value, a second key would appear.
  setenv("VELLATESTBARCODE", "V002", 1);
  ASSERT_EQ(Load("V001\tEXTRA\n%VELLATESTBARCODE\n"), 1);
  unsetenv("VELLATESTBARCODE");
  EXPECT_EQ(Keys(), (std::vector<std::string>{"C1.M1.V001x1"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, 2u);
  // Looks at the requests too, since the value must not reach the server even if no key came of
  // it.
  for (const vtest::LoggedRequest& sent : standin.Sent(kSplitBarCode)) {
    EXPECT_EQ(sent.data.find("V002"), std::string::npos);
  }
}

TEST_F(ScanFiles, AServerFailureFailsTheLoad) {
  // The second Split-BarCode fails on the server's side: no line is counted as an unreadable
  // barcode, and the load fails.
  struct Case {
    const char* fault;
    const char* logged;
  } cases[] = {
      {"faults = ( { function = 34; code = 44; after = 1; } );",
       "QVM000E Scan-File load failed at line 2: Database Read Failed"},
      {"faults = ( { function = 34; action = \"close\"; after = 1; } );",
       "QVM000E Scan-File load failed at line 2: Received failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    vtest::Standin failing;
    ASSERT_TRUE(failing.Start("attrs-vault.cfg", c.fault));
    ModelSession link;
    ASSERT_TRUE(link.Open(failing));
    const std::string path = dir.File("scan.txt");
    vtest::WriteFile(path, "V001\nV002\nV003\n");
    KRVO10ScanFile loaded;
    KRVO10ScanFile_Init(&loaded);
    EXPECT_EQ(loaded.Load(&link.api, path.c_str(), nullptr), 0);
    EXPECT_EQ(loaded.recordsFailed, 0u);
    // The count keeps V001 although the load as a whole returns 0, so callers must go by the
    // return value and not by the counters.
    EXPECT_EQ(loaded.recordsLoaded, 1u);
    EXPECT_TRUE(CapturedLog::Contains(link.log.Take(), c.logged));
    loaded.Term();
  }
}

TEST_F(ScanFiles, AFileThatDoesNotOpen) {
  KRVO10ScanFile_Init(&scanFile);
  EXPECT_EQ(scanFile.Load(&session.api, dir.File("missing.txt").c_str(), nullptr), 0);
  const std::vector<std::string> log = session.log.Take();
  // rfind from position 0 is a test for the beginning of the line; what follows the prefix is left
  // open.
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.rfind("QVM001E Error opening file: ", 0) == 0;
  })) << ::testing::PrintToString(log);
  EXPECT_EQ(scanFile.keySet.size(), 0u);
}

TEST_F(ScanFiles, LongLinesKeepTheirNumbersAndADirectoryFails) {
  // Line 2 runs past the 1023-character limit: its tail is dropped, not read as a line. Line 3
  // is exactly 1023 characters long: its newline ends it.
  const std::string content =
      "V001\nV005" + std::string(1500, ' ') + "C1,V009\nV007" + std::string(1019, ' ') + "\nV008\n";
  ASSERT_EQ(Load(content), 1);
  EXPECT_EQ(ReportRows(),
            (std::vector<std::string>{" 1 1 V001 C1.M1.V001 OK", " 2 2 V005 C1.M1.V005 OK",
                                      " 3 3 V007 C1.M1.V007 OK", " 4 4 V008 C1.M1.V008 OK"}));
  EXPECT_TRUE(CapturedLog::Contains(
      session.log.Take(),
      "QVM000W Line 2 is longer than 1023 characters: the rest of it is ignored"));

  // The first load's entries are released before Init prepares the same object for another load.
  scanFile.Term();
  KRVO10ScanFile_Init(&scanFile);
  // A directory can be opened for reading, and the failure comes with the first read. It must fail
  // the load and not pass for an empty file.
  EXPECT_EQ(scanFile.Load(&session.api, dir.path().c_str(), nullptr), 0);
  EXPECT_TRUE(CapturedLog::Contains(session.log.Take(),
                                    "QVM000E Read of the input failed (Is a directory)"));
}

TEST_F(ScanFiles, LoadedKeysAnswerLookupsAndDump) {
  ASSERT_EQ(Load(kMixedScan), 1);
  // Each lookup leaves a trace that Dump reports: V001 is found and marked as looked up, while
  // V009 is not in the file and is counted as missing from it.
  EXPECT_EQ(scanFile.Lookup("C1", "M1", "V001", 1), 1);
  EXPECT_EQ(scanFile.Lookup("C1", "M1", "V009", 1), 0);
  testing::internal::CaptureStdout();
  scanFile.Dump(&session.log.batch, "Reconciled", 0, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("C1.M1.V002"), std::string::npos);
  // The two numbers are scans and lookups: V001 was scanned twice and looked up once, whereas Z001
  // below was scanned twice and never looked up.
  EXPECT_TRUE(std::regex_search(out, std::regex("C1\\.M1\\.V001 +2 +1 Appears more than once")));
  EXPECT_TRUE(std::regex_search(out, std::regex("D1\\.M2\\.Z001 +2 +0 No lookup, Appears more")));
  EXPECT_TRUE(std::regex_search(out, std::regex("Total scanned but not in Scan-File +1")));
}

namespace {

// Barcodes resolved through attributes (type 5 with and without a current-repository
// filter), parsed, duplicated, unresolvable and unparseable.
const char* const kDefinitionRules =
    "AddAttributeResolution(5, \"POOL-A\", \"VLT*\");\n"
    "AddAttributeResolution(5, \"pool-b\", \"LIB*\");\n"
    "AddAttributeResolution(5, \"ABC*\", \"*\");\n"
    "EXTRACT(BARCODE, 1, 40, 0);\n"
    "EXTRACT(CUSTOMER, 2, 4, 0);\n"
    "EXTRACT(MEDIA, 3, 4, 0);\n";

// The order matters to ExpectedRows. POOL-A resolves to V003, so the later row V003 is a
// duplicate; ABCNOPE and bad*code fail in two different ways, as an attribute and as a barcode.
const char* const kDefinitionRows[][3] = {
    {"POOL-A", "C1", "M1"},
    {"pool-b", "C1", "M1"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "C1", "M1"},
    {"ABCNOPE", "C1", "M1"},
    {"V005", "C1", "M1"},
    {"V003", "C1", "M1"},
    {"bad*code", "C1", "M1"},
    {"Y001", "D1", "M1"},
};

// Loads definition files. The rules select and map the columns of a source prepared by each test,
// and the shared rows must give the same keys, errors and report from every source.
class ScanDefinitions : public ScanFiles {
 protected:
  // The content written here is the set of rules; the barcodes come from the source that those
  // rules name.
  int LoadDefinition(const std::string& definition) { return Load(definition, "scan.vmidef"); }
  // The rows expected for the records above when the first is record `first`.
  std::vector<std::string> ExpectedRows(unsigned first) const {
    auto n = [first](unsigned i) { return std::to_string(first + i); };
    return {
        " 1 " + n(0) + " POOL-A C1.M1.V003 OK",
        " 2 " + n(1) + " pool-b C1.M1.V002 OK",
        " 3 " + n(2) + " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 C1.M1.V004 OK",
        " 3 " + n(3) + " ABCNOPE NOT-OK Failed to resolve attribute (Pool)",
        " 4 " + n(4) + " V005 C1.M1.V005 OK",
        " 4 " + n(5) + " V003 C1.M1.V003 NOT-OK Duplicate",
        " 4 " + n(6) + " bad*code NOT-OK Failed barcode resolution",
        " 5 " + n(7) + " Y001 D1.M1.Y001 OK",
    };
  }
  // first is the number of the first data record in its source. It shifts the record numbers in
  // the report, the errors and the log, while keys and counts stay the same.
  void CheckLoad(unsigned first) {
    EXPECT_EQ(Keys(), (std::vector<std::string>{"C1.M1.V003x2", "C1.M1.V002x1", "C1.M1.V004x1",
                                                "C1.M1.V005x1", "D1.M1.Y001x1"}));
    // Of the eight records five load and three fail: ABCNOPE, the second V003 and bad*code. Unlike
    // in a plain text list, the repeat counts as failed, yet it still raises V003 to x2.
    EXPECT_EQ(scanFile.recordsLoaded, 5u);
    EXPECT_EQ(scanFile.recordsFailed, 3u);
    EXPECT_EQ(ReportRows(), ExpectedRows(first)) << reportText;
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].number, first + 3);
    EXPECT_EQ(errors[1].notes, "Duplicate");
    EXPECT_EQ(errors[2].text, "bad*code");
    const std::vector<std::string> log = session.log.Take();
    for (const std::string& line :
         {std::string("QVM000N Loading Scan List from definition file"),
          "QVM000N Resolved attribute on line " + std::to_string(first) +
              " (POOL-A) to Volume-ID(V003)",
          "QVM000E failed to lookup barcode as attribute (Pool) at line: " +
              std::to_string(first + 3) + " (ABCNOPE)",
          "QVM000E Error parsing Scan-File file record at line: " + std::to_string(first + 6),
          std::string("QVM000N Scan-File load is now complete. 5 records loaded")}) {
      EXPECT_TRUE(CapturedLog::Contains(log, line)) << line << "\n"
                                                    << ::testing::PrintToString(log);
    }
  }
};

}  // namespace

TEST_F(ScanDefinitions, OverADelimitedFile) {
  std::string data = "BARCODE,CUSTOMER,MEDIA\n";
  for (const auto& row : kDefinitionRows) {
    data += std::string(row[0]) + "," + row[1] + "," + row[2] + "\n";
  }
  vtest::WriteFile(dir.File("scan.csv"), data);
  ASSERT_EQ(
      LoadDefinition("SETFILE(\"" + dir.File("scan.csv") +
                     "\");\nSETCSVDELIMITER(\",\");\nSETHEADERCOUNT(1);\n" + kDefinitionRules),
      1)
      << ::testing::PrintToString(session.log.Take());
  // The header line is record 1, so the data starts at 2 and ABCNOPE, the fourth row, is reported
  // as record 5.
  CheckLoad(2);
}

TEST_F(ScanDefinitions, OverSqliteOdbc) {
  // Registers the SQLite driver in a private odbcinst.ini. ODBCSYSINI and ODBCINI below point
  // unixODBC at this directory, so the test does not depend on the drivers and data sources set up
  // on the machine.
  vtest::WriteFile(dir.File("odbcinst.ini"),
                   "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
  vtest::WriteFile(dir.File("odbc.ini"), "");
  setenv("ODBCSYSINI", dir.path().c_str(), 1);
  setenv("ODBCINI", dir.File("odbc.ini").c_str(), 1);
  std::string sql = "CREATE TABLE scan(barcode TEXT, customer TEXT, media TEXT);";
  for (const auto& row : kDefinitionRows) {
    // The values are put between quotes as they are, which works as long as no row in
    // kDefinitionRows contains a single quote.
    sql +=
        std::string("INSERT INTO scan VALUES('") + row[0] + "','" + row[1] + "','" + row[2] + "');";
  }
  vtest::RunOptions create;
  create.args = {dir.File("scan.db"), sql};
  const vtest::RunResult made = vtest::RunProgram("/usr/bin/sqlite3", create);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // ORDER BY rowid returns the rows as inserted, on which the expected record numbers rely.
  // NoCreat keeps the driver from creating an empty database if the path is wrong.
  ASSERT_EQ(
      LoadDefinition("SETODBC(\"DRIVER={SQLite3};DATABASE=" + dir.File("scan.db") +
                     ";NoCreat=1\");\n"
                     "SETSQL(\"SELECT barcode, customer, media FROM scan ORDER BY rowid\");\n" +
                     kDefinitionRules),
      1)
      << ::testing::PrintToString(session.log.Take());
  // A query result has no header record, so the numbering starts at 1.
  CheckLoad(1);
  unsetenv("ODBCSYSINI");
  unsetenv("ODBCINI");
}

TEST_F(ScanDefinitions, NoParseModeLeavesOutRecordsWithoutABarcode) {
  setenv("KRVOSCANFILENOPARSE", "", 1);
  vtest::WriteFile(dir.File("scan.csv"), "V0001,C1,M1\n,C1,M1\nV0002,C1,M1\n,C1,M1\n");
  ASSERT_EQ(LoadDefinition("SETFILE(\"" + dir.File("scan.csv") +
                           "\");\nSETCSVDELIMITER(\",\");\n"
                           "EXTRACT(BARCODE, 1, 40, 0);\nEXTRACT(CUSTOMER, 2, 4, 0);\n"
                           "EXTRACT(MEDIA, 3, 4, 0);\n"),
            1)
      << ::testing::PrintToString(session.log.Take());
  // An empty barcode names no volume: no key, no "Duplicate" for the second one.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"C1.M1.V0001x1", "C1.M1.V0002x1"}));
  // Records 2 and 4 count neither as loaded nor as failed. They still take up a number, which is
  // why V0002 appears in the report as the second volume but as record 3.
  EXPECT_EQ(scanFile.recordsLoaded, 2u);
  EXPECT_EQ(scanFile.recordsFailed, 0u);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(ReportRows(),
            (std::vector<std::string>{" 1 1 V0001 C1.M1.V0001 OK", " 2 3 V0002 C1.M1.V0002 OK"}))
      << reportText;
}

TEST_F(ScanDefinitions, DefinitionsThatDoNotLoad) {
  vtest::WriteFile(dir.File("scan.csv"), "V001\n");
  const std::string file = "SETFILE(\"" + dir.File("scan.csv") + "\");\n";
  std::string tooMany = file + "EXTRACT(BARCODE, 1, 10, 0);\n";
  // 33 rules, one more than the 32 that a definition may hold.
  for (int i = 0; i < 33; ++i) tooMany += "AddAttributeResolution(5, \"X*\", \"*\");\n";
  const struct {
    std::string definition;
    // A null message means that only the failure of the load is checked and not its wording.
    const char* message;
  } cases[] = {
      {file + "EXTRACT(CUSTOMER, 1, 4, 0);\n", "QVM000E Field 'BARCODE' has not been referenced"},
      {tooMany, "QVM000E Exceeded maximum of 32"},
      {file + "EXTRACT(BARCODE, 1, 10, 0);\nAddAttributeResolution(256, \"X*\", \"*\");\n",
       "QVM000E Invalid argument: value is 256 and must be less than 199"},
      {"SETFILE(\"" + dir.File("missing.csv") + "\");\nEXTRACT(BARCODE, 1, 10, 0);\n", nullptr},
  };
  for (const auto& c : cases) {
    // Empties the log, so that a message found below comes from this definition and not from an
    // earlier one.
    session.log.Take();
    EXPECT_EQ(LoadDefinition(c.definition), 0) << c.definition;
    const std::vector<std::string> log = session.log.Take();
    if (c.message != nullptr) {
      EXPECT_TRUE(CapturedLog::Contains(log, c.message)) << c.message << "\n"
                                                         << ::testing::PrintToString(log);
    }
    // A definition that is refused must leave no keys behind, whichever step refused it.
    EXPECT_EQ(scanFile.keySet.size(), 0u);
  }
}
