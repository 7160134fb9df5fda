// KRVO10ListOutages against the stand-in: outage rows, the uptime figures and the exit codes.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "ReportRunSupport.h"

namespace {

// 2024-01-02 00:00:00 UTC.
constexpr long kDay2 = 1704153600;

std::string Outages(std::initializer_list<std::pair<long, long>> intervals) {
  std::string text = "outages = (";
  // Empty before the first group and a comma from then on, so no comma leads or trails the list.
  const char* sep = "";
  for (const auto& [start, end] : intervals) {
    text += std::string(sep) + " { start = " + std::to_string(start) +
            "; end = " + std::to_string(end) + "; }";
    sep = ",";
  }
  return text + " );";
}

// The default range ends with the whole of 2024-01-10, at 1704931200, so intervals placed around
// kDay2 fall inside it.
vtest::RunResult RunOutages(ReportRun& run, const std::string& range = "2024-01-01:2024-01-10") {
  return run.Run("KRVO10ListOutages", {"-R", range});
}

}  // namespace

// Feeds the program one interval list per case. An interval counts as an outage only when it is
// longer than 100 seconds: 101 seconds gives a row, exactly 100 does not. The exit code is 1 in
// just the cases that expect the final outage message; an outage followed by a shorter interval,
// such as 400 seconds and then 90, still ends with 0. With no interval in the range the program
// reports 100.00% and yet a final outage.
TEST(KRVO10ListOutages, OutagesUptimeAndExitCodes) {
  struct Case {
    const char* name;
    std::string outages;
    int exitCode;
    std::vector<std::string> rows;  // CSV rows after the caption line
    // Null where the case does not check the percentage.
    const char* percent;
    bool finalOutage;
  } cases[] = {
      {"one outage among short intervals",
       Outages({{kDay2, kDay2 + 60}, {kDay2 + 60, kDay2 + 460}, {kDay2 + 460, kDay2 + 550}}),
       0,
       {"1,2024-01-02 00:01:00,2024-01-02 00:07:40,"},
       nullptr,
       false},
      {"last interval is an outage",
       Outages({{kDay2, kDay2 + 60}, {kDay2 + 60, kDay2 + 161}}),
       1,
       {"1,2024-01-02 00:01:00,2024-01-02 00:02:41,"},
       nullptr,
       true},
      {"exactly the heartbeat interval",
       Outages({{kDay2, kDay2 + 100}}),
       0,
       {},
       "Uptime Percent: 100.00%",
       false},
      {"nothing in the range",
       Outages({{kDay2 + 30 * 86400, kDay2 + 30 * 86400 + 500}}),
       1,
       {},
       "Uptime Percent: 100.00%",
       true},
      // 2024-01-11 00:00:00 is the range's end; 360000 s before it an hour-long outage.
      {"uptime percentage",
       Outages({{1704931200 - 360000, 1704931200 - 356400},
                {1704931200 - 356400, 1704931200 - 356340}}),
       0,
       {"1,2024-01-06 20:00:00,2024-01-06 21:00:00,"},
       "Uptime Percent: 99.00%",
       false},
      {"a start of 0 reads as the second day of 1970",
       Outages({{0, 86400 + 5000}}),
       1,
       {},
       "Uptime Percent: 100.00%",
       true},
  };
  for (const Case& c : cases) {
    ReportRun run;
    ASSERT_TRUE(run.Start("reports-users.cfg", c.outages)) << c.name;
    const vtest::RunResult r = RunOutages(run);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.err;
    std::vector<std::string> lines;
    // Splits the output into its non-empty lines. A last line without a newline is kept: `end`
    // becomes the size, and the next `at` lies past it and ends the loop.
    for (size_t at = 0, end; at < r.out.size(); at = end + 1) {
      end = r.out.find('\n', at);
      if (end == std::string::npos) end = r.out.size();
      if (end > at) lines.push_back(r.out.substr(at, end - at));
    }
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_EQ(lines[0], "Seq.,Start,End,Past,Duration,") << c.name;
    // Fatal on a mismatch, since the loop below indexes `lines` by the expected rows. It also
    // catches rows too many, which that loop would not see.
    ASSERT_EQ(lines.size(), c.rows.size() + 1) << c.name << "\n" << r.out;
    // Compares only the leading fields up to End; the Past and Duration columns stay unchecked
    // here.
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(lines[i + 1].compare(0, c.rows[i].size(), c.rows[i]), 0) << c.name << "\n"
                                                                         << lines[i + 1];
    if (c.percent) {
      EXPECT_NE(r.err.find(c.percent), std::string::npos) << c.name << "\n" << r.err;
    }
    // Compares presence with the expectation, so a message that appears where none is due fails as
    // well.
    EXPECT_EQ(r.err.find("Final outage exceeds heartbeat interval") != std::string::npos,
              c.finalOutage)
        << c.name;
    EXPECT_NE(r.err.find("Downtime: "), std::string::npos) << c.name;
    // The run ends without the closing lines of the frame.
    EXPECT_EQ(r.err.find("Program Complete"), std::string::npos) << c.name;
  }
}

// The uptime runs from the first outage to the end of the range's last day: outages on that
// day leave the rest of it up.
TEST(KRVO10ListOutages, UptimeRunsToTheEndOfTheRange) {
  // 2025-06-01 00:00:00 UTC; three 200-second outages at 08:00, 09:00 and 10:00, each followed
  // by a heartbeat.
  constexpr long kJune1 = 1748736000;
  // Only the 200-second intervals exceed the limit, which makes 600 seconds down. The gaps that no
  // interval covers, such as 08:04:20 to 09:00:00, count as up. The closing 60-second interval
  // keeps the exit code at 0.
  const auto morning = [](long day) {
    const long h8 = day + 8 * 3600, h9 = day + 9 * 3600, h10 = day + 10 * 3600;
    return Outages({{h8, h8 + 200},
                    {h8 + 200, h8 + 260},
                    {h9, h9 + 200},
                    {h9 + 200, h9 + 260},
                    {h10, h10 + 200},
                    {h10 + 200, h10 + 260}});
  };
  // The first two cases differ only in where the range starts and expect the same figures: 57600 -
  // 600 = 57000 seconds up, and 57000 / 57600 is 98.96%. Counting from the start of the range
  // would change the second. In the third, 403200 seconds lie between the first outage and the
  // end, giving 402600 / 403200 or 99.85%.
  struct Case {
    const char* range;
    std::string outages;
    const char* uptime;
    const char* percent;
  } cases[] = {
      // 16 hours from 08:00 to midnight, less 600 seconds down.
      {"2025-06-01", morning(kJune1), "Uptime: 0 days, 15 hours, 50 minutes, 0 seconds",
       "Uptime Percent: 98.96%"},
      {"2025-05-26:2025-06-01", morning(kJune1), "Uptime: 0 days, 15 hours, 50 minutes, 0 seconds",
       "Uptime Percent: 98.96%"},
      // Outages in the middle of the week: up from 2025-05-28 08:00 to the end of 2025-06-01.
      {"2025-05-26:2025-06-01", morning(kJune1 - 4 * 86400),
       "Uptime: 4 days, 15 hours, 50 minutes, 0 seconds", "Uptime Percent: 99.85%"},
  };
  for (const Case& c : cases) {
    ReportRun run;
    ASSERT_TRUE(run.Start("reports-users.cfg", c.outages)) << c.range;
    const vtest::RunResult r = RunOutages(run, c.range);
    EXPECT_EQ(r.exitCode, 0) << c.range << "\n" << r.err;
    EXPECT_NE(r.err.find("Downtime: 0 days, 0 hours, 10 minutes, 0 seconds"), std::string::npos)
        << c.range << "\n"
        << r.err;
    EXPECT_NE(r.err.find(c.uptime), std::string::npos) << c.range << "\n" << r.err;
    EXPECT_NE(r.err.find(c.percent), std::string::npos) << c.range << "\n" << r.err;
  }
}

// The seconds are left out of the expected text because the program reads the clock later than the
// test. The percentage has some slack too: five seconds later it is 9005 / 10005, which still
// rounds to 90.00%.
TEST(KRVO10ListOutages, OpenRangeRunsToNow) {
  // A 1000-second outage 10000 seconds ago, then a heartbeat: 9000 seconds up since it began.
  const long now = static_cast<long>(std::time(nullptr));
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-users.cfg",
                        Outages({{now - 10000, now - 9000}, {now - 9000, now - 8950}})));
  const vtest::RunResult r = RunOutages(run, "P");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Uptime: 0 days, 2 hours, 30 minutes, "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Uptime Percent: 90.00%"), std::string::npos) << r.err;
}

// 3725 seconds is 1 hour, 2 minutes and 5 seconds, hence H1:02:05. The two fragments stop at the D
// that opens the Past column and resume after its value, which is not compared. The closing
// 75-second interval is under the limit, so the run ends with 0.
TEST(KRVO10ListOutages, DurationsAndDowntimeText) {
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-users.cfg",
                        Outages({{kDay2, kDay2 + 3725}, {kDay2 + 3725, kDay2 + 3800}})));
  const vtest::RunResult r = RunOutages(run);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(HoldsInOrder(r.out, {"1,2024-01-02 00:00:00,2024-01-02 01:02:05,D", ",H1:02:05,\n"}))
      << r.out;
  EXPECT_NE(r.err.find("Downtime: "), std::string::npos);
  EXPECT_NE(r.err.find("Uptime: "), std::string::npos);
}

TEST(KRVO10ListOutages, RefusedListAndMissingRange) {
  ReportRun run;
  ASSERT_TRUE(
      run.Start("reports-users.cfg", Outages({{kDay2, kDay2 + 500}}), {"--fault", "127:40"}));
  vtest::RunResult r = RunOutages(run);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Function "), std::string::npos) << r.err;
  EXPECT_TRUE(
      HoldsInOrder(r.err, {"Uptime Percent: 100.00%", "Final outage exceeds heartbeat interval"}));

  // Without a range the program stops before it asks for the list, so the count of 127 requests
  // over both runs stays at one.
  r = run.Run("KRVO10ListOutages", {});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Program ended with (RC=1)"), std::string::npos) << r.err;
  EXPECT_EQ(run.SentLines(127).size(), 1u);
}

// 10000 seconds is 2 hours, 46 minutes and 40 seconds, so the expected minute holds for up to 19
// seconds between the test's clock and the program's. Both intervals last 50 seconds and neither
// is an outage, which leaves the uptime without a first outage to start from.
TEST(KRVO10ListOutages, OpenRangeWithoutOutageRunsFromItsFirstInterval) {
  // Heartbeats only, the first 10000 seconds ago: that long up, not the span of an open range.
  const long now = static_cast<long>(std::time(nullptr));
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-users.cfg",
                        Outages({{now - 10000, now - 9950}, {now - 9950, now - 9900}})));
  const vtest::RunResult r = RunOutages(run, "P");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Uptime: 0 days, 2 hours, 46 minutes, "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Uptime Percent: 100.00%"), std::string::npos) << r.err;
}
