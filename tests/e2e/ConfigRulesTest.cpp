/*
 * Checks how a volume traversal applies configured skip, translation and scan-file rules to the
 * volumes of a test server. The fixture adjusts a few move times, Init puts the rule text into the
 * session's batch record and initialises the traversal, and Walk runs it and collects the volumes
 * that reach the callback. Init must come before Walk, and it discards its own log lines and
 * requests so that later checks see the walk alone. The last test runs a listing program as a
 * whole, to show that an unusable scan file also ends a real run with an error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "KRVO10TraverseVolumes.h"
#include "KRVO10Volume_Helper.h"
#include "ListingSupport.h"
#include "ScanFileVault.h"

namespace {

// Skip and translation rules at every level, and volume rules on description, data cluster,
// container, move date, move time and scan file. @SCANFILE@ names the scan file.
const char* const kRules = R"(
traversal = {
  trace = @TRACE@;
  scanfile = { file = "@SCANFILE@"; list = true; };
  customer = (
    { id = "C2"; skip = true; },
    { id = "C1";
      translation_id = ( { filter = "C1"; value = "CX"; } );
      media = (
        { id = "M2"; skip = true; },
        { id = "M1";
          translation_customer_id = ( { filter = "C*"; value = "K1"; } );
          volume = (
            { description = "Payroll*";
              translation_id = ( { filter = "V*"; }, { filter = "V*"; value = "P~~~~"; } ); },
            { datacluster = "VAULT*"; skip = true; },
            { container = "C1.M1.BOX001"; skip = true; },
            { movedate = "2024-03-01:2024-03-31"; skip = true; },
            { move = { time = "60"; }; translation_id = ( { filter = "*"; value = "OLD-*"; } ); },
            { scanfile = true; translation_id = ( { filter = "*"; value = "S-*"; } ); }
          ); } ); },
    { id = "D*";
      media = ( { id = "M1"; volume = ( { scanfile = false; skip = true; } ); } ); }
  );
};
)";

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, as an empty text is found at every position.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

class ConfigRules : public ScanFileVault {
 protected:
  // The base class has to be set up first, because SetMoveTime talks to the server through its
  // session. A fatal failure there does not stop this function by itself, hence the explicit
  // check.
  void SetUp() override {
    ScanFileVault::SetUp();
    if (HasFatalFailure()) return;
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    // The move rule has time 60: V004, moved 120 minutes ago, falls under it, while V006, moved 10
    // minutes ago, does not and goes on to the scan-file rule.
    SetMoveTime("V004", now - 120 * 60);
    SetMoveTime("V005", now - 10 * 60);
    SetMoveTime("V006", now - 10 * 60);
    scanPath = dir.File("scan.txt");
    // Two entries name volumes the walk looks up; NOTSEEN matches no volume and must show up in
    // the report as never looked up.
    vtest::WriteFile(scanPath, "C1,M1,V006\nD1,M1,Y001\nC1,M1,NOTSEEN\n");
  }
  // Term prints the scan-file report to stdout, so it is captured to keep it out of the test
  // output. Tests that already called Term rely on a second call being harmless.
  void TearDown() override {
    testing::internal::CaptureStdout();
    trav.Term();
    testing::internal::GetCapturedStdout();
  }

  void SetMoveTime(const char* volume, uint32_t moveTime) {
    KRVO10VolumeUpdate update{};
    update.key.Set("C1", "M1", volume);
    // The stored body is read first and sent back whole, so that the update changes the move time
    // and leaves the volume's other fields as they were.
    ASSERT_EQ(KRVO10VolumeHelper_GetVolume(&session.api, "C1", "M1", volume, &update.body), 0);
    update.body.setMoveTime(moveTime);
    ASSERT_EQ(KRVO10VolumeHelper_UpdateVolume(&session.api, update), 0);
  }

  // Loads the rules into the session's batch control record and initialises the traversal.
  int Init(bool trace, const std::string& scanFile) {
    std::string text = Replace(kRules, "@SCANFILE@", scanFile);
    text = Replace(text, "@TRACE@", trace ? "true" : "false");
    config_t* tree = session.log.batch.configuration.get();
    EXPECT_EQ(config_read_string(tree, text.c_str()), CONFIG_TRUE) << config_error_text(tree);
    // The tree was filled from a string, not by the program's own loading of a file, so the flag
    // is set by hand.
    session.log.batch.configurationLoaded = 1;
    testing::internal::CaptureStdout();
    const int result = KRVO10TraveseVolumes_Init(&trav, &session.api);
    testing::internal::GetCapturedStdout();
    // Drops what setup and initialisation logged and sent. A test interested in the messages of a
    // failed initialisation must call KRVO10TraveseVolumes_Init itself.
    session.log.Take();
    standin.Mark();
    return result;
  }

  // Runs the traversal; each volume that reaches VolumeProc as listed and as translated.
  std::vector<std::string> Walk() {
    std::vector<std::string> keys;
    // The callback refers to a local vector and stays installed after Walk returns, so the
    // traversal may only run again with a new callback, as each Walk provides.
    trav.VolumeProc = [&keys](KRVO10TraverseControl& t) {
      const KRVO10VolumeKey& k = t.translatedKey;
      keys.push_back(t.FormatVolume(t) + " " + std::string(k.customerId()) + "." +
                     std::string(k.mediaId()) + "." + std::string(k.volumeId()));
      return 1;
    };
    EXPECT_EQ(trav.Run(), 1);
    return keys;
  }

  vtest::TempDir dir;
  std::string scanPath;
  // Some tests initialise and end this control several times, and the last one never initialises
  // it, yet TearDown calls Term in every case.
  KRVO10TraverseControl trav;
};

}  // namespace

TEST_F(ConfigRules, ExactKeysReachVolumeProc) {
  ASSERT_EQ(Init(false, scanPath), 1);
  testing::internal::CaptureStdout();
  const std::vector<std::string> keys = Walk();
  const std::string walkOutput = testing::internal::GetCapturedStdout();
  // The first matching volume rule decides. V001 matches the description rule, where P~~~~ puts a
  // P before its four characters; V003 is missing because its data cluster is skipped. The
  // container rule drops what is in BOX001, not BOX001 itself, which matches no rule and keeps its
  // name. Y001 stays because it is in the scan file, and Z001 because D1 has rules for M1 only.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "C1.M1.BOX001 K1.M1.BOX001",
                      "C1.M1.V001 K1.M1.PV001",
                      "C1.M1.V002 K1.M1.PV002",
                      "C1.M1.V004 K1.M1.OLD-V004",
                      "C1.M1.V005 K1.M1.OLD-V005",  // internal move: time not considered
                      "C1.M1.V006 K1.M1.S-V006",
                      "D1.M1.Y001 D1.M1.Y001",
                      "D1.M2.Z001 D1.M2.Z001",
                  }));
  EXPECT_EQ(walkOutput.find("TRACE:"), std::string::npos);

  // The customer is translated twice, and the second step starts from the result of the first: the
  // media rule's filter C* is applied to CX, giving K1.
  const std::vector<std::string> log = session.log.Take();
  for (const char* line : {"QVM000I Translating Customer-ID from 'C1' to 'CX'",
                           "QVM000I Translating Customer-ID from 'CX' to 'K1'",
                           "QVM000I Translating Volume-ID from 'V001' to 'PV001'",
                           "QVM000I Translating Volume-ID from 'V004' to 'OLD-V004'",
                           "QVM000I Initializaing Attribute Control: Index[0]"}) {
    EXPECT_TRUE(CapturedLog::Contains(log, line)) << line;
  }
  // Skipped customers and media are not listed further.
  for (const vtest::LoggedRequest& r : standin.Sent(8)) EXPECT_NE(Field(r.data, 0, 4), "C2");
  // Customer and media each fill four bytes padded with NULs. The explicit length of 8 is needed,
  // since the literal would otherwise end at the first NUL.
  for (const vtest::LoggedRequest& r : standin.Sent(13)) {
    EXPECT_NE(r.data.substr(0, 8), std::string("C1\0\0M2\0\0", 8));
  }

  // The scan-file rule counted its lookups; Term reports them.
  testing::internal::CaptureStdout();
  // The second number counts lookups: 0 for NOTSEEN and 1 for V006 and Y001, which makes two
  // entries scanned at least once. One of the two lookups that missed is BOX001, which passes all
  // earlier rules and reaches the scan-file rule without being listed.
  trav.Term();
  const std::string report = testing::internal::GetCapturedStdout();
  EXPECT_NE(report.find("Traversal Scan-File"), std::string::npos);
  EXPECT_TRUE(std::regex_search(report, std::regex("C1\\.M1\\.NOTSEEN +1 +0 No lookup")));
  EXPECT_TRUE(std::regex_search(report, std::regex("C1\\.M1\\.V006 +1 +1")));
  EXPECT_TRUE(std::regex_search(report, std::regex("D1\\.M1\\.Y001 +1 +1")));
  EXPECT_TRUE(std::regex_search(report, std::regex("Total scanned at least once +2")));
  EXPECT_TRUE(std::regex_search(report, std::regex("Total scanned but not in Scan-File +2")));
  testing::internal::CaptureStdout();
  trav.Term();  // reports once
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ConfigRules, TraceLinesOfOneVolume) {
  ASSERT_EQ(Init(true, scanPath), 1);
  // Narrowing the walk to one volume keeps the trace short enough to compare as a whole;
  // customers, media and volumes outside the filter leave no rule lines.
  trav.filterText = "C1.M1.V001";
  testing::internal::CaptureStdout();
  EXPECT_EQ(Walk(), (std::vector<std::string>{"C1.M1.V001 K1.M1.PV001"}));
  const std::string trace = testing::internal::GetCapturedStdout();
  // Three items are announced but only two are tried, because the search stops at C1 and never
  // reaches D*. The value is the listed C1, not the translated CX.
  const std::string customer =
      "TRACE: Looking for element 'customer'\n"
      "TRACE: There are 3 items in the 'customer' element\n"
      "TRACE: Element(id) Filter(C2) Value(C1): false\n"
      "TRACE: Element(id) Filter(C1) Value(C1): true\n";
  const std::string media =
      "TRACE: Looking for element 'media'\n"
      "TRACE: There are 2 items in the 'media' element\n"
      "TRACE: Element(id) Filter(M2) Value(M1): false\n"
      "TRACE: Element(id) Filter(M1) Value(M1): true\n";
  // Each level searches again from the top: customer alone, then customer and media, then
  // customer, media and volume. That is why the customer block appears three times and the media
  // block twice.
  EXPECT_EQ(trace,
            customer + customer + media + customer + media +
                "TRACE: Looking for element 'volume'\n"
                "TRACE: There are 6 items in the 'volume' element\n"
                "TRACE: Element(description) Filter(Payroll*) Value(Payroll backup): true\n");
}

TEST_F(ConfigRules, TraceEndsAtTheMatchingRule) {
  ASSERT_EQ(Init(true, scanPath), 1);
  trav.filterText = "C1.M1.V003";  // has a description, but not flag N
  testing::internal::CaptureStdout();
  EXPECT_TRUE(Walk().empty());
  const std::string trace = testing::internal::GetCapturedStdout();
  // Only the volume part is compared, as the test above covers the customer and media blocks.
  const size_t volume = trace.find("TRACE: Looking for element 'volume'");
  ASSERT_NE(volume, std::string::npos);
  // The data cluster rule matches and skips the volume, so the four rules after it leave no trace
  // line.
  EXPECT_EQ(trace.substr(volume),
            "TRACE: Looking for element 'volume'\n"
            "TRACE: There are 6 items in the 'volume' element\n"
            "TRACE: Element(description) Filter(Payroll*) Value(): false\n"
            "TRACE: Element(datacluster) Filter(VAULT*) Value(VAULT_1): true\n");
}

TEST_F(ConfigRules, AScanFileThatDoesNotLoadFailsInit) {
  EXPECT_EQ(Init(false, dir.File("missing-scan.txt")), 0);
  // Its rules cannot be applied: Run walks nothing and the run ends with 1.
  bool visited = false;
  // A callback of its own instead of Walk, because Walk expects Run to return 1 and here it must
  // return 0 without a single call.
  trav.VolumeProc = [&visited](KRVO10TraverseControl&) {
    visited = true;
    return 1;
  };
  EXPECT_EQ(trav.Run(), 0);
  EXPECT_FALSE(visited);
  EXPECT_EQ(standin.SentCount(), 0u);
  EXPECT_TRUE(CapturedLog::Contains(
      session.log.Take(), "QVM000E Volumes not walked: the configured Scan-File is not loaded"));
  // The caller passes 0 and still gets 1: the failed walk is remembered in the batch record, so a
  // program cannot end as if its listing were complete.
  EXPECT_EQ(session.log.batch.ExitCode(0), 1);
  // Initialises once more without the Init helper, which would throw away the log line checked
  // here.
  testing::internal::CaptureStdout();
  (void)KRVO10TraveseVolumes_Init(&trav, &session.api);  // the log below says what it did
  testing::internal::GetCapturedStdout();
  const std::vector<std::string> log = session.log.Take();
  // The line is matched by its beginning and its end, since the directory in between differs from
  // run to run.
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.find("QVM000E Scan-File '") == 0 &&
           line.find("missing-scan.txt' could not be loaded") != std::string::npos;
  })) << ::testing::PrintToString(log);

  // Without a scan file named the traversal starts with an empty one.
  config_setting_remove(config_lookup(session.log.batch.configuration.get(), "traversal"),
                        "scanfile");
  // Called directly, as the helper would load the rule text again and bring the removed setting
  // back. The scan-file rules remain in the tree and now look into an empty set.
  EXPECT_EQ(KRVO10TraveseVolumes_Init(&trav, &session.api), 1);
  EXPECT_EQ(trav.scanFile.keySet.size(), 0u);
  EXPECT_FALSE(Walk().empty());
  // Neither does an empty name.
  trav.Term();
  // Begins again with an empty tree, because the last one had its scanfile setting removed. The
  // helper then fills in file = "".
  session.log.batch.configuration.Reset();
  EXPECT_EQ(Init(false, ""), 1);
  EXPECT_FALSE(Walk().empty());
}

TEST_F(ConfigRules, AProgramWhoseScanFileDoesNotLoadEndsWithOne) {
  // The rule skips every volume that is not in the scan file: without the file a listing
  // would be empty and look complete.
  const std::string config = dir.File("rules.cfg");
  // A single rule for all customers and media, so each volume's fate depends on the scan file
  // alone.
  vtest::WriteFile(config, "traversal = { scanfile = { file = \"" + dir.File("missing-scan.txt") +
                               "\"; }; customer = ( { id = \"*\"; media = ( { id = \"*\"; "
                               "volume = ( { scanfile = false; skip = true; } ); } ); } ); };\n");
  const vtest::RunResult r =
      listing::Run("KRVO10ListHistory", standin, {"-R", "2025-06-14:2025-06-15", "-c", config});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("Volumes not walked: the configured Scan-File is not loaded"),
            std::string::npos)
      << r.err;
  // The run must stop before asking for volumes, not merely return 1 after printing an incomplete
  // listing.
  EXPECT_EQ(standin.Sent(13).size(), 0u);  // no List-Volume
}
