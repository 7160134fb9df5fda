// KRVO10Inventory against the stand-in: the volume list, media totals and the scan list.
#include <gtest/gtest.h>

#include <string>

#include "ReportRunSupport.h"

TEST(KRVO10Inventory, ListTotalsAndScanList) {
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-vault.cfg"));
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-V", "C1.M1.*"},
       "Seq.,Barcode,Location,Repository,Expiry,Next Move,Last Move,GDup,CDup,Container,\n"
       "1,C1.M1.BOX001,No-Alloc [0],Vault one,Permanent,Permanent,,0,0,Is-Container:1,\n"
       "2,C1.M1.V0001,RACK-A [12],Main library [12],2025-01-01,2024-03-15,2024-01-02 "
       "12:00:00,1,2,,\n"
       "3,C1.M1.V0002,No-Alloc [0],Vault one,Permanent,2024-03-14,,0,0,,\n"
       // slot 60 lies in no zone: the location stays empty
       "4,C1.M1.V0003,[0],Main library [60],2024-12-31,Permanent,,0,0,,\n"
       "5,C1.M1.V0004,No-Alloc [0],Vault one,Permanent,2024-03-20,,0,0,C1.M1.BOX001,\n"
       "6,C1.M1.V0005,RACK-A [3],Main library [3],Permanent,Permanent,,0,0,,\n\n"},
      {{"-N", "-V", "C1.M1.V000[12]"},
       "Seq.,Barcode,Location,Repository,Expiry,Next Move,Last Move,GDup,CDup,Container,\n"
       "1,C1.M1.V0001,Unresolved [0],Main library [12],2025-01-01,2024-03-15,2024-01-02 "
       "12:00:00,1,2,,\n"
       "2,C1.M1.V0002,Unresolved [0],Vault one,Permanent,2024-03-14,,0,0,,\n\n"},
      {{"-M", "2"},
       "Seq.,Customer,Media,Total,Moving,\n"
       "1,First customer,LTO-5 cartridges,6,2,\n"
       "2,First customer,LTO-6 cartridges,1,0,\n"
       "3,Second customer,DLT tapes,1,1,\n\n"},
  };
  for (const Case& c : cases) {
    const vtest::RunResult r = run.Run("KRVO10Inventory", c.args);
    EXPECT_EQ(r.exitCode, 0) << c.args[0] << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0];
  }
  // Only the first run resolves (the volumes in a slot); N sends none; media totals list no
  // volumes.
  EXPECT_EQ(run.SentLines(35).size(), 3u);
  EXPECT_EQ(run.SentLines(13).size(), 2u);

  // The scan list replaces the report, also with mode 2.
  for (const char* mode : {"1", "2"}) {
    const vtest::RunResult r = run.Run("KRVO10Inventory", {"-R", "-M", mode, "-V", "C1.*.*"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(
        HoldsInOrder(r.out, {"#\n# This Vellamorn-Scan File was produced by KRVO10Inventory\n",
                             "#\nC1.M1.BOX001\nC1.M1.V0001\nC1.M1.V0002\nC1.M1.V0003\n"
                             "C1.M1.V0004\nC1.M1.V0005\nC1.M2.V1001\n#\n"
                             "# End of Scan-File (7 records produced)\n#\n"}))
        << mode << "\n"
        << r.out;
    EXPECT_EQ(r.out.find("Seq."), std::string::npos);
  }
}

TEST(KRVO10Inventory, FailedContainerAndExpiryLookups) {
  ReportRun run;
  // The container comes from the container list (one request), never from Get-Container.
  ASSERT_TRUE(run.Start("reports-vault.cfg", "", {"--fault", "108:4", "--fault", "177:4"}));
  const vtest::RunResult r = run.Run("KRVO10Inventory", {"-e", "-V", "C1.M1.V000[14]"});
  // The refused container list is a failed list: the report is written, the run ends with 1.
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("Run incomplete: Lists Failed(1)"), std::string::npos) << r.err;
  EXPECT_EQ(
      r.out,
      "Seq.,Barcode,Location,Repository,Expiry,Next Move,Last Move,GDup,CDup,Container,\n"
      "1,C1.M1.V0001,RACK-A [12],Main library [12],Permanent,2024-03-15,2024-01-02 12:00:00,1,2,,\n"
      "2,C1.M1.V0004,No-Alloc [0],Vault one,Permanent,2024-03-20,,0,0,error,\n\n");
  EXPECT_EQ(run.SentLines(177).size(), 2u);
  EXPECT_EQ(run.SentLines(108).size(), 1u);
  EXPECT_TRUE(run.SentLines(89).empty());
}

TEST(KRVO10Inventory, AttributeColumnsHaveCaptions) {
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-vault.cfg",
                        "attributeTypes = ( { customer = \"C1\"; type = 5; name = \"Pool\"; } );\n"
                        "attributes = ( { customer = \"C1\"; media = \"M1\"; volume = \"V0001\"; "
                        "type = 5; value = \"DAILY\"; } );"));
  const vtest::RunResult r = run.Run("KRVO10Inventory", {"-A", "5", "-V", "C1.M1.V000[12]"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(HoldsInOrder(r.out, {"Container,", ",\n1,C1.M1.V0001,", ",DAILY,\n2,C1.M1.V0002,"}))
      << r.out;
  // As many captions as values on every row.
  const std::string captions = r.out.substr(0, r.out.find('\n'));
  EXPECT_EQ(std::count(captions.begin(), captions.end(), ','), 11) << captions;
}

TEST(KRVO10Inventory, ScanListReadsBackIntoReconciliation) {
  // The scan list of a repository, written with -R, is a scan file that reconciliation reads:
  // every key text resolves to its volume.
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-vault.cfg"));
  const vtest::RunResult list = run.Run("KRVO10Inventory", {"-R", "-V", "C1.M1.*@LIB1"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  const std::string scan = run.File("scan.txt");
  vtest::WriteFile(scan, list.out);
  const vtest::RunResult r =
      run.Run("KRVO10Reconcile", {"-R", "LIB1", "-l", scan, "-m", "1", "-V", "C1.M1.*"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("NOT-OK"), std::string::npos) << r.out;
  EXPECT_TRUE(HoldsInOrder(r.out, {"Resolved As", "C1.M1.V0001,C1.M1.V0001,OK,",
                                   "C1.M1.V0003,C1.M1.V0003,OK,", "C1.M1.V0005,C1.M1.V0005,OK,"}))
      << r.out;
  EXPECT_NE(r.out.find("Phase 1: Loaded successfully from Scan-File,3,"), std::string::npos)
      << r.out;
}
