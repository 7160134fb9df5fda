// KRVO10ListRepositories against the stand-in: rows per media type, filters and totals.
#include <gtest/gtest.h>

#include <string>

#include "ReportRunSupport.h"

// Compares the whole CSV output for three filters. The part after @ picks repositories by their
// ID, and the totals add up only the rows shown: capacity 100 + 500 + 100 + 100 is 800 for the
// full list and 300 for LIB1 alone. A repository that matches nothing is no error: captions, a
// blank line and zero totals remain, and the exit code is 0.
TEST(KRVO10ListRepositories, RowsAndTotalsByFilter) {
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-vault.cfg"));
  struct Case {
    const char* filter;
    std::string rows;
  } cases[] = {
      {"*.*.*",
       "C1,First customer,M1,LTO-5 cartridges,INIT,Initial,0,0,0,0,0,\n"
       "C1,First customer,M1,LTO-5 cartridges,LIB1,Main library,100,40,2,3,100,\n"
       "C1,First customer,M1,LTO-5 cartridges,VLT1,Vault one,500,120,5,1,50,\n"
       "C1,First customer,M2,LTO-6 cartridges,INIT,Initial,0,0,0,0,0,\n"
       "C1,First customer,M2,LTO-6 cartridges,LIB1,Main library,100,40,2,3,100,\n"
       "D1,Second customer,M1,DLT tapes,INIT,Initial,0,0,0,0,0,\n"
       "D1,Second customer,M1,DLT tapes,LIB1,Main library,100,40,2,3,100,\n"
       "\n,,,,,Totals,800,240,11,10,350,\n"},
      {"*.*.*@LIB1",
       "C1,First customer,M1,LTO-5 cartridges,LIB1,Main library,100,40,2,3,100,\n"
       "C1,First customer,M2,LTO-6 cartridges,LIB1,Main library,100,40,2,3,100,\n"
       "D1,Second customer,M1,DLT tapes,LIB1,Main library,100,40,2,3,100,\n"
       "\n,,,,,Totals,300,120,6,9,300,\n"},
      {"*.*.*@NONE", "\n,,,,,Totals,0,0,0,0,0,\n"},
  };
  for (const Case& c : cases) {
    const vtest::RunResult r = run.Run("KRVO10ListRepositories", {"-V", c.filter});
    EXPECT_EQ(r.exitCode, 0) << c.filter << "\n" << r.err;
    // The rows already end with the totals line; the added newline is the blank line that closes
    // the output.
    EXPECT_EQ(r.out, "ID,Description,ID,Description,ID,Description,Capacity,Usage,Incoming,"
                     "Outgoing,Assigned,\n" + c.rows + "\n")
        << c.filter;
  }
}

// The filter leaves a single row, so the row and the totals show the same capacity. The second 100
// is looked for after Totals and therefore has to come from the totals line.
TEST(KRVO10ListRepositories, PageTextHeadingAndTotals) {
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-vault.cfg"));
  const vtest::RunResult r =
      run.Run("KRVO10ListRepositories", {"-V", "D1.*.*@LIB1"}, {{"KRVOREPORTFORMAT", "TEXT"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(HoldsInOrder(r.out, {"Repository Listing", "Capacity", "D1", "Second customer",
                                   "Main library", "100", "Totals", "100"}))
      << r.out;
}

TEST(KRVO10ListRepositories, PairWhoseListFailsIsSkipped) {
  // The second List-Repository (C1.M2) fails: its section is left out, never filled with the
  // repositories of C1.M1.
  ReportRun run;
  // `after = 1` lets the list for C1.M1 through and `times = 1` limits the fault to the next
  // request, so the list for D1.M1 succeeds again.
  ASSERT_TRUE(run.Start("reports-vault.cfg",
                        "faults = ( { function = 20; code = 16; after = 1; times = 1; } );"));
  const vtest::RunResult r = run.Run("KRVO10ListRepositories", {"-V", "*.*.*"});
  // The totals leave out the skipped section too. Against the full listing they fall by C1.M2's
  // LIB1 row: capacity 800 - 100 = 700, usage 240 - 40 = 200, incoming 11 - 2 = 9, outgoing 10 - 3
  // = 7 and assigned 350 - 100 = 250.
  EXPECT_EQ(r.out,
            "ID,Description,ID,Description,ID,Description,Capacity,Usage,Incoming,"
            "Outgoing,Assigned,\n"
            "C1,First customer,M1,LTO-5 cartridges,INIT,Initial,0,0,0,0,0,\n"
            "C1,First customer,M1,LTO-5 cartridges,LIB1,Main library,100,40,2,3,100,\n"
            "C1,First customer,M1,LTO-5 cartridges,VLT1,Vault one,500,120,5,1,50,\n"
            "D1,Second customer,M1,DLT tapes,INIT,Initial,0,0,0,0,0,\n"
            "D1,Second customer,M1,DLT tapes,LIB1,Main library,100,40,2,3,100,\n"
            "\n,,,,,Totals,700,200,9,7,250,\n\n");
  EXPECT_NE(r.err.find("Cache Refresh failed"), std::string::npos) << r.err;
}
