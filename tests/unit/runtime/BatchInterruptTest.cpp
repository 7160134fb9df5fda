/*
 * Checks that a batch run hit by SIGINT finishes the log line in hand, adds an interrupt line and
 * exits with 1, and that an ordinary run also calls its end callback. The runs take place in
 * death-test children because the signal ends the process; the log and mark files carry the
 * evidence back to the parent. The signal arrives between two Print calls, inside the stream's own
 * write, or in a loop that makes no Print call at all.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>

#include "BatchTestSupport.h"
#include "QelBatchFrame.h"

namespace {

// A message stream whose first write raises SIGINT, so the signal arrives inside Print.
ssize_t RaisingWrite(void* cookie, const char* data, size_t size) {
  // The flag limits the signal to the first write, so later output passes through this stream
  // without raising another.
  static bool raised = false;
  FILE* target = static_cast<FILE*>(cookie);
  size_t half = size / 2;
  std::fwrite(data, 1, half, target);
  if (!raised) {
    raised = true;
    raise(SIGINT);
  }
  std::fwrite(data + half, 1, size - half, target);
  std::fflush(target);
  // Reporting the full size tells stdio that everything was taken; a smaller count would count as
  // a write error.
  return static_cast<ssize_t>(size);
}

void RunInterrupted(const std::string& logPath, const std::string& markPath, bool insidePrint) {
  FILE* target = std::fopen(logPath.c_str(), "w");
  vtest::CommandLine args({});
  QelBatchFrame frame(args.argc(), args.argv.data(), "KRVO10Test", "interrupt");
  QelBatchControl& ctl = frame.batch;
  frame.AtEnd([markPath] { vtest::WriteFile(markPath, "called"); });
  if (insidePrint) {
    cookie_io_functions_t io = {nullptr, RaisingWrite, nullptr, nullptr};
    FILE* raising = fopencookie(target, "w", io);
    // Without a buffer the text reaches RaisingWrite while Print is still running, which puts the
    // signal in the middle of the line.
    setvbuf(raising, nullptr, _IONBF, 0);
    ctl.messageStream = raising;
  } else {
    ctl.messageStream = target;
  }
  ctl.Print(QEL_NOTICE, 3, "a line that must stay whole");
  if (!insidePrint) raise(SIGINT);
  ctl.Print(QEL_NOTICE, 4, "never written");
  // Code 5 means that the interrupt did not end the run, and the parent, which expects 1, then
  // fails the test.
  std::_Exit(5);
}

TEST(BatchInterrupt, LogsCallsBackAndEndsWithOne) {
  for (bool insidePrint : {false, true}) {
    vtest::TempDir dir;
    std::string logPath = dir.File("log");
    std::string markPath = dir.File("mark");
    EXPECT_EXIT(RunInterrupted(logPath, markPath, insidePrint), ::testing::ExitedWithCode(1), "");
    std::vector<std::string> texts = batchtest::LoggedBatch::TextsOf(vtest::ReadFile(logPath));
    EXPECT_EQ(texts, (std::vector<std::string>{"a line that must stay whole",
                                               "Control-C Entered Program Terminating"}))
        << "inside Print: " << insidePrint;
    // The interrupt line must begin right after the first newline, as the second line of the log.
    EXPECT_EQ(vtest::ReadFile(logPath).find("QVM001I-"), vtest::ReadFile(logPath).find('\n') + 1);
    EXPECT_EQ(vtest::ReadFile(markPath), "called");
  }
}

// A run that reaches no safe point (busy in a computation, blocked in a read) is still ended
// soon after Ctrl-C, with the interrupt line in its log.
void RunStuck(const std::string& logPath) {
  FILE* target = std::fopen(logPath.c_str(), "w");
  // No buffer, so "started" is in the file even if the process ends without flushing stdio.
  setvbuf(target, nullptr, _IONBF, 0);
  QelBatchControl ctl;
  std::strcpy(ctl.messagePrefix, "QVM");
  ctl.messageStream = target;
  ctl.Print(QEL_NOTICE, 3, "started");
  raise(SIGINT);
  // The loop gives up after about ten seconds and falls through to code 5, so the grace must be
  // shorter than that.
  const time_t start = time(nullptr);
  while (time(nullptr) - start < 10) {
  }
  std::_Exit(5);
}

TEST(BatchInterrupt, RunWithoutSafePointEndsAfterTheGrace) {
  vtest::TempDir dir;
  std::string logPath = dir.File("log");
  EXPECT_EXIT(RunStuck(logPath), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(batchtest::LoggedBatch::TextsOf(vtest::ReadFile(logPath)),
            (std::vector<std::string>{"started", "Control-C Entered Program Terminating"}));
}

}  // namespace
