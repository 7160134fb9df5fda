// The end-of-run notice goes out from every end of a run, also from the programs and endings
// that write no closing lines.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "Harness.h"
#include "HttpListener.h"
#include "ToolStandin.h"

using namespace vtest;

TEST(EndNotice, EndsWithoutClosingLinesStillSendTheNotice) {
  ToolStandin standin(FixturePath("dsn-basic.cfg"));
  std::string busy;
  // Enough input that KRVO10Resolve is still at work when the signal comes, which is once its
  // output has passed 1000 bytes.
  for (int n = 0; n < 200000; ++n) busy += "line " + std::to_string(n) + "\n";
  struct Case {
    const char* program;
    const char* ending;
    std::vector<std::string> args;
    // A reference, so the large text is not copied; the temporaries made from the empty literals
    // live as long as the array.
    const std::string& input;
    int signal;
  } cases[] = {
      {"KRVO10CRC", "no run found (End)", {}, "", 0},
      {"KRVO10DSN",
       "unknown volume (Quit)",
       {"-S", standin.Logon(), "-C", "C001", "-M", "LTO5", "-V", "NOSUCH", "-l"},
       "",
       0},
      {"KRVO10Resolve", "Ctrl-C", {}, busy, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + ", " + c.ending);
    HttpListener listener;
    RunOptions o;
    o.args = c.args;
    o.stdinData = c.input;
    o.env = {{"KRVOSLACKURL", listener.Url()}, {"KRVOSLACKONERROR", "1"}};
    // Keeps these settings of the calling environment out of the run, so that they cannot change
    // its outcome.
    o.unsetEnv = {"KRVOSTDERRDIR", "KRVOVARFILE", "KRVOSERVERPROXY", "KRVOLOGSEAL"};
    o.signal = c.signal;
    o.signalWhen = [](const RunResult& r) { return r.out.size() > 1000; };
    const RunResult r = RunProgram(c.program, o);
    // This holds for the Ctrl-C case too: the program has to catch the signal and end by itself,
    // as a process killed by SIGINT could not send the notice.
    EXPECT_EQ(r.exitCode, 1) << r.Describe() << "\n" << r.err.substr(0, 3000);
    EXPECT_TRUE(Has(r.err, "Sending program end message via Slack")) << r.err.substr(0, 3000);
    EXPECT_FALSE(Has(r.err, "Program ended with")) << r.err.substr(0, 3000);
    const std::string body = listener.Body();
    EXPECT_TRUE(Has(body, std::string("Vellamorn *") + c.program + "*")) << body;
    EXPECT_TRUE(Has(body, "\"text\":\t\"Ended with RC=*1*\"")) << body;
  }
}
