// Import from an ODBC source: the SQLite ODBC driver over a database made by the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Harness.h"
#include "ImportTestSupport.h"
#include "QelImport.h"

namespace {

using importtest::CapturedLog;

// Runs the import engine against a small SQLite database reached through ODBC and compares what
// comes out with fixed strings. SetUp writes the driver and data source files, fills the tables
// with the sqlite3 program, then prepares the engine with three fields and a callback that renders
// each record into a shared list. A test loads a definition script, which already runs translation
// queries, then starts the run and checks the list, the counters and the captured log. The engine
// is declared after the log it is given, so it is destroyed first.
class ImportOdbc : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("KRVOVARFILE");
    unsetenv("KRVOREPORTFORMAT");
    vtest::WriteFile(dir.File("odbcinst.ini"),
                     "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
    vtest::WriteFile(dir.File("odbc.ini"),
                     "[testdsn]\nDriver=SQLite3\nDatabase=" + dir.File("test.db") + "\n");
    // unixODBC looks for odbcinst.ini in the ODBCSYSINI directory, while ODBCINI is the full path
    // of the data source file. Both must be set before the first connection or listing, or the
    // machine's own setup would be read.
    setenv("ODBCSYSINI", dir.path().c_str(), 1);
    setenv("ODBCINI", dir.File("odbc.ini").c_str(), 1);
    vtest::RunOptions sql;
    sql.args = {dir.File("test.db"),
                "CREATE TABLE volumes(volume TEXT, media TEXT, note TEXT);"
                "INSERT INTO volumes VALUES('A00001', 'LTO7', 'first');"
                "INSERT INTO volumes VALUES('A00002', NULL, NULL);"
                "INSERT INTO volumes VALUES('A00003', 'LTO8', 'twelve chars');"
                "INSERT INTO volumes VALUES('A00004', 'LTO9', 'thirteen char');"
                "CREATE TABLE map(old TEXT, new TEXT);"
                "INSERT INTO map VALUES('LTO7', 'ULTRIUM-7');"
                "INSERT INTO map VALUES('LTO8', NULL);"
                "INSERT INTO map VALUES('LTO?', 'ULTRIUM-*');"};
    const vtest::RunResult made = vtest::RunProgram("/usr/bin/sqlite3", sql);
    // A fatal failure here also keeps the test body from running, so no test meets an engine
    // without its fields and callback.
    ASSERT_EQ(made.exitCode, 0) << made.err;

    QelImport_Init(engine, &log.ctl);
    for (const char* name : {"VOLUME", "MEDIA", "NOTE"}) engine.Add(name);
    engine.recordCallback = [this](QelImport& e) {
      records.push_back(importtest::Render(e));
      return 1;
    };
  }

  // Connections name the driver and the database (a DSN is listed, not used: the driver's
  // reading of DSN settings leaks inside the driver stack).
  std::string Connection(const std::string& options = "") const {
    // Extra options are appended as they are and must bring their own leading semicolon, as in
    // ";StepAPI=1".
    return "DRIVER={SQLite3};DATABASE=" + dir.File("test.db") + ";NoCreat=1" + options;
  }

  // Returns the result of LoadDef: 1 when the whole script was accepted, 0 when a line of it
  // failed.
  int LoadText(const std::string& text) {
    return engine.LoadDef(importtest::ScriptFile(dir, text).c_str());
  }

  vtest::TempDir dir;
  CapturedLog log;
  QelImport engine;
  std::vector<std::string> records;
};

TEST_F(ImportOdbc, RowsWithNullColumnsAndSqlTranslations) {
  ASSERT_EQ(
      LoadText("SETODBC(\"" + Connection() +
               "\");\n"
               "SETSQL(\"SELECT volume, media, note FROM volumes ORDER BY volume\");\n"
               "EXTRACT(VOLUME, 1, 6, 0);\n"
               "EXTRACT(MEDIA, 2, 12, 0);\n"
               "EXTRACT(NOTE, 3, 12, 0);\n"
               "ADDTRANSLATIONFROMSQL(MEDIA, \"SELECT old, new FROM map ORDER BY rowid\");\n"),
      1)
      << log.Text();
  // The translation query runs while the definition loads, so its messages and pairs are checked
  // before the run starts.
  EXPECT_TRUE(log.Contains("Loading AddTranslation table from ODBC connection. Key(MEDIA)"));
  EXPECT_TRUE(log.Contains("Loaded AddTranslation pair: Old(LTO7) New(ULTRIUM-7)"));
  EXPECT_TRUE(log.Contains("Skipping row 2 as one of the two values is NULL"));
  EXPECT_TRUE(log.Contains("Loaded 3 AddTranslation pairs"));
  // The logged total of 3 covers each row of the map table; the field holds two pairs, because the
  // row with the NULL was skipped.
  ASSERT_EQ(engine.GetItem("MEDIA")->translationCount, 2u);

  // LTO7 fits both pairs and the first one wins, giving #1. LTO8 lost its own pair to the NULL, so
  // "LTO?" takes it and the star stands for the old value: ULTRIUM-LTO8#2. NOTE is 12 wide:
  // "twelve chars" just fits, "thirteen char" loses its last letter.
  ASSERT_TRUE(engine.Run()) << log.Text();
  // Full widths are kept; a NULL column reads as empty, never as the previous row's value.
  EXPECT_EQ(records, (std::vector<std::string>{
                         "1/1 MEDIA=ULTRIUM-7#1 NOTE=first#0 VOLUME=A00001#0",
                         "2/2 MEDIA=#0 NOTE=#0 VOLUME=A00002#0",
                         "3/3 MEDIA=ULTRIUM-LTO8#2 NOTE=twelve chars#0 VOLUME=A00003#0",
                         "4/4 MEDIA=ULTRIUM-LTO9#2 NOTE=thirteen cha#0 VOLUME=A00004#0",
                     }));
  EXPECT_EQ(engine.recordsRead, 4u);
  EXPECT_EQ(engine.recordsProcessed, 4u);
}

TEST_F(ImportOdbc, OneColumnFeedsSeveralFields) {
  // Column 1 is read once per row: a narrower field takes its share, and a header-index field
  // on the same column is filled from the first row and kept.
  ASSERT_EQ(LoadText("SETODBC(\"" + Connection() +
                     "\");\n"
                     "SETSQL(\"SELECT volume, media FROM volumes ORDER BY volume\");\n"
                     "EXTRACT(VOLUME, 1, 10, 0);\n"
                     "EXTRACT(MEDIA, 1, 4, 0);\n"
                     "EXTRACT(NOTE, 1, 10, 1);\n"),
            1)
      << log.Text();
  ASSERT_TRUE(engine.Run()) << log.Text();
  EXPECT_EQ(records, (std::vector<std::string>{
                         "1/1 MEDIA=A000#0 NOTE=A00001#0 VOLUME=A00001#0",
                         "2/2 MEDIA=A000#0 NOTE=A00001#0 VOLUME=A00002#0",
                         "3/3 MEDIA=A000#0 NOTE=A00001#0 VOLUME=A00003#0",
                         "4/4 MEDIA=A000#0 NOTE=A00001#0 VOLUME=A00004#0",
                     }));
  // In ODBC a second SQLGetData on a column already read to its end returns no data, so asking
  // once per field instead of once per row could show up here.
  EXPECT_FALSE(log.Contains("SQLGetData Failed")) << log.Text();
}

TEST_F(ImportOdbc, FailuresEndTheRunWithTheirDiagnostics) {
  const struct {
    std::string definition;
    // Number of records delivered before the failure. The last case gives 0 because column 5 does
    // not exist in a one-column result, so even the first row never reaches the callback.
    size_t records;
    const char* text;
    const char* diagnostic;
  } cases[] = {
      {"SETODBC(\"DSN=nosuch\");\nSETSQL(\"SELECT 1\");\n", 0, "ODBC Connection Failed",
       "SQL Message: [unixODBC][Driver Manager]Data source name not found"},
      {"SETODBC(\"" + Connection() + "\");\nSETSQL(\"SELECT * FROM missing\");\n", 0, "SQL Error",
       "no such table: missing"},
      // The third row fails while it is fetched: the rows before it were delivered.
      {"SETODBC(\"" + Connection(";StepAPI=1") +
           "\");\n"
           "SETSQL(\"SELECT volume, CASE WHEN volume = 'A00003' THEN abs(-9223372036854775807 - 1) "
           "ELSE media END FROM volumes\");\nEXTRACT(VOLUME, 1, 6, 0);\n",
       2, "SQL Error", "integer overflow"},
      {"SETODBC(\"" + Connection() +
           "\");\nSETSQL(\"SELECT volume FROM volumes\");\nEXTRACT(VOLUME, 1, 6, 0);\n"
           "EXTRACT(MEDIA, 5, 6, 0);\n",
       0, "SQLGetData Failed", "SQL Message: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    records.clear();
    log.Clear();
    // The engine is set up anew for each case, which also replaces the callback from SetUp. Only
    // the number of records matters here, so a fixed word is stored instead of the rendered
    // fields.
    QelImport_Init(engine, &log.ctl);
    for (const char* name : {"VOLUME", "MEDIA", "NOTE"}) engine.Add(name);
    engine.recordCallback = [this](QelImport&) {
      records.push_back("row");
      return 1;
    };
    // Each case also gets a post-command that would create a file. The check after the loop shows
    // that a run ended by an input error does not reach its post-command.
    ASSERT_EQ(LoadText(c.definition + "SETPOSTSCRIPT(\"touch " + dir.File("never") + "\");\n"), 1)
        << log.Text();
    EXPECT_FALSE(engine.Run());
    EXPECT_EQ(engine.runResult, QELIMPORT_RUN_INPUT);
    EXPECT_EQ(records.size(), c.records) << log.Text();
    EXPECT_TRUE(log.Contains(c.text)) << log.Text();
    EXPECT_TRUE(log.Contains(c.diagnostic)) << log.Text();
  }
  EXPECT_FALSE(vtest::FileExists(dir.File("never")));

  log.Clear();
  QelImport_Init(engine, &log.ctl);
  engine.Add("MEDIA");
  EXPECT_EQ(LoadText("SETODBC(\"" + Connection() +
                     "\");\nADDTRANSLATIONFROMSQL(MEDIA, \"SELECT nothing\");\n"),
            0);
  EXPECT_TRUE(log.Contains("SQL Error"));
  EXPECT_TRUE(log.Contains("Config File Error: Invalid Argument Count (Line 2)"));
}

TEST_F(ImportOdbc, ListShowsFieldsSyntaxDriversAndSources) {
  FILE* out = std::tmpfile();
  engine.report.output = out;
  engine.List();
  const std::string text = importtest::StreamText(out);
  engine.report.output = stdout;  // the report is ended later, by the engine
  std::fclose(out);
  // "SQLite3" and "testdsn" come from the two ini files written in SetUp, so finding them shows
  // that the listing asked the driver manager.
  for (const char* expected : {"Import Engine Fields", "VOLUME", "Syntax List",
                               "ADDTRANSLATIONFROMSQL", "SETRECORDNUMBEREXCLUSIONS",
                               "ODBC Driver List", "SQLite3", "ODBC Data Source List", "testdsn"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  EXPECT_FALSE(log.Contains("Function(")) << "the engine's listing writes no log lines";
}

}  // namespace
