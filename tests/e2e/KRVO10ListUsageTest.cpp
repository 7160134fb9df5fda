// KRVO10ListUsage against the stand-in: per-volume lines, score bands and media statistics.
#include <gtest/gtest.h>

#include <string>

#include "ReportRunSupport.h"

namespace {

// Uses on 2024-01-02 12:00 UTC plus seconds; the range is 2024-01-01 to 2024-01-31.
constexpr const char* kUsage = R"(
volumeUsage = (
  { usageKey = 1; time = 1704196800; score = 80; },
  { usageKey = 1; time = 1704196900; score = 60; },
  { usageKey = 1; time = 1709640000; score = 95; },
  { usageKey = 2; time = 1704196800; score = 75; },
  { usageKey = 2; time = 1704196900; score = 255; },
  { usageKey = 3; time = 1704196800; score = 0; },
  { usageKey = 3; time = 1704196900; score = 0; },
  { usageKey = 9; time = 1704196800; score = 90; },
  { usageKey = 9; time = 1704196801; score = 89; },
  { usageKey = 9; time = 1704196802; score = 70; },
  { usageKey = 9; time = 1704196803; score = 69; },
  { usageKey = 9; time = 1704196804; score = 50; },
  { usageKey = 9; time = 1704196805; score = 49; }
);
)";

}  // namespace

TEST(KRVO10ListUsage, VolumeLinesAndStatistics) {
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-vault.cfg", kUsage));
  const vtest::RunResult r = run.Run("KRVO10ListUsage", {"-R", "2024-01-01:2024-01-31"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(HoldsInOrder(
      r.err,
      {"Processing Media: M1", "QVM001I", "Count--Volume-----Good-Fair-Poor--Bad-Last Use-----",
       // 80 and 60 in range; the 95 outside it is not the latest score.
       "QVM001N", "     1 V0001              1    1      60 (Poor)",
       // the latest use has no score; a count of 0 prints as blanks
       "     2 V0002              1           -1 (N/A)",
       "----------------- Statistics ----------------------", " * Total Good:    0",
       " * Total Fair:    2", " * Total Poor:    1", " * Total Bad:     0",
       " * Best Score:    80 (Fair)", " * Worst Score:   60 (Poor)", " * Average Score: 71.666664",
       "Processing Media: M2", "     1 V1001         1    2    2    1 49 (Bad)",
       " * Total Good:    1", " * Total Fair:    2", " * Total Poor:    2", " * Total Bad:     1",
       " * Best Score:    90 (Good)", " * Worst Score:   49 (Bad)", " * Average Score: 69.500000",
       // D1's only volume has no usage key: the column line and no statistics.
       "Processing Media: M1", "Count--Volume-----", "Program ended with (RC=0)"}))
      << r.err;
  // Uses that all score 0 log nothing for their volume.
  EXPECT_EQ(r.err.find("V0003 "), std::string::npos);
  size_t statistics = 0;
  for (size_t at = r.err.find(" * Total Good:"); at != std::string::npos;
       at = r.err.find(" * Total Good:", at + 1))
    ++statistics;
  EXPECT_EQ(statistics, 2u);
  // Only volumes with a usage key are asked for.
  EXPECT_EQ(run.SentLines(112).size(), 4u);
}

TEST(KRVO10ListUsage, RefusedUsageListAndRequiredRange) {
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-vault.cfg", kUsage, {"--fault", "112:44"}));
  vtest::RunResult r =
      run.Run("KRVO10ListUsage", {"-R", "2024-01-01:2024-01-31", "-V", "C1.M1.V0001"});
  // A refused usage list is a failed list: the run ends with 1.
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("Function "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Volume Usage List Failed: Database Read Failed"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Run incomplete: Lists Failed(1) "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("--- Statistics ---"), std::string::npos);

  r = run.Run("KRVO10ListUsage", {});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Program ended with (RC=1)"), std::string::npos);
}
