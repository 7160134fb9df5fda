// The password asked for at run time ("-S user:+@host"): the prompt goes to the terminal and
// never into the message log; without a terminal the password is read from standard input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolStandin.h"

using vtest::Has;

namespace {

// Runs KRVO10UploadFile with the password asked for: in a session of its own without a
// terminal (setsid), or on a terminal of its own (script) with its log sent to a file. The
// password "secret" is typed, or given on standard input.
vtest::RunResult UploadAskingForThePassword(ToolStandin& standin, bool terminal, std::string& log) {
  vtest::WriteFile(standin.File("in.txt"), "some text\n");
  const std::string logon = "batch:+@127.0.0.1:" + std::to_string(standin.port());
  const std::string program = vtest::BinPath("KRVO10UploadFile");
  vtest::RunOptions o;
  o.cwd = standin.dir();
  o.env = {{"TMPDIR", standin.dir()}};
  o.stdinData = "secret\n";
  o.timeout = std::chrono::milliseconds(20000);
  vtest::RunAs as;
  as.logon = false;
  vtest::RunResult r;
  if (terminal) {
    o.args = {"-qec", program + " -S " + logon + " -C C001 -f in.txt 2> log.txt", "/dev/null"};
    r = standin.vtest::Standin::Run("/usr/bin/script", o, as);
    log = vtest::ReadFile(standin.File("log.txt"));
  } else {
    o.args = {"-w", program, "-S", logon, "-C", "C001", "-f", "in.txt"};
    r = standin.vtest::Standin::Run("/usr/bin/setsid", o, as);
    log = r.err;
  }
  return r;
}

}  // namespace

TEST(PasswordPrompt, PromptGoesToTheTerminalNeverIntoTheLog) {
  struct Case {
    const char* name;
    bool terminal;
  } cases[] = {{"no terminal", false}, {"terminal", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolStandin standin(vtest::FixturePath("upload-basic.cfg"));
    std::string log;
    const vtest::RunResult r = UploadAskingForThePassword(standin, c.terminal, log);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.Describe() << log;
    EXPECT_TRUE(Has(log, "Program ended with (RC=0)")) << log;
    EXPECT_FALSE(Has(log, "Password: ")) << log;
    // On a terminal the prompt is shown there; without one nothing asks.
    EXPECT_EQ(Has(r.out, "Password: "), c.terminal) << r.out;
    EXPECT_FALSE(Has(log, "secret")) << log;
    vtest::RunOptions check;
    check.stdinData = log;
    check.unsetEnv = {"KRVOLOGSEAL"};
    const vtest::RunResult crc = vtest::RunProgram("KRVO10CRC", check);
    EXPECT_EQ(crc.exitCode, 0) << crc.err;
  }
}
