// KRVO10Reconcile against the stand-in: one volume per row of the decision table, the reports of
// the four phases, the error file, the server's state afterwards and the requests sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "VaultSupport.h"

namespace {

using Row = std::vector<std::string>;

constexpr unsigned kAddVolume = 11, kUpdateVolume = 15, kAddCertificate = 144;

class Reconcile : public ::testing::Test {
 protected:
  void Start(const std::string& extra = "") {
    ASSERT_TRUE(server.Start("vault-reconcile.cfg", extra));
  }
  // Reconciles LIB1 against the scan fixture; the volume filter keeps D1 out.
  vtest::RunResult Run(std::vector<std::string> args = {},
                       std::map<std::string, std::string> env = {}) {
    std::vector<std::string> all = {
        "-R", "LIB1", "-l", vtest::FixturePath("vault-reconcile-scan.txt"), "-V", "C1.*.*"};
    all.insert(all.end(), args.begin(), args.end());
    return vault::Run("KRVO10Reconcile", server, all, env);
  }
  // Phase 2 rows by volume: the eleven values after the sequence number.
  static std::map<std::string, Row> Phase2(const std::string& out) {
    std::map<std::string, Row> rows;
    for (Row row : vault::Rows(out)) {
      if (row.size() < 10 || row[1].rfind("C1.", 0) != 0) continue;
      row.resize(11);
      rows[row[1]] = row;
    }
    return rows;
  }
  std::string Flags(const std::string& media, const std::string& volume) {
    return vault::FindVolume(server, "C1", media, volume)["flags"];
  }

  vault::Server server;
};

TEST_F(Reconcile, DecisionTableReportsFilesAndServerState) {
  Start();
  const std::string errors = server.File("errors.csv");
  vtest::RunResult r = Run({"-e", errors, "-C", "-d", "Audit, June", "-a", "-G", "24", "-A", "3"},
                           {{"KRVORECONCILETEXT6", "Found here, placed elsewhere"}});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;

  // Phase 2: sequence, barcode, current, target (empty when it is the current), move time
  // (age of an external move), overdue, scanned, move user, status column, notes, attribute.
  const std::map<std::string, Row> rows = Phase2(r.out);
  const std::map<std::string, Row> expected = {
      {"C1.L5.R0",
       {"1", "C1.L5.R0", "Main library", "", "", "No", "Yes", "", "OK", "Reconciled", "POOL-A"}},
      {"C1.L5.R1",
       {"2", "C1.L5.R1", "Offsite vault", "Main library", "H2:00:00", "No", "Yes", "", "OK",
        "Reconciled (Confirmed)", ""}},
      {"C1.L5.R1B",
       {"3", "C1.L5.R1B", "Main library", "Direct vault", "D1:00:00:01", "No", "No", "", "OK",
        "Reconciled (Confirmed)", ""}},
      {"C1.L5.R3A",
       {"4", "C1.L5.R3A", "Main library", "Offsite vault", "D3:03:00:00", "No", "Yes", "", "OK",
        "Pending confirmation", ""}},
      {"C1.L5.R3B",
       {"5", "C1.L5.R3B", "Main library", "Offsite vault", "", "No", "No", "", "OK",
        "Pending confirmation", ""}},
      {"C1.L5.R3C",
       {"6", "C1.L5.R3C", "Offsite vault", "Main library", "D1:00:00:00", "No", "No", "", "OK",
        "Pending confirmation", ""}},
      {"C1.L5.R5",
       {"7", "C1.L5.R5", "Main library", "", "", "No", "No", "", "NOT-OK", "Absent from Scan-Map",
        ""}},
      {"C1.L5.R6A",
       {"8", "C1.L5.R6A", "Offsite vault", "", "", "No", "Yes", "", "NOT-OK",
        "Found here, placed elsewhere", ""}},
      {"C1.L5.R6B",
       {"9", "C1.L5.R6B", "Direct vault", "", "", "No", "Yes", "", "NOT-OK",
        "Found here, placed elsewhere", ""}},
      {"C1.L5.R7",
       {"10", "C1.L5.R7", "Offsite vault", "Main library", "D8:00:00:00", "Yes", "No", "", "NOT-OK",
        "Overdue at subject repository", "a pool name longer t"}},
      {"C1.L5.R8A",
       {"11", "C1.L5.R8A", "Main library", "Offsite vault", "D5:00:00:00", "Yes", "Yes",
        "operator1", "NOT-OK", "Overdue at target repository", ""}},
      {"C1.L5.R8B",
       {"12", "C1.L5.R8B", "Main library", "Offsite vault", "D12:00:00:00", "Yes", "No", "",
        "NOT-OK", "Overdue at target repository", ""}},
      {"C1.L5.R9",
       {"13", "C1.L5.R9", "Offsite vault", "", "", "No", "Yes", "", "?", "Given grace", ""}},
      {"C1.L6.S601",
       {"14", "C1.L6.S601", "Main library", "", "", "No", "Yes", "", "OK", "Reconciled", ""}},
  };
  EXPECT_EQ(rows, expected);  // R4 and CB1 are out of scope: no row, no sequence number

  // Phases 3 and 4.
  const std::vector<std::string> lines = vault::Lines(r.out);
  auto follows = [&](const std::vector<std::string>& block) {
    for (size_t i = 0; i + block.size() <= lines.size(); ++i) {
      if (std::equal(block.begin(), block.end(), lines.begin() + static_cast<long>(i))) {
        return true;
      }
    }
    return false;
  };
  // R0 follows the refused line BAD!1: it takes the customer and media of the last line that
  // parsed (C1,L6), not those of the refused one.
  EXPECT_TRUE(follows({"Seq.,Barcode,", "1,C1.L5.ZZ999,", "2,C1.L6.R0,", "3,D1.L5.EX001,"}))
      << r.out;
  EXPECT_TRUE(follows({
      "Metric,Count,",
      "Phase 1: Read from Scan-File,12,",
      "Phase 1: Loaded successfully from Scan-File,11,",
      "Phase 1: Loaded unsuccessfully from Scan-File,+ 1,",
      "",
      "Phase 2: Reconciled,2,",
      "Phase 2: Reconciled (Confirmed),2,",
      "Phase 2: Confirmation Bypass,0,",
      "Phase 2: Pending confirmation,3,",
      "Phase 2: Out of scope,2,",
      "Phase 2: Absent from Scan-Map,+ 1,",
      "\"Phase 2: Found here, placed elsewhere\",+ 2,",
      "Phase 2: Overdue at subject repository,+ 1,",
      "Phase 2: Overdue at target repository,+ 2,",
      "Phase 2: Given grace,+ 1,",
      "Phase 3: Unreferenced Scan-Map items,+ 3,",
      "Phase 4: Total Errors,10,",
  })) << r.out;
  // Aging of external moves: R1 (2 hours), R7 (8 days) and R3C (moving in the future) come in;
  // R1B (1 day), R3A (3 days), R8A (5 days) and R8B (12 days) go out; R3B moves internally.
  EXPECT_TRUE(follows({
      "Duration,Incoming,Outgoing,",
      "less than 1 day,1,0,",
      "less than 2 days,0,1,",
      "less than 3 days,0,0,",
      "less than 4 days,0,1,",
      "less than 5 days,0,0,",
      "less than 6 days,0,1,",
      "less than 7 days,0,0,",
      "less than 8 days,0,0,",
      "less than 9 days,1,0,",
      "9 or more days,1,1,",
  })) << r.out;

  // The error file: values with a comma are quoted.
  EXPECT_EQ(vtest::ReadFile(errors),
            "phase,sequence,barcode,volume,movedate,moveduration,userid,error\n"
            "1,12,\"C1,L5,BAD!1\",N/A,,,,Failed barcode resolution\n"
            "2,7,N/A,C1.L5.R5,,,,Absent from Scan-Map\n"
            "2,8,N/A,C1.L5.R6A,,,,\"Found here, placed elsewhere\"\n"
            "2,9,N/A,C1.L5.R6B,,,,\"Found here, placed elsewhere\"\n"
            "2,10,N/A,C1.L5.R7,2025-06-07 12:00:00,D8:00:00:00,,Overdue at subject repository\n"
            "2,11,N/A,C1.L5.R8A,2025-06-10 12:00:00,D5:00:00:00,operator1,Overdue at target "
            "repository\n"
            "2,12,N/A,C1.L5.R8B,2025-06-03 12:00:00,D12:00:00:00,,Overdue at target repository\n"
            "3,0,,C1.L5.ZZ999,,,,Unreferenced\n"
            "3,0,,C1.L6.R0,,,,Unreferenced\n"
            "3,0,,D1.L5.EX001,,,,Unreferenced\n");

  // The server afterwards: audit flags set for the errors, cleared for the reconciled and
  // pending, kept for grace; arrivals confirmed with their slots; the unknown volume added.
  const std::map<std::string, std::string> flags = {
      {"R0", ""},     {"R1", "M"},    {"R1B", "M"},  {"R3A", "M"}, {"R3B", "IM"},
      {"R3C", "M"},   {"R5", "a"},    {"R6A", "aC"}, {"R6B", "a"}, {"R7", "aMo"},
      {"R8A", "aMo"}, {"R8B", "aMo"}, {"R9", "C"},   {"R4", ""},
  };
  for (const auto& [volume, expectedFlags] : flags) {
    EXPECT_EQ(Flags("L5", volume), expectedFlags) << volume;
  }
  const vault::DumpVolume r1 = vault::FindVolume(server, "C1", "L5", "R1");
  EXPECT_EQ(r1["confirmedRepository"], "LIB1");
  EXPECT_EQ(r1["confirmedSlot"], "12");
  const vault::DumpVolume r1b = vault::FindVolume(server, "C1", "L5", "R1B");
  EXPECT_EQ(r1b["confirmedRepository"], "VLT2");
  EXPECT_EQ(r1b["confirmedSlot"], "4");
  const vault::DumpVolume added = vault::FindVolume(server, "C1", "L5", "ZZ999");
  ASSERT_TRUE(added.found);
  EXPECT_EQ(added["currentRepository"], "INIT");
  EXPECT_EQ(server.Sent(kAddVolume).size(), 2u);  // ZZ999 and C1.L6.R0; EX001 exists
  EXPECT_EQ(server.Sent(kUpdateVolume).size(), 11u);

  // One certificate per media type, for the subject, with the description.
  const std::vector<vtest::LoggedRequest> certificates = server.Sent(kAddCertificate);
  ASSERT_EQ(certificates.size(), 2u);
  EXPECT_EQ(Field(certificates[0].data, 0, 4), "C1");
  EXPECT_EQ(Field(certificates[0].data, 4, 4), "L5");
  EXPECT_EQ(Field(certificates[1].data, 4, 4), "L6");
  EXPECT_EQ(Field(certificates[1].data, 8, 4), "LIB1");
  EXPECT_EQ(Field(certificates[1].data, 12, 40), "Audit, June");
  EXPECT_EQ(server.DumpSection("certificates").size(), 2u);

  const std::vector<std::string> log = vault::LogLines(r.err);
  EXPECT_TRUE(vault::HasLine(log, "QVM000E Error parsing Scan-File record at line: 12"));
  EXPECT_TRUE(vault::HasLine(log, "QVM000I Added qualifued Volume(C1.L5.ZZ999): Request OK"));
  EXPECT_TRUE(vault::HasLine(log,
                             "QVM000N Unable to add qualifued Volume(D1.L5.EX001) as it "
                             "already exists"));
  EXPECT_TRUE(vault::HasLine(log, "QVM000I \t   Item Count: 1"));
  // The run returns without the run frame's closing lines.
  EXPECT_FALSE(vault::Mentions(r.err, "Program Complete"));
  EXPECT_FALSE(vault::Mentions(r.err, "CRC values"));
}

TEST_F(Reconcile, BypassKeepsArrivalsAndNoGraceFlagsRecentConfirmations) {
  Start();
  vtest::RunResult r = Run({"-B", "-G", "0"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::map<std::string, Row> rows = Phase2(r.out);
  ASSERT_EQ(rows.count("C1.L5.R1"), 1u);
  EXPECT_EQ(rows.at("C1.L5.R1")[8], "?");
  EXPECT_EQ(rows.at("C1.L5.R1")[9], "Confirmation Bypass");
  EXPECT_EQ(rows.at("C1.L5.R9")[9], "Unexpected in Scan-Map");
  const vault::DumpVolume r1 = vault::FindVolume(server, "C1", "L5", "R1");
  EXPECT_EQ(r1["confirmedRepository"], "");
  EXPECT_EQ(r1["flags"], "aM");
  EXPECT_EQ(Flags("L5", "R9"), "aC");
  EXPECT_TRUE(server.Sent(kAddCertificate).empty());
  EXPECT_TRUE(server.Sent(kAddVolume).empty());
}

TEST_F(Reconcile, TooFewScanItemsEndsAfterPhaseOne) {
  Start();
  vtest::RunResult r = Run({"-m", "12"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(vault::Mentions(r.out, "Resolved As"));  // the load report
  EXPECT_FALSE(vault::Mentions(r.out, "Current Repository"));
  EXPECT_TRUE(vault::HasLine(vault::LogLines(r.err),
                             "QVM000E There are insufficient Scan-File items to continue. "
                             "Expected at least 12, got 11"));
  EXPECT_TRUE(server.Sent(kUpdateVolume).empty());
  EXPECT_FALSE(vault::Mentions(r.err, "Program Complete"));
}

TEST_F(Reconcile, InputThatCannotBeUsedEndsWithOne) {
  Start();
  struct Case {
    std::vector<std::string> args;
    bool viaExit;  // start-up failures end through the run frame's Exit
  } cases[] = {
      {{"-e", "/nonexistent-directory/errors.csv"}, true},
      {{"-l", "/nonexistent-directory/scan.txt"}, false},
      {{"-l", vtest::SourcePath("tests"), "-m", "0"}, false},  // a directory fails on reading
      {{"-G", "a day"}, true},
  };
  for (const Case& c : cases) {
    vtest::RunResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args[0] << r.err;
    EXPECT_EQ(vault::Mentions(r.err, "Program Complete"), c.viaExit) << c.args[0];
  }
  EXPECT_TRUE(server.Sent(kUpdateVolume).empty());
  // The subject repository is required.
  vtest::RunOptions options;
  options.args = {"-l", vtest::FixturePath("vault-reconcile-scan.txt")};
  EXPECT_EQ(vtest::RunProgram("KRVO10Reconcile", options).exitCode, 1);
}

TEST_F(Reconcile, RefusedRequestsAreLoggedCountedAndTheRunGoesOn) {
  // A short certificate reply, a refused update and a refused media list of the second customer
  // (the filter lets it in here; the first media list is the subject check's).
  Start(
      "faults = ( { function = 144; action = \"truncate\"; bytes = 100; times = 1; },\n"
      "           { function = 15; code = 16; volume = \"R5\"; },\n"
      "           { function = 8; code = 2; after = 2; } );");
  vtest::RunResult r =
      vault::Run("KRVO10Reconcile", server,
                 {"-R", "LIB1", "-l", vtest::FixturePath("vault-reconcile-scan.txt"), "-C"});
  EXPECT_EQ(r.exitCode, 1) << r.err;  // the traversal failed
  const std::vector<std::string> log = vault::LogLines(r.err);
  EXPECT_TRUE(vault::HasLine(log, "QVM000E Creation of Certificate Failed: Invalid reply length"))
      << r.err;
  EXPECT_TRUE(vault::HasLine(log, "QVM000I \t   Item Count: 1"));  // the second one
  EXPECT_TRUE(vault::HasLine(log,
                             "QVM000E Volume (C1.L5.R5) update failed: A more recent update "
                             "has been performed on this record"));
  EXPECT_TRUE(vault::HasLine(log, "QVM000E 1 Volume update(s) were refused by the server"));
  // Phases 3 and 4 still ran; the refused volume keeps its row.
  EXPECT_TRUE(vault::Mentions(r.out, "Phase 4: Total Errors"));
  EXPECT_EQ(Phase2(r.out).at("C1.L5.R5")[8], "NOT-OK");
  EXPECT_EQ(Flags("L5", "R5"), "");
}

// A scan file that the configuration names for the traversal is loaded once, when phase 2
// starts, not again for the check of the subject.
TEST_F(Reconcile, TraversalScanFileIsLoadedOnce) {
  Start();
  const std::string config = server.File("rules.cfg");
  vtest::WriteFile(config, "traversal = { scanfile = { file = \"" +
                               vtest::FixturePath("vault-reconcile-scan.txt") + "\"; }; };\n");
  vtest::RunResult r = Run({"-c", config}, {{"KRVOREPORTFORMAT", "TEXT"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(r.out, "Report Description: Scan-File Load Report"), 1u) << r.out;
  EXPECT_EQ(count(r.err, "Opening Vellamorn Scan-File"), 2u) << r.err;
  EXPECT_LT(r.out.find("Phase 1: Load Scan-Map"), r.out.find("Scan-File Load Report"));
}

// A certificate the server refuses is logged, the volumes are still reconciled and the run
// ends with 1.
TEST_F(Reconcile, RefusedCertificateEndsTheRunWithOne) {
  Start("faults = ( { function = 144; code = 16; } );");
  vtest::RunResult r = Run({"-C"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::vector<std::string> log = vault::LogLines(r.err);
  EXPECT_TRUE(vault::HasLine(log,
                             "QVM000E Creation of Certificate Failed: A more recent update "
                             "has been performed on this record"))
      << r.err;
  EXPECT_TRUE(vault::Mentions(r.err, "Run incomplete: Lists Failed(0) Updates Refused(2)"));
  EXPECT_EQ(server.Sent(kAddCertificate).size(), 2u);
  EXPECT_FALSE(server.Sent(kUpdateVolume).empty());
  EXPECT_EQ(Phase2(r.out).at("C1.L5.R5")[8], "NOT-OK");
}

}  // namespace

namespace {

// A subject the server does not know (mistyped) would mark every volume missing: it is an
// argument error before anything is written or changed.
TEST_F(Reconcile, UnknownSubjectIsAnArgumentError) {
  Start();
  const std::string errors = server.File("errors.csv");
  vtest::RunResult r = Run({"-R", "LIBX", "-e", errors});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::vector<std::string> log = vault::LogLines(r.err);
  EXPECT_TRUE(vault::HasLine(
      log, "QVM000E Argument -R names a repository that the server does not know: LIBX"))
      << r.err;
  EXPECT_TRUE(vault::HasLine(log, "QVM999N Program ended with (RC=1)"));
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(errors));
  EXPECT_TRUE(server.Sent(13).empty());  // not a volume listed
  EXPECT_TRUE(server.Sent(15).empty());
}

// A subject that only one media type knows ends the volume lists of the others, once a row was
// printed; the run goes on and ends with 0. The subject is compared over 4 characters and
// shown as given.
TEST_F(Reconcile, SubjectUnknownToAMediaTypeEndsItsVolumeList) {
  Start();
  vtest::RunResult r = Run({"-R", "CAB1X"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::map<std::string, Row> rows = Phase2(r.out);
  ASSERT_EQ(rows.count("C1.L5.CB1"), 1u) << r.out;
  EXPECT_EQ(rows.at("C1.L5.CB1")[9], "Absent from Scan-Map");
  EXPECT_EQ(rows.count("C1.L6.S601"), 0u);
  const std::vector<std::string> log = vault::LogLines(r.err);
  EXPECT_TRUE(vault::HasLine(log, "QVM000E Repository CAB1X does not exist in this Media scope"));
  EXPECT_TRUE(vault::HasLine(log, "QVM000W Exiting Volume List on request from sub-routine"));
}

}  // namespace

namespace {

// A repository list that fails says nothing about the subject: the run logs the failed list
// (the cache's message), not that the subject is missing, and ends with 1.
TEST_F(Reconcile, FailedRepositoryListIsNotAMissingSubject) {
  Start("faults = ( { function = 20; code = 16; after = 2; } );");
  vtest::RunResult r = Run();
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::vector<std::string> log = vault::LogLines(r.err);
  EXPECT_TRUE(vault::HasLine(log,
                             "QVM000E Cache Refresh failed: A more recent update has been "
                             "performed on this record"))
      << r.err;
  EXPECT_FALSE(vault::Mentions(r.err, "does not exist in this Media scope")) << r.err;
  EXPECT_TRUE(vault::Mentions(r.err, "Run incomplete: Lists Failed(1)")) << r.err;
  const std::map<std::string, Row> rows = Phase2(r.out);
  EXPECT_EQ(rows.count("C1.L5.R0"), 1u) << r.out;
  EXPECT_EQ(rows.count("C1.L6.S601"), 0u) << r.out;
}

}  // namespace
