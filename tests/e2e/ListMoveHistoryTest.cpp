// KRVO10ListMoveHistory against the stand-in at a fixed time: pending days, user scans, the
// detail list and the move-tracking flags it keeps in step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListingSupport.h"

using listing::RowsStartingWith;
using Row = std::vector<std::string>;

namespace {

constexpr const char* kNow = "2025-06-15 12:00:00";

class ListMoveHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dump = dir.File("dump.cfg");
    ASSERT_TRUE(standin.Start("listmovehistory.cfg", "", {"--dump", dump}));
  }
  vtest::RunResult Run(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {}) {
    return listing::Run("KRVO10ListMoveHistory", standin, args, env, kNow);
  }
  // The flags setting of a volume in the stand-in's dump.
  std::string Flags(const std::string& volume) {
    const std::string text = vtest::ReadFile(dump);
    const size_t at = text.find("volume = \"" + volume + "\"");
    if (at == std::string::npos) return "?";
    const size_t end = text.find('}', at);
    const size_t flags = text.find("flags = \"", at);
    if (flags == std::string::npos || flags > end) return "";
    return text.substr(flags + 9, text.find('"', flags + 9) - flags - 9);
  }
  vtest::TempDir dir;
  std::string dump;
  vtest::Standin standin;
};

std::vector<std::string> Barcodes(const std::string& out) {
  std::vector<std::string> codes;
  for (const auto& row : listing::Rows(out)) {
    if (row.size() > 4 && row[1].rfind("C1.M1.", 0) == 0) codes.push_back(row[1] + " " + row[4]);
  }
  return codes;
}

}  // namespace

TEST_F(ListMoveHistoryTest, ReportsPendingScansAndDetail) {
  vtest::RunResult r = Run({"-z"});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_NE(r.err.find("Time range is 2025-06-14 12:00:00 to 2025-06-15 12:00:00"),
            std::string::npos);
  // One hour, 9 days 23 hours, and exactly 10 days pending.
  EXPECT_EQ(RowsStartingWith(r.out, "Sunday, June 15, 2025"),
            (std::vector<Row>{{"Sunday, June 15, 2025", "0", "1"}}));
  EXPECT_EQ(RowsStartingWith(r.out, "Friday, June 06, 2025"),
            (std::vector<Row>{{"Friday, June 06, 2025", "9", "1"}}));
  EXPECT_EQ(RowsStartingWith(r.out, "10 or more days ago"),
            (std::vector<Row>{{"10 or more days ago", "10+", "1"}}));
  // Three scans over 61 seconds: two minutes, a rate of 1.50.
  EXPECT_EQ(RowsStartingWith(r.out, "1"),
            (std::vector<Row>{
                {"1", "bob", "3", "2025-06-15 11:00:00", "2025-06-15 11:01:01", "2", "1.50"},
                {"1", "C1.M1.A6", "Vault one", "No", "[Incomplete]", "Yes", "2025-06-05 12:00:00",
                 "D10:00:00:00", "", ""}}));
  // Incomplete first, then by target and move time; a scan before the move is cancelled.
  EXPECT_EQ(Barcodes(r.out),
            (std::vector<std::string>{"C1.M1.A6 [Incomplete]", "C1.M1.A7 [Incomplete]",
                                      "C1.M1.A1 [Incomplete]", "C1.M1.A8 [Cancelled]",
                                      "C1.M1.A2 [Complete]", "C1.M1.A4 [Complete]",
                                      "C1.M1.A5 [Complete]", "C1.M1.A3 [Complete]"}));
  EXPECT_EQ(RowsStartingWith(r.out, "4"),
            (std::vector<Row>{{"4", "C1.M1.A8", "Main library", "No", "[Cancelled]", "No",
                               "2025-06-15 11:00:00", "S0", "carol", ""}}));
  EXPECT_NE(r.out.find("3,C1.M1.A1,Vault one,Yes,[Incomplete],No,"), std::string::npos);
  // Read-only: nothing sent.
  EXPECT_TRUE(standin.Sent(15).empty());
}

TEST_F(ListMoveHistoryTest, KeepsTrackingFlagsInStep) {
  vtest::RunResult r = Run({"-a"});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  // Same report as read-only.
  EXPECT_EQ(RowsStartingWith(r.out, "10 or more days ago"),
            (std::vector<Row>{{"10 or more days ago", "10+", "1"}}));
  EXPECT_EQ(standin.Sent(15).size(), 3u);
  EXPECT_EQ(Flags("A1"), "GMU");   // under way: now tracked
  EXPECT_EQ(Flags("A2"), "");      // tracked move completed
  EXPECT_EQ(Flags("A6"), "aGMo");  // overdue: audit flag
  EXPECT_EQ(Flags("A7"), "GM");
  EXPECT_EQ(Flags("A3"), "");
}

TEST_F(ListMoveHistoryTest, PeriodAndAllMovingChooseTheVolumes) {
  // An empty period: only tracked volumes; the completed one was scanned outside the period.
  vtest::RunResult none = Run({"-z", "-H", "0"});
  ASSERT_EQ(none.exitCode, 0) << none.Describe();
  EXPECT_EQ(Barcodes(none.out),
            (std::vector<std::string>{"C1.M1.A6 [Incomplete]", "C1.M1.A7 [Incomplete]",
                                      "C1.M1.A2 [Complete]"}));
  EXPECT_EQ(none.out.find("alice"), none.out.rfind("alice"));
  // No complete move: no user-scan report.
  vtest::RunResult library = Run({"-z", "-H", "0", "-T", "LIB1"});
  ASSERT_EQ(library.exitCode, 0) << library.Describe();
  EXPECT_EQ(library.out.find("Scans/Min"), std::string::npos);
  // -M takes every moving volume; forty days count among 10 or more.
  vtest::RunResult all = Run({"-z", "-M", "-T", "VLT*"});
  ASSERT_EQ(all.exitCode, 0) << all.Describe();
  EXPECT_EQ(RowsStartingWith(all.out, "10 or more days ago"),
            (std::vector<Row>{{"10 or more days ago", "10+", "2"}}));
  EXPECT_NE(all.out.find("C1.M1.A9"), std::string::npos);
  EXPECT_EQ(all.out.find("C1.M1.A8"), std::string::npos);  // target LIB1
}

TEST_F(ListMoveHistoryTest, PageTextTotalsAndFailedRun) {
  vtest::RunResult r = Run({"-z"}, {{"KRVOREPORTFORMAT", "TEXT"}});
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_NE(r.out.find("   Total Number of Volumes Complete: 5\n"
                       " Total Number of Volumes Incomplete: 3\n"
                       "    Total Number of Volumes Overdue: 1\n"),
            std::string::npos)
      << r.out;
  // A failed volume list fails the run after the reports.
  vtest::Standin failing;
  ASSERT_TRUE(failing.Start("listmovehistory.cfg", "faults = ( { function = 13; code = 1; } );"));
  vtest::RunResult f = listing::Run("KRVO10ListMoveHistory", failing, {"-z"}, {}, kNow);
  EXPECT_EQ(f.exitCode, 1) << f.Describe();
  EXPECT_NE(f.out.find("10 or more days ago"), std::string::npos);
  EXPECT_NE(f.err.find("Program ended with (RC=1)"), std::string::npos);
}

TEST_F(ListMoveHistoryTest, PendingRowsNameEachCalendarDayAcrossSummerTime) {
  // Just after midnight past the spring change, and just before midnight after the autumn
  // one: the rows still name today and the nine calendar days before it, one each.
  struct Case {
    const char* now;
    std::vector<std::string> days;
  } cases[] = {
      {"2026-03-30 00:30:00",
       {"Monday, March 30, 2026", "Sunday, March 29, 2026", "Saturday, March 28, 2026",
        "Friday, March 27, 2026"}},
      {"2026-10-25 23:30:00",
       {"Sunday, October 25, 2026", "Saturday, October 24, 2026", "Friday, October 23, 2026",
        "Thursday, October 22, 2026"}},
  };
  for (const Case& c : cases) {
    vtest::RunResult r =
        listing::Run("KRVO10ListMoveHistory", standin, {"-z"}, {{"TZ", "Europe/London"}}, c.now);
    ASSERT_EQ(r.exitCode, 0) << c.now << r.Describe();
    const auto rows = listing::Rows(r.out);
    ASSERT_GT(rows.size(), c.days.size()) << r.out;
    for (size_t i = 0; i < c.days.size(); ++i) {
      EXPECT_EQ(rows[i + 1], (Row{c.days[i], std::to_string(i), rows[i + 1].at(2)}))
          << c.now << "\n"
          << r.out;
    }
  }
}

// A move whose time lies after the end of the period has no elapsed time: its cell is empty
// and keeps its column, in every format; it is pending with the oldest.
TEST(ListMoveHistoryFuture, MoveAfterThePeriodShowsNoElapsedTime) {
  vtest::Standin standin;
  // Two hours after the run's now, tracked and still under way; then a scanned volume.
  ASSERT_TRUE(standin.Start(
      "reports-users.cfg",
      "customers = ( { id = \"C1\"; } );\n"
      "media = ( { customer = \"C1\"; id = \"M1\"; } );\n"
      "repositories = ( { id = \"VLT1\"; description = \"Vault one\"; } );\n"
      "volumes = ( { customer = \"C1\"; media = \"M1\"; volume = \"F1\"; flags = \"MG\";\n"
      "              targetRepository = \"VLT1\"; moveTime = 1749996000; scanUser = \"op\"; } "
      ");\n"));
  vtest::RunResult csv = listing::Run("KRVO10ListMoveHistory", standin, {"-z"}, {}, kNow);
  ASSERT_EQ(csv.exitCode, 0) << csv.Describe() << csv.err;
  EXPECT_EQ(RowsStartingWith(csv.out, "1"),
            (std::vector<Row>{{"1", "C1.M1.F1", "Vault one", "No", "[Incomplete]", "No",
                               "2025-06-15 14:00:00", "", "", ""}}))
      << csv.out;
  EXPECT_EQ(RowsStartingWith(csv.out, "10 or more days ago"),
            (std::vector<Row>{{"10 or more days ago", "10+", "1"}}));
  for (const char* format : {"TEXT", "HTML", "JSON"}) {
    vtest::RunResult r = listing::Run("KRVO10ListMoveHistory", standin, {"-z"},
                                      {{"KRVOREPORTFORMAT", format}}, kNow);
    ASSERT_EQ(r.exitCode, 0) << format << "\n" << r.err;
    EXPECT_EQ(r.out.find("D497"), std::string::npos) << format << "\n" << r.out;
    EXPECT_NE(r.out.find("2025-06-15 14:00:00"), std::string::npos) << format << "\n" << r.out;
  }
}
