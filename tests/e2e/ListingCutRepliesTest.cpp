// Listing programs whose own list replies arrive with their records cut: the server answered
// 0, but the reply holds fewer records than it counts. The run reports a failed list and ends
// with 1 instead of listing the records that arrived as if they were all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReportRunSupport.h"

namespace {

// Both samples share usageKey 1 and lie 100 seconds apart on 2024-01-02, inside the -R range of
// the usage case. A list of two is the least that can lose a record and still deliver one.
constexpr const char* kUsage = R"(
volumeUsage = ( { usageKey = 1; time = 1704196800; score = 80; },
                { usageKey = 1; time = 1704196900; score = 60; } );
)";

// Serves two cases of the table, one cutting the usage list and one the move list. Days count from
// 1970-01-01, so 19724 is 2024-01-02 and 19725 is 2024-01-03, both inside the -R range. Each usage
// record and each move involves LIB1, the repository the -V filter names.
constexpr const char* kStorage = R"(
repositoryUsage = (
  { customer = "C1"; media = "M1"; repository = "LIB1"; day = 19724; samples = 1; low = 1; high = 1; sum = 1; },
  { customer = "C1"; media = "M1"; repository = "LIB1"; day = 19725; samples = 1; low = 2; high = 2; sum = 2; } );
repositoryMoves = (
  { customer = "C1"; media = "M1"; date = "2024-01-03"; from = "LIB1"; to = "VLT1"; hour3 = 1; },
  { customer = "C1"; media = "M1"; date = "2024-01-03"; from = "VLT1"; to = "LIB1"; hour4 = 1; } );
)";

std::string Cut(unsigned function, unsigned bytes) {
  return "faults = ( { function = " + std::to_string(function) +
         "; action = \"truncate\"; bytes = " + std::to_string(bytes) + "; } );";
}

}  // namespace

// Each case runs twice on the same data, first whole and then cut. Only the pair proves the point:
// without the clean first run, an exit code of 1 could come from a bad fixture or argument.
TEST(ListingCutReplies, FailTheRun) {
  struct Case {
    const char* program;
    const char* fixture;
    std::string data;
    std::string cut;
    std::vector<std::string> args;
    // Names the list that failed, since KRVO10ListStorageHistory and KRVO10ListDRStrategies each
    // appear with two different lists cut.
    const char* message;
  } cases[] = {
      {"KRVO10ListClients",
       "reports-users.cfg",
       "clients = ( { program = 34; user = \"a\"; time = 1704196800; connections = 1; },\n"
       "            { program = 27; user = \"b\"; time = 1704196800; connections = 2; } );",
       Cut(106, 184),
       {},
       "Client List Failed: Invalid reply length"},
      // Two intervals within the heartbeat: the whole list ends the range without an outage.
      {"KRVO10ListOutages",
       "reports-users.cfg",
       "outages = ( { start = 1704153600; end = 1704153660; },\n"
       "            { start = 1704153660; end = 1704153750; } );",
       Cut(127, 8),
       {"-R", "2024-01-01:2024-01-10"},
       "Outage List Failed: Invalid reply length"},
      {"KRVO10ListUsage",
       "reports-vault.cfg",
       kUsage,
       Cut(112, 316),
       {"-R", "2024-01-01:2024-01-31"},
       "Volume Usage List Failed: Invalid reply length"},
      {"KRVO10ListStorageHistory",
       "reports-vault.cfg",
       kStorage,
       Cut(138, 24),
       {"-R", "2024-01-01:2024-01-10", "-V", "C1.M1.*@LIB1"},
       "Repository Usage List Failed: Invalid reply length"},
      {"KRVO10ListStorageHistory",
       "reports-vault.cfg",
       kStorage,
       Cut(141, 132),
       {"-R", "2024-01-01:2024-01-10", "-V", "C1.M1.*@LIB1"},
       "Repository Move Stats List Failed: Invalid reply length"},
      {"KRVO10ListHistory",
       "listhistory.cfg",
       "",
       Cut(58, 84),
       {"-R", "2025-06-14:2025-06-15"},
       "Tracking List Failed: Invalid reply length"},
      {"KRVO10ListDRStrategies",
       "listdrstrategies.cfg",
       "",
       Cut(116, 5732),
       {},
       "DR Strategy List Failed: Invalid reply length"},
      {"KRVO10ListDRStrategies",
       "listdrstrategies.cfg",
       "",
       Cut(119, 28),
       {},
       "DR Strategy Item List Failed: Invalid reply length"},
  };
  for (const Case& c : cases) {
    ReportRun whole;
    ASSERT_TRUE(whole.Start(c.fixture, c.data)) << c.program;
    vtest::RunResult r = whole.Run(c.program, c.args);
    EXPECT_EQ(r.exitCode, 0) << c.program << " with whole replies\n" << r.err;

    ReportRun cut;
    ASSERT_TRUE(cut.Start(c.fixture, c.data + "\n" + c.cut)) << c.program;
    r = cut.Run(c.program, c.args);
    EXPECT_EQ(r.exitCode, 1) << c.program << " " << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.program << "\n" << r.err;
  }
}
