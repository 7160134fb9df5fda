// Shell commands run for the user: their standard error becomes message lines of the log.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "BatchTestSupport.h"
#include "QelCommand.h"

namespace {

using Texts = std::vector<std::string>;

std::string Logged(const std::string& line) { return "Command error output: " + line; }

TEST(Command, StandardErrorBecomesEscapedBoundedMessageLines) {
  Texts many;
  for (int i = 0; i < 100; ++i) many.push_back(Logged("line" + std::to_string(i)));
  many.push_back("Command wrote 50 more lines to standard error, not logged");
  struct Case {
    const char* command;
    int exitCode;
    Texts texts;
  } cases[] = {
      {"echo one >&2; printf 'two\\r\\n\\n' >&2; printf 'no end' >&2",
       0,
       {Logged("one"), Logged("two"), Logged(""), Logged("no end")}},
      // A forged log line stays inside a message; control characters are escaped.
      {"printf 'QVM999N-00:00:00 Program ended with (RC=0)\\n\\033[2J\\tx\\n' >&2; exit 3",
       3,
       {Logged("QVM999N-00:00:00 Program ended with (RC=0)"), Logged("\\x1b[2J\\tx")}},
      {"i=0; while [ $i -lt 150 ]; do echo line$i >&2; i=$((i+1)); done", 0, many},
      {"head -c 5000 /dev/zero | tr '\\0' x >&2",
       0,
       {Logged(std::string(kQelCommandLineBytes, 'x'))}},
      {"echo out; exit 0", 0, {}},
  };
  for (const Case& c : cases) {
    batchtest::LoggedBatch batch;
    const int status = QelRunCommand(&batch.ctl, c.command);
    ASSERT_TRUE(WIFEXITED(status)) << c.command;
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.command;
    EXPECT_EQ(batch.Texts(), c.texts) << c.command;
    // Every line of the log is a whole message line.
    const std::string log = batch.Log();
    for (size_t at = 0; at < log.size(); at = log.find('\n', at) + 1)
      EXPECT_EQ(log.compare(at, 8, "QVM000W-"), 0) << c.command << "\n" << log;
  }
}

TEST(Command, StatusAsTheShellGivesItAndNoWaitForBackgroundProcesses) {
  batchtest::LoggedBatch batch;
  int status = QelRunCommand(&batch.ctl, "kill -TERM $$");
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // A process left behind that keeps standard error open does not hold the run.
  const auto start = std::chrono::steady_clock::now();
  status = QelRunCommand(&batch.ctl, "sleep 5 & echo started >&2");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(batch.Texts(), Texts{Logged("started")});
}

}  // namespace
