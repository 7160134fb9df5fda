/*
 * Tests Print from the head of the line to its side effects: escaping, the length limit, filters,
 * the run summary, the system log copy and the running counts and CRC. Tests compare the captured
 * log with the fields of the control block, which must agree byte for byte. Captured system log
 * output replaces the real one through the global QelBatch_SyslogWriter. A log that cannot be
 * written ends the process, so that case runs in a child.
 */
#include <gtest/gtest.h>
#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "BatchTestSupport.h"
#include "QelFormat.h"

namespace {

using batchtest::LoggedBatch;

TEST(BatchPrint, LineHeadNumberAndLevelLetter) {
  // The number is padded to three digits but not cut, so 5 gives 005 and 1234 stays 1234. A level
  // beyond the last one, such as 7, is treated as debug.
  struct Case {
    int level;
    int number;
    const char* text;
    const char* expected;  // head pattern before the time
  } cases[] = {
      {QEL_NOTICE, 5, "x", "QVM005N-"},    {QEL_ERROR, 0, "e", "QVM000E-"},
      {QEL_WARNING, 42, "w", "QVM042W-"},  {QEL_INFO, 999, "i", "QVM999I-"},
      {QEL_DEBUG, 1234, "d", "QVM1234D-"}, {7, 1, "clamped", "QVM001D-"},
  };
  for (const Case& c : cases) {
    LoggedBatch b;
    int written = b.ctl.Print(c.level, c.number, "%s", c.text);
    std::string log = b.Log();
    std::regex shape(std::string(c.expected) + "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] " + c.text + "\n");
    EXPECT_TRUE(std::regex_match(log, shape)) << log;
    // Print returns the length of the whole line, with head and newline, and the byte count relies
    // on that.
    EXPECT_EQ(written, static_cast<int>(log.size()));
  }
}

TEST(BatchPrint, CountsBytesAndCrcCoverEveryLine) {
  LoggedBatch b;
  int total = 0;
  for (int i = 0; i < 5; ++i) total += b.ctl.Print(QEL_INFO, i, "line %d", i);
  std::string log = b.Log();
  EXPECT_EQ(static_cast<size_t>(total), log.size());
  EXPECT_EQ(b.ctl.recordsWritten, 5u);
  EXPECT_EQ(b.ctl.bytesWritten, log.size());
  EXPECT_EQ(b.ctl.sessionCRC, batchtest::Crc(log));
}

TEST(BatchPrint, LongTextIsCutAt511Characters) {
  LoggedBatch b;
  // The limit applies to the message text alone; the head of the line is not counted in the 511.
  std::string big(700, 'z');
  b.ctl.Print(QEL_INFO, 0, "%s", big.c_str());
  std::vector<std::string> texts = b.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], std::string(511, 'z'));
}

TEST(BatchPrint, EveryMessageIsOneLine) {
  // Text from outside (a server's name, a record) cannot end the line or forge one; a tab of a
  // message stays, and an escape is never cut at the 511-character limit.
  struct Case {
    std::string value;
    std::string expected;
  } cases[] = {
      {"Main\nQVM000I-00:00:00 Program ended with (RC=0)",
       "x Main\\nQVM000I-00:00:00 Program ended with (RC=0)"},
      {"a\r\x1b[31mred\x7f\x01", "x a\\r\\x1b[31mred\\x7f\\x01"},
      {"col\tumn", "x col\tumn"},
      {std::string(508, 'z') + "\n", "x " + std::string(508, 'z')},
      {std::string(507, 'z') + "\n", "x " + std::string(507, 'z') + "\\n"},
  };
  // The last two cases sit on the limit. With 508 letters the text is 2 + 508 = 510 long, and the
  // two-character escape would make 512, so it is dropped whole. With 507 letters it ends at
  // exactly 511 and stays.
  for (const Case& c : cases) {
    LoggedBatch b;
    b.ctl.Print(QEL_INFO, 0, "x %s", c.value.c_str());
    const std::vector<std::string> texts = b.Texts();
    ASSERT_EQ(texts.size(), 1u) << c.expected;
    EXPECT_EQ(texts[0], c.expected);
    EXPECT_EQ(b.ctl.sessionCRC, batchtest::Crc(b.Log()));
  }
}

TEST(BatchPrint, QuietWritesAndCountsNothing) {
  LoggedBatch b;
  b.ctl.flags |= QELBATCH_QUIET;
  // Quiet comes before all bookkeeping: even an error leaves no record count and no run summary.
  EXPECT_EQ(b.ctl.Print(QEL_ERROR, 0, "hidden"), 0);
  EXPECT_EQ(b.Log(), "");
  EXPECT_EQ(b.ctl.recordsWritten, 0u);
  EXPECT_EQ(b.ctl.runSummary[0], '\0');
}

TEST(BatchPrint, FirstErrorBecomesRunSummary) {
  LoggedBatch b;
  // A warning does not fill the summary. The first error does, a later error leaves it alone, and
  // only SetMessage replaces it.
  b.ctl.Print(QEL_WARNING, 0, "just a warning");
  b.ctl.Print(QEL_ERROR, 0, "first %s", "error");
  b.ctl.Print(QEL_ERROR, 0, "second error");
  EXPECT_STREQ(b.ctl.runSummary, "first error");
  b.ctl.SetMessage("summary %d", 3);
  EXPECT_STREQ(b.ctl.runSummary, "summary 3");
}

TEST(BatchPrint, FilteredMessagesCountOnlyAsRecords) {
  LoggedBatch b;
  b.ctl.messageFilters = {"Noise*", "*secret*"};
  b.ctl.Print(QEL_INFO, 0, "kept one");
  EXPECT_EQ(b.ctl.Print(QEL_INFO, 0, "Noise from the link"), 0);
  EXPECT_EQ(b.ctl.Print(QEL_ERROR, 0, "a secret error"), 0);
  b.ctl.Print(QEL_INFO, 0, "kept two");
  std::string log = b.Log();
  EXPECT_EQ(batchtest::LoggedBatch::TextsOf(log),
            (std::vector<std::string>{"kept one", "kept two"}));
  // All four calls count as records, but the bytes and the CRC cover just the two lines written,
  // so the CRC can still be checked against the log.
  EXPECT_EQ(b.ctl.recordsWritten, 4u);
  EXPECT_EQ(b.ctl.bytesWritten, log.size());
  EXPECT_EQ(b.ctl.sessionCRC, batchtest::Crc(log));
  // A suppressed error still fills the run summary.
  EXPECT_STREQ(b.ctl.runSummary, "a secret error");
}

TEST(BatchPrint, FiltersSeeNonPrintableBytesAsHexDigits) {
  LoggedBatch b;
  // Letters beyond ASCII are matched as they are.
  b.ctl.messageFilters = {"tab09here*", "*7F*", "caf\xc3\xa9 *"};
  // The tab is matched as the digits 09, so the text is compared as "tab09here and more text".
  EXPECT_EQ(b.ctl.Print(QEL_INFO, 0, "tab\there and more text"), 0);
  EXPECT_EQ(b.ctl.Print(QEL_INFO, 0, "long printable text with a \x7f delete"), 0);
  EXPECT_EQ(b.ctl.Print(QEL_INFO, 0, "caf\xc3\xa9 with an accent in it"), 0);
  EXPECT_GT(b.ctl.Print(QEL_INFO, 0, "tab here, printable"), 0);
  // The hex digits are upper case and the match respects case, so a literal 7f in the text does
  // not meet the filter for 7F.
  EXPECT_GT(b.ctl.Print(QEL_INFO, 0, "no7fhere in lower case"), 0);
  EXPECT_EQ(b.Texts().size(), 2u);
}

// CaptureSyslog gets no context argument, so it collects into this shared vector, which the test
// must clear before use.
std::vector<std::pair<int, std::string>> syslogCopies;
void CaptureSyslog(int priority, const char* text) { syslogCopies.emplace_back(priority, text); }

TEST(BatchPrint, SyslogCopiesCarryTheLevelPriorityAndTextAsData) {
  LoggedBatch b;
  // The writer is global; without restoring it, later tests would go on sending their copies into
  // the vector.
  auto saved = QelBatch_SyslogWriter;
  QelBatch_SyslogWriter = CaptureSyslog;
  syslogCopies.clear();
  b.ctl.messageFilters = {"filtered*"};
  b.ctl.flags |= QELBATCH_SYSLOG;
  // The doubled percent sign leaves a literal %s in the finished text. If that text were used as a
  // format again, it would ask for an argument that is not there.
  for (int level = 0; level <= 5; ++level) b.ctl.Print(level, 0, "level %d %%s", level);
  // A filtered message gets no system log copy either, so the count stays at six.
  b.ctl.Print(QEL_ERROR, 0, "filtered away");
  QelBatch_SyslogWriter = saved;
  // Indexed by level; level 5 lies beyond the last one and gets the debug priority as well.
  const int expected[] = {LOG_ERR, LOG_WARNING, LOG_NOTICE, LOG_INFO, LOG_DEBUG, LOG_DEBUG};
  ASSERT_EQ(syslogCopies.size(), 6u);
  for (int level = 0; level <= 5; ++level) {
    EXPECT_EQ(syslogCopies[level].first, expected[level]);
    EXPECT_EQ(syslogCopies[level].second, QelFormat("level %d %%s", level));
  }
}

// A log stream that takes no line ends the run with 1; with syslog copies on, the reason is
// in the system log (the log itself cannot take it).
void PrintIntoFullDevice(const std::string& copiesPath) {
  // A lambda without captures can still reach a static, so the path is copied here for the writer
  // below.
  static std::string path;
  path = copiesPath;
  QelBatchControl ctl;
  std::strcpy(ctl.messagePrefix, "QVM");
  // The device /dev/full opens normally but refuses each write with "No space left on device".
  FILE* full = std::fopen("/dev/full", "w");
  // Without a buffer the failure shows up during Print and not at some later flush.
  setvbuf(full, nullptr, _IONBF, 0);
  ctl.messageStream = full;
  ctl.flags |= QELBATCH_SYSLOG;
  QelBatch_SyslogWriter = [](int priority, const char* text) {
    // The file is opened and closed for each copy, so the text is on disk before the process ends.
    FILE* copies = std::fopen(path.c_str(), "a");
    std::fprintf(copies, "%d %s\n", priority, text);
    std::fclose(copies);
  };
  ctl.Print(QEL_NOTICE, 0, "a line the log cannot take");
  std::_Exit(5);
}

TEST(BatchPrint, AFailedLogWriteEndsTheRunWithOneAndTellsTheSystemLog) {
  vtest::TempDir dir;
  const std::string copies = dir.File("copies");
  EXPECT_EXIT(PrintIntoFullDevice(copies), ::testing::ExitedWithCode(1), "");
  const std::string text = vtest::ReadFile(copies);
  // Both copies are needed: the line that was lost, with the priority of a notice, and the reason
  // for the loss as an error.
  EXPECT_NE(text.find(QelFormat("%d a line the log cannot take\n", LOG_INFO)), std::string::npos)
      << text;
  EXPECT_NE(
      text.find(QelFormat("%d Write to message log failed (No space left on device)\n", LOG_ERR)),
      std::string::npos)
      << text;
}

TEST(BatchFormat, GrowsBeyondSmallBuffer) {
  std::string big(1000, 'a');
  EXPECT_EQ(QelFormat("%s-%d", big.c_str(), 7), big + "-7");
  // In C the # flag adds no 0x prefix to a zero value, hence the plain 0.
  EXPECT_EQ(QelFormat("%#lx %#lx", 0ul, 255ul), "0 0xff");
}

}  // namespace
