// Import run over text input: pages, record kinds, delimited and UTF-16 lines, filters,
// commands and read errors, each checked through a recording callback.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Harness.h"
#include "ImportTestSupport.h"
#include "QelImport.h"
#include "QelImportBind.h"

namespace {

using importtest::CapturedLog;
using importtest::Render;

// Feeds small text files through the import engine and checks each delivered record as one
// rendered string. Start sets up the engine with the named fields and a recording callback, a
// definition is then loaded from text or a fixture, and the run fills the shared record list.
// Calling Start again gives a fresh engine but keeps the list and the log, so tests with several
// runs clear what they compare. Environment settings that the engine reads at setup must be in
// place before Start.
class ImportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("KRVOVARFILE");
    unsetenv("REQUEST_URI");
    unsetenv("KRVOPRINTRAWINPUT");
    setenv("IMPORT_FIXTURES", VELLA_FIXTURE_DIR, 1);
    // Dates are compared as seconds since 1970. The expected 1631923200 is exactly 18888 days of
    // 86400 seconds, which holds only when local midnight is UTC midnight.
    setenv("TZ", "UTC", 1);
    tzset();
  }

  void Start(std::initializer_list<const char*> names) {
    QelImport_Init(engine, &log.ctl);
    for (const char* name : names) engine.Add(name);
    engine.recordCallback = [this](QelImport& e) {
      records.push_back(Render(e));
      // The record is stored before the test, so the one that stops the run is in the list too:
      // with stopAt 3 the list ends with three records.
      return stopAt != 0 && records.size() == stopAt ? 0 : 1;
    };
  }

  int LoadText(const std::string& text) {
    return engine.LoadDef(importtest::ScriptFile(dir, text).c_str());
  }

  vtest::TempDir dir;
  CapturedLog log;
  QelImport engine;
  std::vector<std::string> records;
  // Zero lets the run go to its end. The callback reads this on each record, so it may be set
  // after Start.
  size_t stopAt = 0;
};

TEST_F(ImportRun, PagesHeadersSectionsAndExclusions) {
  Start({"VOLUME", "MEDIA", "STATUS", "DATE", "CUSTOMER", "CLASS"});
  ASSERT_EQ(engine.LoadDef(vtest::FixturePath("import-pages.vmidef").c_str()), 1) << log.Text();
  // A string starts with the lines read so far and the line within the page: 11/3 is the third
  // line of a page that follows eight earlier lines. The number after # is the matched
  // translation, counted from 1, with 0 for none.
  const std::vector<std::string> expected = {
      "4/3 CLASS=STD#0 CUSTOMER=Acme#0 DATE=1631923200#0 MEDIA=ULTRIUM-LTO7#2 STATUS=ACTIVE#0 "
      "VOLUME=A00001#0",
      "6/5 CLASS=STD#0 CUSTOMER=Acme#0 DATE=1632096000#0 MEDIA=LTO-8#1 STATUS=SCRATCH#0 "
      "VOLUME=A00003#0",
      "11/3 CLASS=PREMIUM#1 CUSTOMER=Globex#0 DATE=1633046400#0 MEDIA=ULTRIUM-LTO9#2 "
      "STATUS=ACTIVE#0 VOLUME=B00001#0",
      "13/5 CLASS=PREMIUM#1 CUSTOMER=Globex#0 DATE=0#0 MEDIA=DLT4#0 STATUS=ACTIVE#0 "
      "VOLUME=B00003#0",
  };
  ASSERT_TRUE(engine.Run()) << log.Text();
  EXPECT_EQ(records, expected);
  EXPECT_EQ(engine.recordsRead, 13u);  // the TERMINATE line and what follows are not read
  // The excluded record counts as processed as well: 5 processed less 1 excluded leaves the 4 that
  // reached the callback.
  EXPECT_EQ(engine.recordsProcessed, 5u);
  EXPECT_EQ(engine.recordsExcluded, 1u);
  EXPECT_TRUE(log.Contains("Opening Import File file: "));

  // A second run reads the same records; processed and excluded counts go on.
  records.clear();
  ASSERT_TRUE(engine.Run());
  EXPECT_EQ(records, expected);
  EXPECT_EQ(engine.recordsRead, 13u);
  EXPECT_EQ(engine.recordsProcessed, 10u);
  EXPECT_EQ(engine.recordsExcluded, 2u);

  char buffer[6];
  engine.Get("VOLUME", buffer, sizeof buffer);  // six characters fill six bytes unterminated
  EXPECT_EQ(std::string(buffer, 6), "B00003");
  char wide[8];
  engine.Get("MEDIA", wide, sizeof wide);
  EXPECT_STREQ(wide, "DLT4");
  // An unknown name fills the whole buffer with zeros, so nothing of the DLT4 from the call before
  // remains.
  engine.Get("NOSUCH", wide, sizeof wide);
  EXPECT_EQ(std::string(wide, 8), std::string(8, '\0'));
}

// A compare translation sees the compared field as step 1 left it, whether its field comes
// before or after that field in the table: MEDIA is also changed by a compare translation.
TEST_F(ImportRun, CompareTranslationsSeeTheValuesAfterStepOne) {
  vtest::WriteFile(dir.File("in.csv"), "ACME,LTO7\nOTHER,LTO7\nACME,LTO6\n");
  // The dependent field is added last in both turns, so its place before or after MEDIA comes from
  // its name and not from the order of the calls.
  for (const std::string dependent : {"LIBRARY", "REPOSITORY"}) {  // before and after MEDIA
    QelImport local;
    QelImport_Init(local, &log.ctl);
    for (const char* name : {"CUSTOMER", "MEDIA", dependent.c_str()}) local.Add(name);
    std::vector<std::string> seen;
    local.recordCallback = [&](QelImport& e) {
      std::string text;
      for (const char* name : {"MEDIA", dependent.c_str()}) {
        const QelImportField* field = e.GetItem(name);
        text += std::string(text.empty() ? "" : " ") + field->value + "#" +
                std::to_string(field->matchedTranslation);
      }
      seen.push_back(text);
      return 1;
    };
    // In the third row step 1 turns LTO6 into LTO5, then the customer ACME turns it into LTO8 by
    // pair 2. The dependent field must still see LTO5 and become LIB5#3; LIB8 would mean it saw
    // the later value. In the first row it likewise sees LTO7 and not LTO8.
    std::string script = "SETFILE(\"" + dir.File("in.csv") +
                         "\");\nSETCSVDELIMITER(\",\");\n"
                         "EXTRACT(CUSTOMER, 1, 8, 0);\nEXTRACT(MEDIA, 2, 8, 0);\n"
                         "ADDTRANSLATION(MEDIA, \"LTO6\", \"LTO5\");\n"
                         "ADDTRANSLATION2(MEDIA, CUSTOMER, \"ACME\", \"LTO8\");\n";
    // Gives the dependent field a value of its own to start from; NONE in the result would show
    // that no pair matched.
    script += "SETLITERAL(" + dependent + ", NONE);\n";
    for (const char* pair : {"\"LTO7\", \"LIB7\"", "\"LTO8\", \"LIB8\"", "\"LTO5\", \"LIB5\""})
      script += "ADDTRANSLATION2(" + dependent + ", MEDIA, " + pair + ");\n";
    ASSERT_EQ(local.LoadDef(importtest::ScriptFile(dir, script).c_str()), 1) << log.Text();
    ASSERT_TRUE(local.Run()) << log.Text();
    EXPECT_EQ(seen, (std::vector<std::string>{"LTO8#2 LIB7#1", "LTO7#0 LIB7#1", "LTO8#2 LIB5#3"}))
        << dependent;
    local.Term();
  }
}

TEST_F(ImportRun, HeaderCountWithoutBodyRecords) {
  vtest::WriteFile(dir.File("in.txt"),
                   "H page 1\nNAME one\nTOTAL 10\nH page 2\nNAME two\nTOTAL 20\n");
  Start({"NAME", "TOTAL"});
  ASSERT_EQ(LoadText("SETFILE(\"" + dir.File("in.txt") +
                     "\");\nSETHEADERCOUNT(3);\nSETNOBODYRECORDS();\n"
                     "ADDSTRING(HEADER, 0, \"H *\");\n"
                     "EXTRACT(NAME, 5, 5, 2);\nREMOVESPACES(NAME);\nEXTRACT(TOTAL, 6, 4, "
                     "3);\nREMOVESPACES(TOTAL);\n"),
            1)
      << log.Text();
  ASSERT_TRUE(engine.Run());
  EXPECT_EQ(records,
            (std::vector<std::string>{"3/3 NAME=one#0 TOTAL=10#0", "6/3 NAME=two#0 TOTAL=20#0"}));
}

// A program's run record, reached by its bound definition function and record callback.
struct TallyRun {
  // Written while the definition loads and read later by the record callback.
  std::string prefix;
  std::vector<std::string> seen;
};
struct OtherRun {};

int SetPrefix(QelINIParse&, TallyRun& run, int, char** tokens) {
  // The argument declared with index 0 arrives as tokens[1].
  run.prefix = tokens[1];
  return QELINI_OK;
}
int Tally(QelImport& engine, TallyRun& run) {
  // Get adds no terminator to a value that fills the given size. Passing 10 of the 11 zeroed bytes
  // keeps the last one as the end of the string.
  char volume[11] = {};
  engine.Get("VOLUME", volume, 10);
  run.seen.push_back(run.prefix + volume);
  return 1;
}

// Turns "does this call compile" into a true or false value. That works only while QelImportBind
// rejects a wrong pair in its declaration; an error inside its body would stop the build instead
// of giving false.
template <typename Run, typename Hook>
concept Binds = requires(Run& run, Hook hook) {
  QelImportBind(run, hook);
};
static_assert(Binds<TallyRun, decltype(&Tally)> && Binds<TallyRun, decltype(&SetPrefix)>);
// Written for another run record: wiring it to this one does not compile.
static_assert(!Binds<OtherRun, decltype(&Tally)> && !Binds<OtherRun, decltype(&SetPrefix)>);

TEST_F(ImportRun, BoundFunctionAndCallbackReachTheirRun) {
  TallyRun run;
  QelImport_Init(engine, &log.ctl);
  engine.Add("VOLUME");
  // The script function has to be registered before the definition that calls it is loaded. Both
  // hooks work on this same run object, which therefore has to live until the run is over.
  QelINIFunction* function = engine.interpreter.AddFunction("SETPREFIX", "Prefix of each volume", 1,
                                                            QelImportBind(run, SetPrefix));
  engine.interpreter.AddArgument(function, 0, "Prefix", QELINI_STRING, 1, 8);
  engine.recordCallback = QelImportBind(run, Tally);
  vtest::WriteFile(dir.File("in.csv"), "A1,x\nB2,y\n");
  ASSERT_EQ(LoadText("SETFILE(\"" + dir.File("in.csv") +
                     "\");\nSETCSVDELIMITER(\",\");\nEXTRACT(VOLUME, 1, 10, 0);\n"
                     "SETPREFIX(\"v-\");\n"),
            1)
      << log.Text();
  ASSERT_TRUE(engine.Run()) << log.Text();
  EXPECT_EQ(run.seen, (std::vector<std::string>{"v-A1", "v-B2"}));
}

TEST_F(ImportRun, DelimitedLines) {
  Start({"VOLUME", "MEDIA", "NOTE"});
  ASSERT_EQ(engine.LoadDef(vtest::FixturePath("import-volumes.vmidef").c_str()), 1) << log.Text();
  ASSERT_TRUE(engine.Run());
  EXPECT_EQ(records, (std::vector<std::string>{
                         "2/2 MEDIA=LTO7#0 NOTE=plain note#0 VOLUME=A1#0",
                         "3/3 MEDIA=LTO8#0 NOTE=note with c#0 VOLUME=B2#0",
                         "4/4 MEDIA=#0 NOTE=say \"hi\"#0 VOLUME=C3#0",
                         "5/5 MEDIA=#0 NOTE=#0 VOLUME=D4#0",
                         "6/6 MEDIA=LTO9#0 NOTE=x#0 VOLUME=E5#0",
                     }));
}

TEST_F(ImportRun, RecordNumberFilterAndCallbackStop) {
  std::string text;
  for (int i = 0; i < 14; ++i) text += "LINE " + std::to_string(i) + "\n";
  vtest::WriteFile(dir.File("in.txt"), text);
  const std::string base =
      "SETFILE(\"" + dir.File("in.txt") + "\");\nEXTRACT(N, 5, 2, 0);\nREMOVESPACES(N);\n";

  Start({"N"});
  ASSERT_EQ(
      LoadText(base + "SETHEADERCOUNT(1);\nSetRecordNumberExclusions(\"@(0|[2-9]|1[0-1])\");\n"),
      1);
  ASSERT_TRUE(engine.Run());
  // Line 0 is a header: no record to drop there.
  EXPECT_EQ(records, (std::vector<std::string>{"2/2 N=1#0", "13/13 N=12#0", "14/14 N=13#0"}));
  // All 14 lines less the header: the records dropped by number are counted as processed.
  EXPECT_EQ(engine.recordsProcessed, 13u);
  EXPECT_TRUE(log.Contains(
      "Excluding record index 11 as it matches value set in SetRecordNumberExclusions"));
  EXPECT_FALSE(log.Contains("Excluding record index 0 "));

  // A callback that returns 0 ends the run with success; the post-command still runs.
  records.clear();
  Start({"N"});
  stopAt = 3;
  ASSERT_EQ(LoadText(base + "SETPOSTSCRIPT(\"touch '" + dir.File("post ran") + "'\");\n"), 1);
  EXPECT_TRUE(engine.Run());
  EXPECT_EQ(records, (std::vector<std::string>{"1/1 N=0#0", "2/2 N=1#0", "3/3 N=2#0"}));
  EXPECT_EQ(engine.recordsRead, 3u);
  EXPECT_TRUE(vtest::FileExists(dir.File("post ran")));
  EXPECT_TRUE(
      log.Contains("Executing Post-Synchronization Command: touch '" + dir.File("post ran") + "'"));
}

TEST_F(ImportRun, Utf16Input) {
  const std::string lines[] = {"A00001 LTO7", "A00002 LTO8"};
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    std::string bytes = bigEndian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
    for (const std::string& line : lines) {
      for (const char c : line + "\n") {
        // For these ASCII characters the second byte is zero, before the character in big-endian
        // and after it in little-endian. The zero is added as a char, since a C string would end
        // at it.
        bytes += bigEndian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
      }
    }
    vtest::WriteFile(dir.File("utf16.txt"), bytes);
    records.clear();
    log.Clear();
    Start({"VOLUME", "MEDIA"});
    // Offsets count converted characters, without the byte order mark: MEDIA is at 7, not at byte
    // 14 or 16.
    ASSERT_EQ(LoadText("SETFILE(\"" + dir.File("utf16.txt") +
                       "\");\nEXTRACT(VOLUME, 0, 6, 0);\nEXTRACT(MEDIA, 7, 4, 0);\n"),
              1);
    ASSERT_TRUE(engine.Run());
    EXPECT_EQ(records, (std::vector<std::string>{"1/1 MEDIA=LTO7#0 VOLUME=A00001#0",
                                                 "2/2 MEDIA=LTO8#0 VOLUME=A00002#0"}));
    EXPECT_TRUE(log.Contains("Input file detected as UNICODE. Records will be converted to ASCII"));
  }
}

TEST_F(ImportRun, CommandsAndInputFailures) {
  vtest::WriteFile(dir.File("in.txt"), "X1\n");
  const std::string input = "SETFILE(\"" + dir.File("in.txt") + "\");\nEXTRACT(V, 0, 2, 0);\n";
  const struct {
    std::string definition;
    int result;
    // A failed pre-command stops the run before any record, while a failed post-command comes
    // after the one record was delivered. On Linux a directory can be opened for reading and fails
    // only at the first read, hence its different message.
    size_t records;
    const char* message;
  } cases[] = {
      {input + "SETPRESCRIPT(\"exit 3\");\n", QELIMPORT_RUN_PRECOMMAND, 0,
       "Command did not return success: 3"},
      {input + "SETPOSTSCRIPT(\"false\");\n", QELIMPORT_RUN_POSTCOMMAND, 1,
       "Command did not return success: 1"},
      {"SETFILE(\"" + dir.File("absent.txt") + "\");\nSETPOSTSCRIPT(\"touch " + dir.File("never") +
           "\");\n",
       QELIMPORT_RUN_INPUT, 0, "Error opening file"},
      {"SETFILE(\"" + dir.path() + "\");\n", QELIMPORT_RUN_INPUT, 0,
       "Read of the input failed (Is a directory)"},
      // The pre-command makes the input that the run then reads.
      {"SETPRESCRIPT(\"printf 'Y1\\nY2\\n' > " + dir.File("made.txt") + "\");\nSETFILE(\"" +
           dir.File("made.txt") + "\");\nEXTRACT(V, 0, 2, 0);\n",
       QELIMPORT_RUN_OK, 2, "Executing Pre-Synchronization Command: printf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    records.clear();
    log.Clear();
    Start({"V"});
    ASSERT_EQ(LoadText(c.definition), 1) << log.Text();
    EXPECT_EQ(engine.Run(), c.result == QELIMPORT_RUN_OK);
    EXPECT_EQ(engine.runResult, c.result);
    EXPECT_EQ(records.size(), c.records);
    EXPECT_TRUE(log.Contains(c.message)) << log.Text();
  }
  // Belongs to the last case, whose pre-command wrote two lines.
  EXPECT_EQ(engine.recordsRead, 2u);
  EXPECT_FALSE(vtest::FileExists(dir.File("never")));

  Start({"V"});
  ASSERT_EQ(LoadText("SETFILE(\"" + dir.File("absent.txt") + "\");\n"), 1);
  EXPECT_FALSE(engine.Run());
  EXPECT_EQ(engine.runResult, QELIMPORT_RUN_INPUT);
  // The system's reason for the failed open is kept next to the general result code.
  EXPECT_EQ(engine.openError, ENOENT);
}

TEST_F(ImportRun, FoundFileNamesAsInputAndInCommands) {
  // A plain name found by SETVAR2FILE is the input path as it stands.
  ASSERT_EQ(mkdir(dir.File("in").c_str(), 0755), 0);
  vtest::WriteFile(dir.File("in/input-20250101.csv"), "P1\n");
  Start({"V"});
  ASSERT_EQ(LoadText("SETVAR2FILE(F, \"" + dir.File("in") +
                     "/input-*.csv\", LASTWRITE, -1);\nSETFILE(\"$F\");\nEXTRACT(V, 0, 2, 0);\n"),
            1)
      << log.Text();
  ASSERT_TRUE(engine.Run()) << log.Text();
  EXPECT_EQ(records, std::vector<std::string>{"1/1 V=P1#0"});

  // Names with blanks and hostile names are one word in the pre- and post-command; the
  // commands run where an injected "touch pwned" would leave its mark.
  for (const char* name : {"in 1.csv", "x'; touch pwned; '.csv", "$(touch pwned).csv"}) {
    SCOPED_TRACE(name);
    // A new directory per name leaves the pattern just one file to find.
    vtest::TempDir place;
    vtest::WriteFile(place.File(name), "H1\n");
    records.clear();
    Start({"V"});
    // The variable stands unquoted in both commands, so the quoting has to come from the engine. A
    // name with a single quote would break out of plain single quotes, and $( ) would still be
    // expanded inside double quotes.
    const std::string definition = "SETVAR2FILE(F, \"" + place.path() +
                                   "/*.csv\", NAME, 1);\nSETFILE(\"" + dir.File("in.txt") +
                                   "\");\nEXTRACT(V, 0, 2, 0);\nSETPRESCRIPT(\"cd " + place.path() +
                                   " && cp $F " + dir.File("in.txt") + "\");\nSETPOSTSCRIPT(\"cd " +
                                   place.path() + " && rm $F\");\n";
    ASSERT_EQ(LoadText(definition), 1) << log.Text();
    ASSERT_TRUE(engine.Run()) << log.Text();
    EXPECT_EQ(records, std::vector<std::string>{"1/1 V=H1#0"});
    // The post-command removed exactly this file, so it received the full name as one word.
    EXPECT_FALSE(vtest::FileExists(place.File(name)));
    EXPECT_FALSE(vtest::FileExists(place.File("pwned")));
  }
  // Looks in the test's own working directory, in case something ran before the cd took effect.
  EXPECT_FALSE(vtest::FileExists("pwned"));
}

TEST_F(ImportRun, RawInputTrace) {
  setenv("KRVOPRINTRAWINPUT", "1", 1);
  vtest::WriteFile(dir.File("in.txt"), "AB\tC\n");
  Start({"V"});
  // The switch is read during setup: it is removed here, before the run, and the trace is still
  // written.
  unsetenv("KRVOPRINTRAWINPUT");
  ASSERT_EQ(LoadText("SETFILE(\"" + dir.File("in.txt") + "\");\nEXTRACT(V, 0, 5, 0);\n"), 1);
  ASSERT_TRUE(engine.Run());
  // The tab is dropped before fields are cut, so three characters remain, as the trace shows with
  // 000003, and the field is padded to its width of 5.
  EXPECT_EQ(records, std::vector<std::string>{"1/1 V=ABC  #0"});
  EXPECT_TRUE(log.Contains("D-")) << log.Text();
  EXPECT_TRUE(log.Contains(" RAWINPUT[000003][ABC]\n")) << log.Text();
}

}  // namespace
