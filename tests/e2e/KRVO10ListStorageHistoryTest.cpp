// KRVO10ListStorageHistory against the stand-in: day rows, move rows and the filters.
#include <gtest/gtest.h>

#include <string>

#include "ReportRunSupport.h"

namespace {

// Days 19724 and 19725 are 2024-01-02 and 2024-01-03; 19800 lies outside the range.
constexpr const char* kHistory = R"(
repositoryUsage = (
  { customer = "C1"; media = "M1"; repository = "LIB1"; day = 19724; samples = 3; low = 8; high = 12; sum = 30; },
  { customer = "C1"; media = "M1"; repository = "LIB1"; day = 19725; samples = 2; low = 20; high = 30; sum = 51; },
  { customer = "C1"; media = "M1"; repository = "LIB1"; day = 19800; samples = 1; low = 1; high = 1; sum = 1; },
  { customer = "C1"; media = "M1"; repository = "VLT1"; day = 19725; }
);
repositoryMoves = (
  { customer = "C1"; media = "M1"; date = "2024-01-03"; from = "LIB1"; to = "VLT1";
    duration = 1210; shortest = 120; longest = 600; hour3 = 2; hour4 = 2; },
  { customer = "C1"; media = "M1"; date = "2024-01-03"; from = "INIT"; to = "INIT"; duration = 50; hour1 = 1; },
  { customer = "C1"; media = "M1"; date = "2024-01-03"; from = "VLT1"; to = "LIB1"; duration = 0; }
);
)";

constexpr const char* kCaptions =
    "Date,Low,High,Average,Movement From,Movement To,Total,Low (M),High (M),AVG (M),\n";

}  // namespace

TEST(KRVO10ListStorageHistory, DaysMovesAndFilters) {
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-vault.cfg", kHistory));
  vtest::RunResult r =
      run.Run("KRVO10ListStorageHistory", {"-R", "2024-01-01:2024-01-10", "-V", "C1.M1.*@LIB1"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(
      r.out,
      std::string(kCaptions) +
          "\"Tuesday, January 02, 2024\",8,12,10.00,,,,,,,\n"
          "\"Wednesday, January 03, 2024\",20,30,25.50,Main library,Vault one,4,2.00,10.00,5.03,\n"
          ",?,?,,Vault one,Main library,0,0.00,0.00,0.00,\n\n");
  // 1210 s over 4 moves: 302 whole seconds, 5.03 minutes. One usage list for the
  // repository, one move list per day in range, the first for 2024-01-02.
  EXPECT_EQ(run.SentLines(138).size(), 1u);
  ASSERT_EQ(run.SentLines(141).size(), 2u);
  EXPECT_NE(run.SentLines(141)[0].find("data=433100004d31000000000000e80701c2"), std::string::npos)
      << run.SentLines(141)[0];

  // Without a repository part every repository of the media type has its section; a
  // repository part that matches none leaves every section out.
  r = run.Run("KRVO10ListStorageHistory", {"-R", "2024-01-01:2024-01-10", "-V", "C1.M1.*"});
  EXPECT_TRUE(
      HoldsInOrder(r.out, {"Wednesday, January 03, 2024\",0,0,0.00,Main library,Vault one,4,"}))
      << r.out;
  r = run.Run("KRVO10ListStorageHistory", {"-R", "2024-01-01:2024-01-10", "-V", "C1.M1.*@NONE"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exitCode, 0);
}

TEST(KRVO10ListStorageHistory, DayNumbersAreCalendarDaysInEveryZone) {
  for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York", "Pacific/Kiritimati"}) {
    ReportRun run;
    ASSERT_TRUE(run.Start("reports-vault.cfg", kHistory));
    const vtest::RunResult r =
        run.Run("KRVO10ListStorageHistory", {"-R", "2024-01-01:2024-01-10", "-V", "C1.M1.*@LIB1"},
                {{"TZ", zone}});
    EXPECT_TRUE(HoldsInOrder(r.out, {"\"Tuesday, January 02, 2024\",8,12,10.00,,,,,,,\n",
                                     "\"Wednesday, January 03, 2024\",20,30,25.50,Main library"}))
        << zone << "\n"
        << r.out;
    // The moves asked for day 19724 are those of 2024-01-02.
    ASSERT_EQ(run.SentLines(141).size(), 2u) << zone;
    EXPECT_NE(run.SentLines(141)[0].find("data=433100004d31000000000000e80701c2"),
              std::string::npos)
        << zone << " " << run.SentLines(141)[0];
  }
}

TEST(KRVO10ListStorageHistory, PageHeadingNamesTheRepository) {
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-vault.cfg", kHistory));
  const vtest::RunResult r =
      run.Run("KRVO10ListStorageHistory", {"-R", "2024-01-01:2024-01-10", "-V", "C1.M1.*@LIB1"},
              {{"KRVOREPORTFORMAT", "TEXT"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(HoldsInOrder(
      r.out, {"Repository Usage Report",
              "Customer(First customer) Media(LTO-5 cartridges) Repository(Main library)",
              "Tuesday, January 02, 2024", "10.00", "?"}))
      << r.out;
}

TEST(KRVO10ListStorageHistory, PairWhoseListFailsAsksNothingForIt) {
  // List-Repository fails for C1.M2: no usage history is asked for under C1.M2 (its list is
  // not that of C1.M1).
  ReportRun run;
  ASSERT_TRUE(run.Start(
      "reports-vault.cfg",
      std::string(kHistory) + "faults = ( { function = 20; code = 16; after = 1; times = 1; } );"));
  const vtest::RunResult r =
      run.Run("KRVO10ListStorageHistory", {"-R", "2024-01-01:2024-01-10", "-V", "C1.*.*"});
  EXPECT_NE(r.err.find("Cache Refresh failed"), std::string::npos) << r.err;
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::vector<std::string> usage = run.SentLines(138);
  EXPECT_EQ(usage.size(), 3u);  // INIT, LIB1 and VLT1 of C1.M1
  for (const std::string& line : usage) {
    EXPECT_NE(line.find("data=433100004d310000"), std::string::npos) << line;
  }
}

// A refused usage list (138) or move list (141) is a failed list: the run writes the rest and
// ends with 1.
TEST(KRVO10ListStorageHistory, RefusedListsFailTheRun) {
  struct Case {
    const char* fault;
    const char* message;
    const char* kept;  // a row the run still writes (INIT, LIB1 and VLT1 are listed in turn)
  } cases[] = {
      {"{ function = 138; code = 44; after = 1; times = 1; }",
       "Repository Usage List Failed: Database Read Failed",
       "\"Wednesday, January 03, 2024\",0,0,0.00,Main library,Vault one,4,"},  // VLT1's section
      {"{ function = 141; code = 44; times = 1; }",
       "Repository Move Stats List Failed: Database Read Failed",
       "\"Tuesday, January 02, 2024\",8,12,10.00,,,,,,,"},
  };
  for (const auto& c : cases) {
    ReportRun run;
    ASSERT_TRUE(
        run.Start("reports-vault.cfg", std::string(kHistory) + "faults = ( " + c.fault + " );"));
    const vtest::RunResult r =
        run.Run("KRVO10ListStorageHistory", {"-R", "2024-01-01:2024-01-10", "-V", "C1.M1.*"});
    EXPECT_EQ(r.exitCode, 1) << c.fault << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Run incomplete: Lists Failed(1) Updates Refused(0) Connection Lost(No)"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find(c.kept), std::string::npos) << r.out;
  }
}
