/*
 * Checks when Click on a progress record reports and what the report says. QelBatchProgress_Init
 * gives a record its log and its interval in seconds; most tests then write counters and times
 * into it directly, so none has to wait. Click counts one item, compares the clock with
 * lastReportTime and, once the interval is over, starts a new one from the current count.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>

#include "BatchTestSupport.h"
#include "QelBatchProgress.h"

namespace {

TEST(ProgressClick, FirstClickStartsTheClockAndClicksWithinTheIntervalStaySilent) {
  batchtest::LoggedBatch b;
  QelBatchProgress progress;
  QelBatchProgress_Init(&progress, &b.ctl, 60);
  EXPECT_STREQ(progress.name, "Main-Task");
  EXPECT_EQ(progress.Click(), 0);
  const time_t start = progress.lastReportTime;
  EXPECT_NE(start, 0);
  EXPECT_EQ(progress.firstItemTime, start);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(progress.Click(), 0);
  EXPECT_EQ(progress.itemCount, 11u);
  EXPECT_EQ(progress.lastReportTime, start);
  EXPECT_EQ(progress.countAtLastReport, 0u);
  EXPECT_EQ(b.Log(), "");
}

TEST(ProgressClick, ReportAfterTheIntervalWithEachFigureInItsOwnText) {
  batchtest::LoggedBatch b;
  QelBatchProgress progress;
  QelBatchProgress_Init(&progress, &b.ctl, 60);
  const time_t now = time(nullptr);
  // 1233 items so far, 1000 of them since the last report 61 s ago, first item 3661 s ago.
  progress.itemCount = 1233;
  // Click makes the count 1234, so 1234 - 234 = 1000 items are new. The recent rate divides by the
  // interval, 1000 / 60 = 16.67, not by the 61 seconds elapsed; the average is 1234 / 3661, about
  // 0.34. The pattern leaves room for the clock to move on a second.
  progress.countAtLastReport = 234;
  progress.firstItemTime = now - 3661;
  progress.lastReportTime = now - 61;
  EXPECT_GT(progress.Click(), 0);
  std::vector<std::string> texts = b.Texts();
  ASSERT_EQ(texts.size(), 1u);
  std::regex shape(
      "Progress Point\\[Main-Task\\]: 1,234 items processed in H1:01:0[12]\\. 1,000 in the "
      "last 60 seconds \\(16\\.67/second - 0\\.3[0-9]/second-average\\)");
  EXPECT_TRUE(std::regex_match(texts[0], shape)) << texts[0];
  EXPECT_EQ(b.Log().substr(0, 8), "QVM000I-");
  EXPECT_EQ(progress.countAtLastReport, 1234u);
  EXPECT_GE(progress.lastReportTime, now);
}

TEST(ProgressClick, SilentWithoutRecordOrIntervalButStillMovesTheInterval) {
  QelBatchProgress silent;
  QelBatchProgress_Init(&silent, nullptr, 30);
  silent.itemCount = 5;
  // The 30 second interval is long over. Without a log nothing is reported, yet the count at the
  // last report still moves to 5 + 1 = 6.
  silent.firstItemTime = silent.lastReportTime = time(nullptr) - 100;
  EXPECT_EQ(silent.Click(), 0);
  EXPECT_EQ(silent.countAtLastReport, 6u);

  batchtest::LoggedBatch b;
  QelBatchProgress never;
  // An interval of 0 turns reports off, however long ago the last one was.
  QelBatchProgress_Init(&never, &b.ctl, 0);
  never.firstItemTime = never.lastReportTime = time(nullptr) - 100;
  EXPECT_EQ(never.Click(), 0);
  EXPECT_EQ(b.Log(), "");
}

TEST(ProgressClick, LongNameIsShownAtMost32Characters) {
  batchtest::LoggedBatch b;
  QelBatchProgress progress;
  QelBatchProgress_Init(&progress, &b.ctl, 1);
  // With no NUL to stop at, the report has to limit the name itself.
  std::memset(progress.name, 'N', sizeof progress.name);  // no terminator
  progress.firstItemTime = progress.lastReportTime = time(nullptr) - 5;
  progress.Click();
  EXPECT_EQ(b.Texts().at(0).rfind("Progress Point[" + std::string(32, 'N') + "]: 1 items", 0), 0u);
}

}  // namespace
