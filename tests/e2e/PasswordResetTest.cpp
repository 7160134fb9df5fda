// KRVO10PasswordReset against the stand-in: own and other users' passwords, refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Standin.h"

using namespace vtest;

namespace {

// The arguments go to the program as given, so each call brings its own -S logon. The three
// variables are removed from the child's environment so that settings of the shell running the
// tests can't influence the outcome.
RunResult Reset(const std::vector<std::string>& args) {
  RunOptions o;
  o.args = args;
  o.unsetEnv = {"KRVOSERVERPROXY", "KRVOSTDERRDIR", "KRVOSLACKURL"};
  return RunProgram("KRVO10PasswordReset", o);
}

}  // namespace

TEST(KRVO10PasswordReset, ResetsOwnAndOtherPasswords) {
  Standin standin;
  ASSERT_TRUE(standin.Start("standin-basic.cfg"));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    // Looked for anywhere in standard error, so it can be just the fixed start of a line, as with
    // "Password reset Failed: ".
    const char* message;
  } cases[] = {
      {"administrator resets another user",
       {"-S", standin.Logon("admin", "root-pw"), "-u", "batch", "-p", "fresh-1"},
       0,
       "Password reset OK"},
      {"own password with the previous one",
       {"-S", standin.Logon("batch", "fresh-1"), "-u", "batch", "-p", "fresh-2", "-o", "fresh-1"},
       0,
       "Password reset OK"},
      {"own password, wrong previous",
       {"-S", standin.Logon("batch", "fresh-2"), "-u", "batch", "-p", "x", "-o", "wrong"},
       1,
       "Password reset Failed: "},
      {"own password without previous",
       {"-S", standin.Logon("batch", "fresh-2"), "-u", "batch", "-p", "x"},
       1,
       "You must specify a Previous Password argument when you are connecting as the same user you "
       "are resetting"},
      {"another user without the right",
       {"-S", standin.Logon("batch", "fresh-2"), "-u", "admin", "-p", "x"},
       1,
       "Password reset Failed: "},
      {"refused logon",
       {"-S", standin.Logon("batch", "fresh-1"), "-u", "admin", "-p", "x"},
       1,
       "Program ended with (RC=1)"},
      {"missing new password",
       {"-S", standin.Logon("batch", "fresh-2"), "-u", "batch"},
       1,
       "Program ended with (RC=1)"},
  };
  for (const Case& c : cases) {
    RunResult r = Reset(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.Describe();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    // The new and previous passwords are never shown.
    EXPECT_EQ(r.err.find("fresh-"), std::string::npos) << c.name;
  }
  // After the request the run ends without the closing lines.
  RunResult ok = Reset({"-S", standin.Logon("admin", "root-pw"), "-u", "batch", "-p", "fresh-3"});
  EXPECT_EQ(ok.exitCode, 0) << ok.Describe();
  EXPECT_EQ(ok.err.find("Program Complete"), std::string::npos);
  EXPECT_EQ(ok.err.find("CRC values"), std::string::npos);
  // The placeholder shows that the values are masked where they would be printed, so the missing
  // "fresh-" above is not merely a sign that nothing was logged.
  EXPECT_NE(ok.err.find("<VALUE HIDDEN>"), std::string::npos);
  // The new password is the one the server now accepts.
  RunResult again = Reset(
      {"-S", standin.Logon("batch", "fresh-3"), "-u", "batch", "-p", "fresh-4", "-o", "fresh-3"});
  // Exit code 0 here needs fresh-3 to be right twice, as the logon password and as the previous
  // one.
  EXPECT_EQ(again.exitCode, 0) << again.Describe();
}

// A user identifier or new password longer than its field of the request is refused before
// connecting: cut, it would reset another user's password or set one nobody can log on with.
TEST(KRVO10PasswordReset, RefusesValuesLongerThanTheirFields) {
  TempDir fixtures;
  const std::string fixture = fixtures.File("users.cfg");
  std::string text = ReadFile(FixturePath("standin-basic.cfg"));
  // Replaces the 9 characters of "users = (" with the same text plus one more user, whose trailing
  // comma joins it to the list that follows. The fixture must contain exactly that spelling: if
  // find returns npos, replace throws. The new name has exactly 16 characters, so
  // operator-account2, cut to 16, would name this existing user.
  text.replace(text.find("users = ("), 9,
               "users = (\n  { id = \"operator-account\"; password = \"op-pw\"; },");
  WriteFile(fixture, text);
  Standin standin;
  ASSERT_TRUE(standin.Start(fixture));
  const std::string admin = standin.Logon("admin", "root-pw");
  // The longest password accepted; one more q makes the refused 257. Using a single letter lets
  // the search for "qqqq" below catch even a shortened copy of it in the log.
  const std::string longest(256, 'q');
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {"user of 17 characters",
       {"-S", admin, "-u", "operator-account2", "-p", "taken"},
       1,
       "Argument -u is longer than 16 characters"},
      {"password of 257 characters",
       {"-S", admin, "-u", "batch", "-p", longest + "q"},
       1,
       "Argument -p is longer than 256 characters"},
      {"password of 256 characters",
       {"-S", admin, "-u", "batch", "-p", longest},
       0,
       "Password reset OK"},
  };
  for (const Case& c : cases) {
    RunResult r = Reset(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.Describe();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_EQ(r.err.find("qqqq"), std::string::npos) << c.name;
  }
  // Both users log on with the passwords they had or were given, whole.
  RunResult own = Reset({"-S", standin.Logon("operator-account", "op-pw"), "-u", "operator-account",
                         "-p", "op-2", "-o", "op-pw"});
  // Had the 17-character name been cut, this user's password would now be "taken" and the logon
  // with op-pw would fail.
  EXPECT_EQ(own.exitCode, 0) << own.Describe();
  own = Reset({"-S", standin.Logon("batch", longest), "-u", "batch", "-p", "b-2", "-o", longest});
  // Passes only if all 256 characters were stored, since the full value serves as both logon and
  // previous password.
  EXPECT_EQ(own.exitCode, 0) << own.Describe();
}
