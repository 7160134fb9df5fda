/*
 * Checks the harness with small shell scripts in place of real programs: output and input
 * handling, time limits, death by signal, server start and stop, and temporary directories. Each
 * script is chosen so that one outcome can be told from the others.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "Harness.h"

using namespace vtest;
using namespace std::chrono_literals;

TEST(Harness, CapturesOutputExitCodeAndInput) {
  RunOptions o;
  o.args = {"-c", "cat; echo err >&2; echo \"$VELLA_X\"; exit 3"};
  o.env = {{"VELLA_X", "value"}};
  o.stdinData = std::string(200000, 'a');  // larger than a pipe buffer
  RunResult r = RunProgram("/bin/sh", o);
  EXPECT_EQ(r.exitCode, 3) << r.Describe();
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.out, std::string(200000, 'a') + "value\n");
  EXPECT_EQ(r.err, "err\n");
}

TEST(Harness, HangingChildIsKilledAtItsTimeLimit) {
  RunOptions o;
  // Both sleeps inherit the output pipes, so the 5-second bound below also catches a harness that
  // goes on waiting for the background one.
  o.args = {"-c", "sleep 30 & sleep 30"};
  o.timeout = 300ms;
  auto start = std::chrono::steady_clock::now();
  RunResult r = RunProgram("/bin/sh", o);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(Harness, CrashedChildIsReportedWithItsSignal) {
  RunOptions o;
  // $$ is the shell's own pid, so the direct child dies by the signal.
  o.args = {"-c", "kill -SEGV $$"};
  RunResult r = RunProgram("/bin/sh", o);
  EXPECT_EQ(r.signal, SIGSEGV);
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_FALSE(r.timedOut);
}

TEST(Harness, ServerProcessReadsPortAndStops) {
  ServerProcess server;
  RunOptions o;
  // exec makes sleep take over the shell's pid, so the stop signal reaches it directly.
  o.args = {"-c", "echo 4242; echo started >&2; exec sleep 30"};
  ASSERT_TRUE(server.Start("/bin/sh", o));
  EXPECT_EQ(server.port(), 4242);
  int status = server.Stop();
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(server.process().Running());
}

TEST(Harness, TempDirIsRemoved) {
  std::string path;
  {
    TempDir dir;
    path = dir.path();
    WriteFile(dir.File("a.txt"), "x");
    EXPECT_EQ(ReadFile(dir.File("a.txt")), "x");
  }
  EXPECT_FALSE(FileExists(path));
  EXPECT_GT(FreePort(), 0);
}
