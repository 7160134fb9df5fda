// Script parser: the built-in functions, substitution and the syntax list.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Harness.h"
#include "ImportTestSupport.h"
#include "QelINIParse.h"
#include "QelReport.h"

namespace {

using importtest::CapturedLog;

// An interpreter with S(text) recording the (substituted) texts it is given.
class Builtins : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables may be set where the tests run, so they are removed before Init.
    unsetenv("KRVOVARFILE");
    unsetenv("KRVOREPORTFORMAT");
    QelINIParse_Init(ini, &log.ctl);
    importtest::AddRecorder(ini, seen);
  }

  // Goes through a real script.ini in dir. The tests take 1 for success and 0 for failure.
  int LoadText(const std::string& text) {
    return ini.Load(importtest::ScriptFile(dir, text, "script.ini").c_str());
  }

  // ini is given a pointer into log and is declared after it: members are destroyed in reverse
  // order, so log outlives ini.
  vtest::TempDir dir;
  CapturedLog log;
  QelINIParse ini;
  std::vector<std::string> seen;
};

TEST_F(Builtins, VariablesAndEnvironmentAreSubstituted) {
  setenv("IMPORTTEST_ENV", "from-env", 1);
  ASSERT_EQ(LoadText("SetVar(Base, \"/Data\");\n"
                     "SETVAR2DATE(Day, 2021-09-18, \"%%d/%%m/%%Y\");\n"
                     "S(\"$BASE/in.txt\");\n"
                     "S($BASE);\n"
                     "S(\"$base\");\n"
                     "S(\"%IMPORTTEST_ENV.x $DAY\");\n"
                     "S(\"%IMPORTTEST_UNSET\");\n"
                     "SetVar(Next, \"$BASE/next\");\n"
                     "S(\"$NEXT\");\n"
                     "WriteMsg(\"Hello There\");\n"),
            1)
      << log.Text();
  // Unquoted arguments are turned to upper case: Base defines BASE, and S($BASE) receives /DATA
  // while the quoted form keeps /Data. Variable names match by case, so "$base" stays as written.
  // The dot after IMPORTTEST_ENV ends the name and is dropped, which lets the x follow directly.
  // An unset environment variable leaves a marker in the text and does not fail the load.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"/Data/in.txt", "/DATA", "$base", "from-envx 18/09/2021",
                                      "***BADENV:IMPORTTEST_UNSET***", "/Data/next"}));
  EXPECT_TRUE(log.Contains("Setting Variable(BASE) to Value(/Data)"));
  EXPECT_TRUE(log.Contains("I-") && log.Contains(" Hello There\n"));
}

TEST_F(Builtins, SecretValuesAreNotLogged) {
  ASSERT_EQ(LoadText("SETVAR(DBPWD, \"s3cret-1\");\n"
                     "SETVAR(\"Api_Password\", \"s3cret-2\");\n"
                     "SETVAR(USER, \"alice\");\n"
                     "S(\"$DBPWD $Api_Password\");\n"),
            1);
  // Masking touches the log only; the script function still receives the real values. The
  // variable's name decides, so the value of USER is logged as it is.
  EXPECT_EQ(seen, std::vector<std::string>{"s3cret-1 s3cret-2"});
  EXPECT_FALSE(log.Contains("s3cret")) << log.Text();
  EXPECT_TRUE(log.Contains("Setting Variable(DBPWD) to Value(********)"));
  EXPECT_TRUE(log.Contains("Setting Variable(USER) to Value(alice)"));
  EXPECT_TRUE(QelINIParse_IsSecretName("db_passwd"));
  EXPECT_FALSE(QelINIParse_IsSecretName("PATH"));
}

TEST_F(Builtins, DateErrorsAndConditionalEmbed) {
  EXPECT_EQ(LoadText("SETVAR2DATE(D, \"not a date\", \"%Y\");\n"), 0);
  EXPECT_TRUE(log.Contains("Unable to parse date value"));

  vtest::WriteFile(dir.File("prod.ini"), "S(\"prod loaded\");\n");
  ASSERT_EQ(LoadText("ConditionalEmbed(\"" + dir.File("prod.ini") +
                     "\", \"PROD*\", PRODUCTION);\n"
                     "ConditionalEmbed(\"" +
                     dir.File("prod.ini") + "\", \"PROD*\", test);\n"),
            1);
  // One entry proves that the second ConditionalEmbed skipped the file. Its unquoted test became
  // TEST, which PROD* does not match, and a skip still counts as a successful load.
  EXPECT_EQ(seen, std::vector<std::string>{"prod loaded"});
  EXPECT_TRUE(log.Contains("Filter matches so loading conditional INI file"));
  EXPECT_TRUE(
      log.Contains("Filter(PROD*) does not match value(TEST) so skipping conditional include"));
}

// The times are set after the write, since writing would move the modification time to now. The
// fatal check leaves only this function, not the calling test.
void Touch(const std::string& path, const std::string& content, time_t mtime) {
  vtest::WriteFile(path, content);
  struct timeval times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

std::string Shell(const std::string& command) {
  vtest::RunOptions options;
  options.args = {"-c", command};
  return vtest::RunProgram("/bin/sh", options).out;
}

TEST_F(Builtins, SetVar2FilePicksByOrderAndQuotesForTheShell) {
  Touch(dir.File("a.txt"), "oldest\n", 1000000000);
  // This name holds a space, an apostrophe, a command substitution and a semicolon, so it reaches
  // cat as one argument only if the variable's value is quoted for the shell.
  Touch(dir.File("b c's $(x);.txt"), "newest\n", 1300000000);
  Touch(dir.File("d.txt"), "middle\n", 1200000000);
  Touch(dir.File("e.log"), "other\n", 1400000000);
  const std::string pattern = "\"" + dir.path() + "/*.txt\"";
  ASSERT_EQ(LoadText("SETVAR2FILE(NEW, " + pattern +
                     ", LASTWRITE, -1);\n"
                     "SETVAR2FILE(OLD, " +
                     pattern +
                     ", lastwrite, 1);\n"
                     "SETVAR2FILE(SECOND, " +
                     pattern +
                     ", NAME, 2);\n"
                     "S(\"$NEW\");\nS(\"$OLD\");\nS(\"$SECOND\");\n"),
            1)
      << log.Text();
  // By write time the order is a.txt, d.txt, then the b file, so 1 picks the oldest and -1 the
  // newest. By name the b file is second, hence "newest" twice. e.log has the latest time but does
  // not match the pattern.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(Shell("cat " + seen[0]), "newest\n") << seen[0];
  EXPECT_EQ(Shell("cat " + seen[1]), "oldest\n") << seen[1];
  EXPECT_EQ(Shell("cat " + seen[2]), "newest\n") << seen[2];
  EXPECT_TRUE(log.Contains("SetVar2File returned 3 matches"));
  EXPECT_TRUE(log.Contains("SetVar2File set variable(NEW) to (" + seen[0] + ")"));

  // Three files match, so offsets 1 to 3 and -1 to -3 exist; 4, -4 and 0 lie outside and fail the
  // load.
  const struct {
    std::string statement;
    std::string message;
  } failures[] = {
      {"SETVAR2FILE(X, " + pattern + ", DATE, 1);",
       "Bad file order(DATE): NAME, CREATION, LASTACCESS, LASTWRITE or SIZE"},
      {"SETVAR2FILE(X, \"" + dir.path() + "/*.none\", NAME, 1);",
       "Unable to find file matching: " + dir.path() + "/*.none"},
      {"SETVAR2FILE(X, " + pattern + ", SIZE, 4);", "Unable to find a file at offset: 4"},
      {"SETVAR2FILE(X, " + pattern + ", SIZE, -4);", "Unable to find a file at offset: -4"},
      {"SETVAR2FILE(X, " + pattern + ", SIZE, 0);", "Unable to find a file at offset: 0"},
  };
  for (const auto& f : failures) {
    // Otherwise a message left by an earlier case could satisfy this one.
    log.Clear();
    EXPECT_EQ(LoadText(f.statement + "\n"), 0) << f.statement;
    EXPECT_TRUE(log.Contains(f.message)) << log.Text();
    EXPECT_TRUE(log.Contains("Config File Error: Invalid Argument (Line")) << log.Text();
  }
}

TEST_F(Builtins, SyntaxListReportAndLog) {
  QelReport report;
  QelReport_Init(&report);
  FILE* out = std::tmpfile();
  report.output = out;
  QelINIParse small;
  QelINIParse_Init(small, nullptr);
  // No script is loaded: the functions registered by Init are enough to fill the list, which goes
  // to the report and the log in one call.
  EXPECT_EQ(small.List(&log.ctl, &report), 1);
  report.Term();
  const std::string text = importtest::StreamText(out);
  std::fclose(out);
  EXPECT_NE(text.find("Syntax List"), std::string::npos) << text;
  EXPECT_NE(text.find("SETVAR2FILE"), std::string::npos);
  EXPECT_NE(text.find("Set Variable to a file value"), std::string::npos);
  EXPECT_NE(text.find("Offset of file to be returned (+from top or -from bottom)"),
            std::string::npos);
  EXPECT_NE(text.find("INTEGER"), std::string::npos);
  EXPECT_NE(text.find("2147483647"), std::string::npos);
  const std::string logged = log.Text();
  EXPECT_NE(logged.find("Function(CONDITIONALEMBED)"), std::string::npos);
  EXPECT_NE(logged.find("\t Expected Argumenets(3)"), std::string::npos);
  EXPECT_NE(logged.find("\t\t Verification Type(INTEGER)"), std::string::npos);
  EXPECT_NE(logged.find("\t\t Min Value(-2147483648)"), std::string::npos);
}

}  // namespace
