// Import definitions: fields, definition functions, their limits and the load checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Harness.h"
#include "ImportTestSupport.h"
#include "QelImport.h"

namespace {

using importtest::CapturedLog;

// Gives each test an engine that knows four fields but has no sources for them yet. Tests that
// load several definitions call QelImport_Init and Add again in between, so that no source or
// limit count carries over.
class Definition : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables could come from the caller's environment. REQUEST_URI in particular switches
    // on the CGI mode that refuses script directives.
    unsetenv("KRVOVARFILE");
    unsetenv("REQUEST_URI");
    QelImport_Init(engine, &log.ctl);
    for (const char* name : {"VOLUME", "MEDIA", "DATE", "CLASS"}) engine.Add(name);
  }

  // Writes the text to a script file and loads it. The tests expect 1 for an accepted definition
  // and 0 for a refused one.
  int Load(const std::string& text) {
    return engine.LoadDef(importtest::ScriptFile(dir, text).c_str());
  }

  vtest::TempDir dir;
  // Declared before engine, which is given a pointer to log.ctl, so the log is destroyed after the
  // engine.
  CapturedLog log;
  QelImport engine;
};

TEST_F(Definition, FieldsAreSortedAndLookedUpExactly) {
  QelImport other;
  QelImport_Init(other, &log.ctl);
  // Add returns the number of fields after the insertion, not the position: BARCODE gets 2
  // although it sorts to index 0. A full table gives 0.
  EXPECT_EQ(other.Add("CUSTOMER"), 1u);
  EXPECT_EQ(other.Add("BARCODE"), 2u);
  EXPECT_STREQ(other.fields[0]->name, "BARCODE");
  EXPECT_STREQ(other.fields[1]->name, "CUSTOMER");
  EXPECT_NE(other.GetItem("CUSTOMER"), nullptr);
  // The lookup is case-sensitive. A miss logs one line plus one for each known field, which with
  // two fields makes the three messages expected below; the successful lookup before it logs
  // nothing.
  EXPECT_EQ(other.GetItem("barcode"), nullptr);
  const auto messages = log.Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "Illegal Field Value(barcode). Valid Fields follow...");
  EXPECT_EQ(messages[1], "\t---Field(BARCODE)");
  EXPECT_EQ(messages[2], "\t---Field(CUSTOMER)");

  // Names are cut to 20 characters; the table holds 100 fields.
  EXPECT_EQ(other.Add("A_VERY_LONG_FIELD_NAME_INDEED"), 3u);
  EXPECT_NE(other.GetItem("A_VERY_LONG_FIELD_NA"), nullptr);
  // Three fields are already present, so starting at 3 adds 97 more and fills the table to exactly
  // 100.
  for (int i = 3; i < QELIMPORT_MAX_FIELDS; ++i) other.Add(("F" + std::to_string(i)).c_str());
  EXPECT_EQ(other.fieldCount, 100u);
  EXPECT_EQ(other.Add("ONE_TOO_MANY"), 0u);
  EXPECT_TRUE(
      log.Contains("Import field table is full (100 fields); field ONE_TOO_MANY not added"));
}

TEST_F(Definition, ErrorsStopTheDefinition) {
  // Errors found while reading a directive name its line; checks made on the whole definition do
  // not, and those rows have a null error. For example, offset 2000 and length 100 are each within
  // range, but together they reach 2100, beyond the 2047-character line. A length of 2048 is
  // already refused as an argument.
  const struct {
    std::string text;
    const char* message;  // logged before the error line
    const char* error;    // "Config File Error" line, or nullptr when the load checks fail
  } cases[] = {
      {"SETFILE(\"a.txt\");\nSETODBC(\"DSN=x\");\n",
       "You have already used the SetFile directive. You can not read from a file and an ODBC "
       "connection",
       "Config File Error: Mutually Exclusing Arguments (Line 2)"},
      {"SETFILE(\"a.txt\");\nSETSQL(\"select 1\");\n",
       "You have already used the SetFile directive.", "Mutually Exclusing Arguments (Line 2)"},
      {"SETODBC(\"DSN=x\");\nSETFILE(\"a.txt\");\n",
       "You have already used the SetODBC directive. You can not read from a file and an ODBC "
       "connection",
       "Mutually Exclusing Arguments (Line 2)"},
      {"SETODBC(\"DSN=x\");\nSETCSVDELIMITER(\",\");\n",
       "You can not process a CSV record when processing an ODBC field",
       "Mutually Exclusing Arguments (Line 2)"},
      {"ADDTRANSLATIONFROMSQL(MEDIA, \"select a, b from t\");\n",
       "You must first call SetODBC to set the ODBC driver details",
       "Mutually Exclusing Arguments (Line 1)"},
      {"ADDSTRING(\"exclusion\", 0, \"X*\");\n",
       "AddString argument 1 can only be EXCLUSION|INCLUSION|HEADER|START|END|TERMINATE",
       "Config File Error: Mutually Exclusing Arguments (Line 1)"},
      {"EXTRACT(VOLUME, 0, 6, 0);\nCHANGECASE(VOLUME, SIDEWAYS);\n",
       "ChangeCase argument 2 can only be LOWER|UPPER|CAPITALIZED|INVERTED",
       "Mutually Exclusing Arguments (Line 2)"},
      {"SETREMOVECHARS(ABCDEFGHIJK, x);\n",
       "Invalid argument: Length of 11 is greater than the maximum of 10",
       "Config File Error: Invalid Argument (Line 1)"},
      {"EXTRACT(NOPE, 0, 6, 0);\n", "Illegal Field Value(NOPE). Valid Fields follow...",
       "Config File Error: Invalid Argument (Line 1)"},
      {"EXTRACT(VOLUME, -1, 6, 0);\n", "Invalid argument: value is -1 and must be greater than 0",
       "Invalid Argument (Line 1)"},
      {"EXTRACT(VOLUME, 0, 2048, 0);\n",
       "Invalid argument: value is 2048 and must be less than 2047", "Invalid Argument (Line 1)"},
      {"EXTRACT(DATE, 0, 8, 0);\nSETTIMEFORMAT(DATE, \"%%Y%%m%%d\");\n",
       "Field DATE has width 8, too narrow for its converted time value (at least 10 characters)",
       "Config File Error: Invalid Argument (Line 2)"},
      {"EXTRACT(VOLUME, 2000, 100, 0);\n",
       "Extract VOLUME at offset 2000 with length 100 lies beyond the 2047-character line",
       nullptr},
      {"ADDTRANSLATION(MEDIA, \"LTO*\", \"X\");\n",
       "Field MEDIA is unreferenced, but has 1 translations (use Extract or SetLiteral)", nullptr},
      {"SETLITERAL(CLASS, A);\nADDTRANSLATION2(CLASS, MEDIA, \"LTO*\", \"X\");\n",
       "Field CLASS uses translation against unreferenced field MEDIA (use Extract or SetLiteral)",
       nullptr},
      {"ADDTRANSLATIONFROMFILE(MEDIA, \"/nonexistent/map.txt\", X);\n", "Error opening file",
       "Config File Error: Invalid Argument (Line 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Clearing the log keeps a message from an earlier row from satisfying this one.
    log.Clear();
    // A fresh engine is needed for each row, since a SETFILE left from one row would make a later
    // SETODBC fail for the wrong reason.
    QelImport_Init(engine, &log.ctl);
    for (const char* name : {"VOLUME", "MEDIA", "DATE", "CLASS"}) engine.Add(name);
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the trace shows
    // which text failed.
    EXPECT_EQ(Load(c.text), 0);
    EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    if (c.error != nullptr) {
      EXPECT_TRUE(log.Contains(c.error)) << log.Text();
    }
  }
}

TEST_F(Definition, SettingsApplyToTheCurrentSource) {
  // Settings go to the source the field has at that point, so their order in the script matters.
  // Percent signs are doubled in the script: "%%Y-%%m-%%d" is stored as "%Y-%m-%d".
  ASSERT_EQ(Load("REMOVESPACES(VOLUME);\n"  // before the EXTRACT: no effect
                 "EXTRACT(VOLUME, 0, 6, 0);\n"
                 "SETTRUNCATIONCHARS(VOLUME, \";#\");\n"
                 "CHANGECASE(VOLUME, 3);\n"
                 "EXTRACT(DATE, 10, 10, 0);\n"
                 "SETTIMEFORMAT(DATE, \"%%Y-%%m-%%d\");\n"
                 "REMOVESPACES(DATE);\n"
                 "ADDSTRING(exclusion, 5, \"X*\");\n"
                 "ADDSTRING(START, 0, \"BEGIN*\");\n"
                 "SETHEADERCOUNT(2);\n"
                 "SETNOBODYRECORDS();\n"
                 "SETCSVDELIMITER(\";\");\n"
                 "SETRECORDNUMBEREXCLUSIONS(\"[0-9]\");\n"
                 "EXTRACT(MEDIA, 3, 4, 1);\n"
                 "SETLITERAL(MEDIA, \"LTO\");\n"),
            1)
      << log.Text();
  // Field sources and record strings share one table in script order: VOLUME, DATE, the exclusion,
  // START, and the two MEDIA sources. The indexes used below follow from that order.
  ASSERT_EQ(engine.stringCount, 6u);
  const QelImportString& volume = *engine.strings[0];
  // Zero shows that the REMOVESPACES placed before the EXTRACT left no trace, while the one after
  // DATE's EXTRACT sets the trim flag.
  EXPECT_EQ(volume.valueFlags, 0);
  EXPECT_EQ(volume.truncationChars, ";#");
  EXPECT_EQ(volume.caseMode, 3);
  EXPECT_EQ(engine.strings[1]->valueFlags, QELIMPORT_TRIM);
  EXPECT_EQ(engine.strings[1]->timeFormat, "%Y-%m-%d");
  EXPECT_EQ(engine.strings[2]->kind, QELIMPORT_EXCLUSION);
  EXPECT_EQ(engine.strings[2]->offset, 5);
  // The length is that of the pattern "X*", wildcard included.
  EXPECT_EQ(engine.strings[2]->length, 2u);
  EXPECT_EQ(engine.skipping, 1);
  EXPECT_EQ(engine.headerCount, 2u);
  EXPECT_EQ(engine.noBodyRecords, 1);
  EXPECT_EQ(engine.csvDelimiter, ';');
  EXPECT_EQ(engine.recordFilter, "[0-9]");
  // The fourth EXTRACT argument ends up as the header index.
  EXPECT_EQ(engine.strings[4]->headerIndex, 1);
  // The last EXTRACT or SETLITERAL of a field is its source.
  QelImportField* media = engine.GetItem("MEDIA");
  EXPECT_EQ(media->source, engine.strings[5].get());
  EXPECT_EQ(media->source->valueFlags, QELIMPORT_LITERAL);
  EXPECT_EQ(engine.IsDefined("MEDIA"), 1);
  // CLASS was added as a field but has no EXTRACT or SETLITERAL, so it is known yet not defined.
  EXPECT_EQ(engine.IsDefined("CLASS"), 0);
}

TEST_F(Definition, TranslationsFromFiles) {
  // The three lines end in LF, in CRLF and in nothing, so the checks below also show that no line
  // ending stays in a pattern and that an unterminated last line counts.
  vtest::WriteFile(dir.File("map.txt"), "LTO7\nLTO8*\r\nDLT?");
  ASSERT_EQ(Load("EXTRACT(MEDIA, 0, 4, 0);\nEXTRACT(CLASS, 4, 4, 0);\n"
                 "ADDTRANSLATION(MEDIA, \"X*\", \"Y\");\n"
                 "ADDTRANSLATIONFROMFILE(MEDIA, \"" +
                 dir.File("map.txt") +
                 "\", \"TAPE-*\");\n"
                 "ADDTRANSLATION2FROMFILE(MEDIA, CLASS, \"" +
                 dir.File("map.txt") + "\", \"OTHER\");\n"),
            1)
      << log.Text();
  const QelImportField* media = engine.GetItem("MEDIA");
  // One translation from the script plus three from each of the two file directives. They keep
  // script order: index 0 is "X*", 1 to 3 come from the first file directive and 4 to 6 from the
  // second.
  ASSERT_EQ(media->translationCount, 7u);
  EXPECT_EQ(media->translations[1].pattern, "LTO7");
  EXPECT_EQ(media->translations[2].pattern, "LTO8*");
  EXPECT_EQ(media->translations[3].pattern, "DLT?");
  EXPECT_EQ(media->translations[3].replacement, "TAPE-*");
  // A plain translation has no compare field; the two-field form points to the other field, here
  // CLASS.
  EXPECT_EQ(media->translations[3].compare, nullptr);
  EXPECT_EQ(media->translations[6].compare, engine.GetItem("CLASS"));
  EXPECT_TRUE(log.Contains("Opening AddTranslationFromFile Input File file: "));

  // A pattern line longer than 255 characters is refused, not split.
  vtest::WriteFile(dir.File("long.txt"), "OK\n" + std::string(300, 'L') + "\n");
  log.Clear();
  EXPECT_EQ(Load("EXTRACT(MEDIA, 0, 4, 0);\nADDTRANSLATIONFROMFILE(MEDIA, \"" +
                 dir.File("long.txt") + "\", \"X\");\n"),
            0);
  EXPECT_TRUE(log.Contains("AddTranslationFromFile Input File " + dir.File("long.txt") +
                           ": line 2 is longer than 255 characters"))
      << log.Text();
}

TEST_F(Definition, TableLimitsAreErrors) {
  std::string text = "EXTRACT(VOLUME, 0, 6, 0);\n";
  for (int i = 0; i < 255; ++i)
    text += "ADDEXCLUSIONONVALUE(VOLUME, \"X" + std::to_string(i) + "\");\n";
  ASSERT_EQ(Load(text), 1) << log.Text();
  EXPECT_EQ(engine.GetItem("VOLUME")->exclusionCount, 255);
  // The text is loaded again from its start, so the engine has to be emptied first; otherwise the
  // old exclusions could count towards the limit.
  QelImport_Init(engine, &log.ctl);
  engine.Add("VOLUME");
  text += "ADDEXCLUSIONONVALUE(VOLUME, \"ONE-MORE\");\n";
  EXPECT_EQ(Load(text), 0);
  EXPECT_TRUE(log.Contains("AddExclusionOnValue has exceeded the maximum number of exceptions"));
  EXPECT_TRUE(log.Contains("Config File Error: Invalid Argument (Line 257)"));

  log.Clear();
  QelImport_Init(engine, &log.ctl);
  engine.Add("VOLUME");
  text.clear();
  // Each EXTRACT takes a table entry of its own, even for the same field, so 128 of them fill the
  // table exactly.
  for (int i = 0; i < 128; ++i) text += "EXTRACT(VOLUME, " + std::to_string(i) + ", 1, 0);\n";
  ASSERT_EQ(Load(text), 1);
  EXPECT_EQ(engine.stringCount, 128u);
  QelImport_Init(engine, &log.ctl);
  engine.Add("VOLUME");
  // Record strings and field sources draw on the same 128 entries, so a single HEADER string is
  // enough to go over.
  EXPECT_EQ(Load(text + "ADDSTRING(HEADER, 0, \"H*\");\n"), 0);
  EXPECT_TRUE(
      log.Contains("Import definition has more than 128 strings (record kinds and field sources)"));
}

// Every mode name is accepted, CAPITALIZED (11 characters) included.
TEST_F(Definition, ChangeCaseTakesEveryModeName) {
  // A mode may be given as a name in upper or lower case or as its number. The names map to 1 to 4
  // in the order the error message lists them.
  const struct {
    const char* name;
    uint8_t mode;
  } cases[] = {{"LOWER", 1}, {"2", 2}, {"CAPITALIZED", 3}, {"capitalized", 3}, {"INVERTED", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting afresh makes sure the mode read back below was set by this row.
    QelImport_Init(engine, &log.ctl);
    engine.Add("VOLUME");
    ASSERT_EQ(Load(std::string("EXTRACT(VOLUME, 0, 6, 0);\nCHANGECASE(VOLUME, ") + c.name + ");\n"),
              1)
        << log.Text();
    EXPECT_EQ(engine.GetItem("VOLUME")->source->caseMode, c.mode);
  }
}

TEST_F(Definition, SkipRequiredOnlyForTheExactBypassValue) {
  // All three sources are literals, so the input only has to supply a record; its text does not
  // matter.
  vtest::WriteFile(dir.File("in.txt"), "x\n");
  ASSERT_EQ(Load("SETFILE(\"" + dir.File("in.txt") +
                 "\");\n"
                 "SETLITERAL(VOLUME, \"!Bypass!\");\nSETLITERAL(MEDIA, \"!bypass!\");\n"
                 "SETLITERAL(DATE, \" !Bypass!\");\n"),
            1);
  ASSERT_TRUE(engine.Run());
  // The value must match "!Bypass!" exactly: different case in MEDIA and a leading space in DATE
  // both count as ordinary values. CLASS has no source and is not skipped either.
  EXPECT_EQ(engine.IsSkipRequired("VOLUME"), 1);
  EXPECT_EQ(engine.IsSkipRequired("MEDIA"), 0);
  EXPECT_EQ(engine.IsSkipRequired("DATE"), 0);
  EXPECT_EQ(engine.IsSkipRequired("CLASS"), 0);
  EXPECT_TRUE(log.Contains("Skipping update of field VOLUME because value is '!Bypass!\n"));
}

TEST_F(Definition, CommandsAreRefusedInCgiMode) {
  // The presence of REQUEST_URI is what puts the load into CGI mode.
  setenv("REQUEST_URI", "/cgi-bin/import", 1);
  // The script would create a file, so the check at the end shows that it was not run, beyond the
  // directive being refused.
  EXPECT_EQ(Load("SETPRESCRIPT(\"touch " + dir.File("ran") + "\");\n"), 0);
  EXPECT_TRUE(log.Contains("Pre- and post-processing scripts are not allowed in CGI mode"));
  // Both directives log the same message, so the first one must be cleared before the second is
  // checked.
  log.Clear();
  EXPECT_EQ(Load("SETPOSTSCRIPT(\"true\");\n"), 0);
  EXPECT_TRUE(log.Contains("Pre- and post-processing scripts are not allowed in CGI mode"));
  // The checks above use EXPECT, which does not leave the test early, so the variable is removed
  // even when one of them fails.
  unsetenv("REQUEST_URI");
  EXPECT_FALSE(vtest::FileExists(dir.File("ran")));
}

}  // namespace
