// Script parser: the built-in functions, substitution and the syntax list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cctype>
#include <cstdio>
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
  // Both variables are cleared before QelINIParse_Init because Init takes KRVOVARFILE from the
  // environment: the secrets test below sets it just for that call and gets a variable out of the
  // file. A value left over in the developer's shell would otherwise add variables to these
  // scripts.
  void SetUp() override {
    unsetenv("KRVOVARFILE");
    unsetenv("KRVOREPORTFORMAT");
    QelINIParse_Init(ini, &log.ctl);
    importtest::AddRecorder(ini, seen);
  }

  // Writes the same script.ini again on each call, so a second load replaces the text but not the
  // state of ini: variables, registered functions and the line count carry on from the load
  // before. The result is 1 for a script that ran to its end and 0 for one stopped by an error.
  int LoadText(const std::string& text) {
    return ini.Load(importtest::ScriptFile(dir, text, "script.ini").c_str());
  }

  vtest::TempDir dir;
  // Declared before ini, so it is destroyed after it; ini holds the address of log.ctl. Clear()
  // swaps the stream inside that record and leaves its address alone, so the interpreter goes on
  // logging to the new file.
  CapturedLog log;
  QelINIParse ini;
  std::vector<std::string> seen;
};

TEST_F(Builtins, VariablesAndEnvironmentAreSubstituted) {
  setenv("IMPORTTEST_ENV", "from-env", 1);
  // A doubled percent sign stands for one, since a single one starts an environment name:
  // "%%d/%%m/%%Y" reaches the function as "%d/%m/%Y" and turns 2021-09-18 into 18/09/2021.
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
  // Upper-casing outside quotes also hits the substituted value, so S($BASE) gives /DATA while
  // "$BASE/in.txt" keeps /Data. Names are matched by case: SetVar(Base, ...) stores BASE, and
  // "$base" is unknown and stays as written. The dot after IMPORTTEST_ENV ends the name and is
  // dropped, which gives from-envx. An unset environment name yields a marker text and does not
  // fail the load.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"/Data/in.txt", "/DATA", "$base", "from-envx 18/09/2021",
                                      "***BADENV:IMPORTTEST_UNSET***", "/Data/next"}));
  EXPECT_TRUE(log.Contains("Setting Variable(BASE) to Value(/Data)"));
  EXPECT_TRUE(log.Contains("I-") && log.Contains(" Hello There\n"));
}

// Lets the leak search below ignore case, which it must because an unquoted argument is logged in
// upper case (pw1 as PW1). The cast to unsigned char is needed since tolower is undefined for
// negative char values.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST_F(Builtins, SecretValuesAreMaskedEverywhere) {
  vtest::WriteFile(dir.File("vars.cfg"), "variable = { svc_token = { value = \"tok-777\"; }; };\n");
  setenv("KRVOVARFILE", dir.File("vars.cfg").c_str(), 1);
  // A second interpreter is needed because the fixture's one was initialised while KRVOVARFILE was
  // unset. The variable is removed again straight after Init, and svc_token is still known to the
  // script.
  QelINIParse script;
  QelINIParse_Init(script, &log.ctl);
  unsetenv("KRVOVARFILE");
  std::vector<std::string> texts;
  importtest::AddRecorder(script, texts);
  QelINIFunction* flag =
      script.AddFunction("B", "Takes a flag", 1, [](QelINIParse&, int, char**) { return 0; });
  // The value pw1 has three characters, so it fits the length limit of 5 and gets as far as the
  // boolean check, whose message quotes the value. That is the message that has to be masked.
  script.AddArgument(flag, 0, "Flag", QELINI_BOOL, 1, 5);
  auto load = [&](const std::string& text) {
    return script.Load(importtest::ScriptFile(dir, text, "secret.ini").c_str());
  };

  // Six of the names set here count as secret and USER does not, so the log must show both
  // behaviours. Db_Pass is written without quotes and is therefore stored and logged as DB_PASS.
  ASSERT_EQ(load("SETVAR(DB_PASSWORD, \"pw1\");\nSETVAR(PW, \"Pw-Two\");\n"
                 "SETVAR(API_KEY, \"key-3\");\nSETVAR(DBPWD, \"s3cret-4\");\n"
                 "SETVAR(DBPASS, \"pa55-5\");\nSETVAR(Db_Pass, \"pa55-6\");\n"
                 "SETVAR(USER, \"alice\");\nS(\"$PW $API_KEY $DBPWD $svc_token\");\n"),
            1)
      << log.Text();
  // Masking applies to output alone: the handler still receives the real values, including the one
  // from the variable file.
  EXPECT_EQ(texts, std::vector<std::string>{"Pw-Two key-3 s3cret-4 tok-777"});
  EXPECT_TRUE(log.Contains("Setting Variable(DB_PASSWORD) to Value(********)"));
  EXPECT_TRUE(log.Contains("Setting Variable(DBPASS) to Value(********)")) << log.Text();
  EXPECT_TRUE(log.Contains("Setting Variable(DB_PASS) to Value(********)")) << log.Text();
  EXPECT_TRUE(log.Contains("Setting Variable(USER) to Value(alice)"));
  // Failing statements log the arguments as substituted (upper case outside quotes).
  EXPECT_EQ(load("B($DB_PASSWORD);\n"), 0);
  EXPECT_TRUE(log.Contains("Invalid argument: value is ******** and must be a boolean value"))
      << log.Text();
  // One argument too many, so the statement fails on its count and the log lists the arguments it
  // got. The secret is the second of them, hence Arg(02).
  EXPECT_EQ(load("B(1, $API_KEY);\n"), 0);
  EXPECT_TRUE(log.Contains(" -----> Arg(02) is (********)")) << log.Text();
  EXPECT_EQ(load("S(\"$svc_token\", x);\n"), 0);
  EXPECT_TRUE(log.Contains(" -----> Arg(01) is (********)")) << log.Text();

  // A report written from a substituted value.
  FILE* out = std::tmpfile();
  {
    // The report is given plain text with no variable name attached, so it can mask only by
    // recognising the values themselves. The inner scope ends the report before its stream is
    // read.
    QelReport report;
    QelReport_Init(&report, &log.ctl);
    report.output = out;
    // The text is 29 characters long, so a width of 60 holds it whole and a value cannot be absent
    // merely because the column cut it off.
    report.AddColumn(60, "Value", 0);
    report.PrintHeading(nullptr, "Values", "Of %s", texts[0].c_str());
    report.Print("%s", texts[0].c_str());
    report.Term();
  }
  const std::string written = Lower(importtest::StreamText(out));
  std::fclose(out);
  EXPECT_NE(written.find("********"), std::string::npos) << written;

  const std::string logged = Lower(log.Text());
  // Searches the whole log of all four loads and the whole report, so a new message that prints a
  // raw argument fails here even if no check above names it.
  for (const char* secret : {"pw1", "pw-two", "key-3", "s3cret-4", "tok-777", "pa55-5", "pa55-6"}) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret << "\n" << logged;
    EXPECT_EQ(written.find(secret), std::string::npos) << secret << "\n" << written;
  }
  // The name test ignores case and also accepts a secret word inside a longer name, as in
  // oauth_token or SECRET1. The names in the second loop guard against a pattern so wide that it
  // would mask ordinary settings.
  for (const char* name : {"db_passwd", "PW", "Api_Key", "DBPWD", "SECRET1", "oauth_token",
                           "DBPASS", "DB_PASS", "pass"})
    EXPECT_TRUE(QelINIParse_IsSecretName(name)) << name;
  for (const char* name : {"PATH", "USER", "BASE"}) EXPECT_FALSE(QelINIParse_IsSecretName(name));
}

TEST_F(Builtins, DateErrorsAndConditionalEmbed) {
  EXPECT_EQ(LoadText("SETVAR2DATE(D, \"not a date\", \"%Y\");\n"), 0);
  EXPECT_TRUE(log.Contains("Unable to parse date value"));

  vtest::WriteFile(dir.File("prod.ini"), "S(\"prod loaded\");\n");
  // The third argument is compared with the filter after upper-casing: PRODUCTION matches PROD*,
  // while test becomes TEST and does not. A filter that does not match is no error, so the script
  // still loads with 1 and the embedded file runs once.
  ASSERT_EQ(LoadText("ConditionalEmbed(\"" + dir.File("prod.ini") +
                     "\", \"PROD*\", PRODUCTION);\n"
                     "ConditionalEmbed(\"" +
                     dir.File("prod.ini") + "\", \"PROD*\", test);\n"),
            1);
  EXPECT_EQ(seen, std::vector<std::string>{"prod loaded"});
  EXPECT_TRUE(log.Contains("Filter matches so loading conditional INI file"));
  EXPECT_TRUE(
      log.Contains("Filter(PROD*) does not match value(TEST) so skipping conditional include"));
}

// The times are set after the content, because writing the file would move its modification time
// to now. A failed assertion here leaves just this helper, and the calling test goes on.
void Touch(const std::string& path, const std::string& content, time_t mtime) {
  vtest::WriteFile(path, content);
  struct timeval times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// Hands the command to the shell as a single argument, so splitting and quoting are done by sh
// itself. That makes it a real test of how a file name was quoted.
std::string Shell(const std::string& command) {
  vtest::RunOptions options;
  options.args = {"-c", command};
  return vtest::RunProgram("/bin/sh", options).out;
}

TEST_F(Builtins, SetVar2FilePicksByOrderAndQuotesForTheShell) {
  Touch(dir.File("a.txt"), "oldest\n", 1000000000);
  Touch(dir.File("b c's $(x);.txt"), "newest\n", 1300000000);
  Touch(dir.File("d.txt"), "middle\n", 1200000000);
  // The newest file of all, but outside the *.txt pattern. If it were counted, offset -1 would
  // return it and the log would report 4 matches and not 3.
  Touch(dir.File("e.log"), "other\n", 1400000000);
  const std::string pattern = "\"" + dir.path() + "/*.txt\"";
  // Positive offsets count from the top of the ascending order and negative ones from the bottom.
  // By LASTWRITE the order is a, d, b, so -1 gives b and 1 gives a; by NAME it is a, b, d, so 2
  // gives b again.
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
  ASSERT_EQ(seen.size(), 3u);
  // The value is checked through cat and not as a string: the name holds blanks, a quote, a dollar
  // sign and a semicolon, and the file's content comes back only if the shell sees it as one word.
  EXPECT_EQ(Shell("cat " + seen[0]), "newest\n") << seen[0];
  EXPECT_EQ(Shell("cat " + seen[1]), "oldest\n") << seen[1];
  EXPECT_EQ(Shell("cat " + seen[2]), "newest\n") << seen[2];
  EXPECT_TRUE(log.Contains("SetVar2File returned 3 matches"));
  EXPECT_TRUE(log.Contains("SetVar2File set variable(NEW) to (" + seen[0] + ")"));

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
  // With three matches the valid offsets are 1 to 3 and -1 to -3, so 4 and -4 fall outside, and 0
  // is no position from either end.
  for (const auto& f : failures) {
    // All these failures share the "Invalid Argument" line, so text left from the case before
    // would satisfy the check. The line number is not compared because the count keeps growing
    // over the loads.
    log.Clear();
    EXPECT_EQ(LoadText(f.statement + "\n"), 0) << f.statement;
    EXPECT_TRUE(log.Contains(f.message)) << log.Text();
    EXPECT_TRUE(log.Contains("Config File Error: Invalid Argument (Line")) << log.Text();
  }
}

TEST_F(Builtins, SetVar2FileNamesEmbedAndUnsafeNamesArePassedOver) {
  ASSERT_EQ(mkdir(dir.File("inc").c_str(), 0755), 0);
  Touch(dir.File("inc/part-1.ini"), "S(\"part one\");\n", 1000000000);
  // This file is the newest, so offset -1 would select it if it were not passed over. Its name
  // holds a line feed.
  Touch(dir.File("inc/part-2\n.ini"), "S(\"never\");\n", 1300000000);
  ASSERT_EQ(LoadText("SETVAR2FILE(F, \"" + dir.File("inc") +
                     "/part-*.ini\", LASTWRITE, -1);\nEMBED(\"$F\");\nS(\"$F\");\n"),
            1)
      << log.Text();
  // A plain name stays a path: the embedded file ran, the variable holds its name unchanged.
  EXPECT_EQ(seen, (std::vector<std::string>{"part one", dir.File("inc") + "//part-1.ini"}));
  // The control character is shown as its two hex digits, so part-2, a line feed and .ini are
  // logged as part-20A.ini. The double slash comes from joining the folder and the name, and the
  // value of $F has it too.
  EXPECT_TRUE(log.Contains("Passing over file whose name holds a control character: " +
                           dir.File("inc") + "//part-20A.ini"))
      << log.Text();
  // A file passed over is left out before offsets are applied, so it neither counts as a match nor
  // shifts the positions of the others.
  EXPECT_TRUE(log.Contains("SetVar2File returned 1 matches"));
}

TEST_F(Builtins, SyntaxListReportAndLog) {
  QelReport report;
  QelReport_Init(&report, nullptr);
  FILE* out = std::tmpfile();
  report.output = out;
  QelINIParse small;
  // Neither this interpreter nor the report has a control record, so what reaches the log can come
  // only from the record handed to List, which writes the listing to both targets.
  QelINIParse_Init(small, nullptr);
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
  // Together with the minimum checked in the log this is the full int range, so a negative offset
  // such as -1 passes the argument check.
  EXPECT_NE(text.find("2147483647"), std::string::npos);
  const std::string logged = log.Text();
  EXPECT_NE(logged.find("Function(CONDITIONALEMBED)"), std::string::npos);
  EXPECT_NE(logged.find("\t Expected Argumenets(3)"), std::string::npos);
  EXPECT_NE(logged.find("\t\t Verification Type(INTEGER)"), std::string::npos);
  EXPECT_NE(logged.find("\t\t Min Value(-2147483648)"), std::string::npos);
}

}  // namespace
