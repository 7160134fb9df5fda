// KRVO10PasswordReset against the stand-in: own and other users' passwords, refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Harness.h"

using namespace vtest;

namespace {

struct Standin {
  TempDir dir;
  ServerProcess server;
  std::string dump;

  bool Start() {
    dump = dir.File("state.cfg");
    RunOptions o;
    o.args = {"--fixture", FixturePath("standin-basic.cfg"), "--port", "0", "--dump", dump, "--quiet"};
    return server.Start(BinPath("vellamorn-standin"), o);
  }
  std::string Logon(const std::string& user, const std::string& password) const {
    return user + ":-" + password + "@127.0.0.1:" + std::to_string(server.port());
  }
};

RunResult Reset(const std::vector<std::string>& args) {
  RunOptions o;
  o.args = args;
  o.unsetEnv = {"KRVOSERVERPROXY", "KRVOSTDERRDIR", "KRVOSLACKURL"};
  return RunProgram("KRVO10PasswordReset", o);
}

}  // namespace

TEST(KRVO10PasswordReset, ResetsOwnAndOtherPasswords) {
  Standin standin;
  ASSERT_TRUE(standin.Start());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {"administrator resets another user", {"-S", standin.Logon("admin", "root-pw"), "-u", "batch", "-p", "fresh-1"}, 0, "Password reset OK"},
      {"own password with the previous one", {"-S", standin.Logon("batch", "fresh-1"), "-u", "batch", "-p", "fresh-2", "-o", "fresh-1"}, 0, "Password reset OK"},
      {"own password, wrong previous", {"-S", standin.Logon("batch", "fresh-2"), "-u", "batch", "-p", "x", "-o", "wrong"}, 1, "Password reset Failed: "},
      {"own password without previous", {"-S", standin.Logon("batch", "fresh-2"), "-u", "batch", "-p", "x"}, 1, "You must specify a Previous Password argument when you are connecting as the same user you are resetting"},
      {"another user without the right", {"-S", standin.Logon("batch", "fresh-2"), "-u", "admin", "-p", "x"}, 1, "Password reset Failed: "},
      {"refused logon", {"-S", standin.Logon("batch", "fresh-1"), "-u", "admin", "-p", "x"}, 1, "Program ended with (RC=1)"},
      {"missing new password", {"-S", standin.Logon("batch", "fresh-2"), "-u", "batch"}, 1, "Program ended with (RC=1)"},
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
  EXPECT_NE(ok.err.find("<VALUE HIDDEN>"), std::string::npos);
  // The new password is the one the server now accepts.
  RunResult again = Reset({"-S", standin.Logon("batch", "fresh-3"), "-u", "batch", "-p", "fresh-4", "-o", "fresh-3"});
  EXPECT_EQ(again.exitCode, 0) << again.Describe();
}
