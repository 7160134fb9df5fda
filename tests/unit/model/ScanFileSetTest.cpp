/*
 * Exercises the scan file's set of volume keys: adding and looking up, the counters kept for each
 * entry, the sorted list, the dump report and the text written around a scan file. The fixture
 * gives each test a freshly initialised set after clearing the environment variables that steer
 * it. Tests that need another mode set a variable and call Init again, since the flags are taken
 * there. Add and Lookup change the counters at once, while GetStats and Dump derive their totals
 * from the entries later. Report output is captured from stdout, or written as a PDF whose pages
 * are counted.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "KRVO10ScanFile_Helper.h"
#include "QelReport.h"

namespace {

class ScanFileSet : public ::testing::Test {
 protected:
  void SetUp() override {
    // This must come before Init, which turns the environment into flags. Some tests leave such
    // variables set, and without the clearing the next test in the same process would start in
    // their mode.
    unsetenv("KRVOSCANFILENOPARSE");
    unsetenv("KRVOCANFILEUNQUALIFIED");
    unsetenv("KRVOUNQUALIFIEDVOLUME");
    unsetenv("KRVOREPORTFORMAT");
    KRVO10ScanFile_Init(&scanFile);
  }
  void TearDown() override { scanFile.Term(); }

  // Report lines that hold the text.
  static std::vector<std::string> LinesWith(const std::string& output, const std::string& text) {
    std::vector<std::string> found;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
  }

  KRVO10ScanFile scanFile;
};

}  // namespace

TEST_F(ScanFileSet, AddCountsInstancesAndLookupCountsOnlyWhenAsked) {
  // Add returns how many instances the key had before the call, so 0 means the key is new.
  EXPECT_EQ(scanFile.Add("C1", "M1", "V001", 0), 0u);
  EXPECT_EQ(scanFile.Add("C1", "M1", "V001", 0), 1u);
  // The last argument is a starting value for the lookups of a new key only. The 5 given here for
  // a known key is ignored, as the lookups are still 0 below.
  EXPECT_EQ(scanFile.Add("C1", "M1", "V001", 5), 2u);
  EXPECT_EQ(scanFile.Add("C1", "M2", "V001", 2), 0u);
  EXPECT_EQ(scanFile.keySet.size(), 2u);

  KRVO10ScanFileEntry* entry = nullptr;
  EXPECT_EQ(scanFile.Lookup("C1", "M1", "V001", 0, &entry), 1);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->instances, 3u);
  EXPECT_EQ(entry->lookups, 0u);
  // A miss sets the caller's pointer to null, so no entry from an earlier hit remains in it. With
  // 0 as the count argument, neither hits nor misses are counted.
  EXPECT_EQ(scanFile.Lookup("C1", "M1", "V999", 0, &entry), 0);
  EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(scanFile.misses, 0u);

  EXPECT_EQ(scanFile.Lookup("C1", "M1", "V001", 1), 1);
  EXPECT_EQ(scanFile.Lookup("C1", "M1", "V999", 1), 0);
  EXPECT_EQ(scanFile.Lookup2(KRVO10VolumeKey::Make("C1", "M2", "V001"), 1, &entry), 1);
  EXPECT_EQ(entry->lookups, 3u);  // started at 2
  scanFile.Lookup("C1", "M1", "V001", 0, &entry);
  EXPECT_EQ(entry->lookups, 1u);
  EXPECT_EQ(scanFile.misses, 1u);
}

// The widths are 4 for customer, 4 for media and 10 for volume. Lookup cuts its arguments the same
// way, so "C1XXZ" still finds "C1XX".
TEST_F(ScanFileSet, LongerTextsAreCutToTheFieldWidths) {
  scanFile.Add("C1XX", "M1YY", "VOL0000001EXTRA", 0);
  EXPECT_EQ(scanFile.Lookup("C1XXZ", "M1YYZ", "VOL0000001", 0), 1);
  EXPECT_EQ(scanFile.Entries()[0]->key.volumeId(), "VOL0000001");
}

TEST_F(ScanFileSet, KeysAreCleanedBeforeTheyAreHashed) {
  // Bytes after the terminator of a caller's key must not make another key.
  KRVO10VolumeKey dirty;
  // Each copy below includes its terminator, which leaves 'Z' bytes behind it in every field. If
  // these were hashed or compared, the same volume would be held twice.
  std::memset(&dirty, 'Z', sizeof dirty);
  std::memcpy(dirty.customer, "C1\0", 3);
  std::memcpy(dirty.media, "M1\0", 3);
  std::memcpy(dirty.volume, "V001\0", 5);
  EXPECT_EQ(scanFile.Add2(dirty, 0), 0u);
  EXPECT_EQ(scanFile.Lookup("C1", "M1", "V001", 1), 1);
  EXPECT_EQ(scanFile.Add("C1", "M1", "V001", 0), 1u);
  EXPECT_EQ(scanFile.keySet.size(), 1u);
  const KRVO10VolumeKey& held = scanFile.Entries()[0]->key;
  // The whole key is compared as 18 raw bytes (4 + 4 + 10). The explicit length is needed because
  // the expected text contains NUL bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&held), sizeof held),
            std::string("C1\0\0M1\0\0V001\0\0\0\0\0\0", 18));
}

TEST_F(ScanFileSet, UnqualifiedModeKeysOnTheVolumeAlone) {
  // The variable is set to an empty text: its presence switches the mode on, not its value.
  setenv("KRVOCANFILEUNQUALIFIED", "", 1);
  KRVO10ScanFile_Init(&scanFile);
  EXPECT_EQ(scanFile.flags, KRVO10SCANFILE_UNQUALIFIED);
  scanFile.Add("C1", "M1", "V001", 0);
  EXPECT_EQ(scanFile.Lookup("D9", "M7", "V001", 1), 1);
  // Customer and media are dropped from the key, so C2.M2 falls on the entry made for C1.M1 and
  // the earlier instance is reported.
  EXPECT_EQ(scanFile.Add("C2", "M2", "V001", 0), 1u);
  EXPECT_EQ(scanFile.Entries()[0]->key.customerId(), "");

  setenv("KRVOSCANFILENOPARSE", "1", 1);
  // A further Init reads the environment again, combines both flags and leaves the set empty.
  KRVO10ScanFile_Init(&scanFile);
  EXPECT_EQ(scanFile.flags, KRVO10SCANFILE_NOPARSE | KRVO10SCANFILE_UNQUALIFIED);
  EXPECT_EQ(scanFile.keySet.size(), 0u);
}

TEST_F(ScanFileSet, ManyKeysStayFindable) {
  char volume[16];
  for (int i = 0; i < 20000; ++i) {
    std::snprintf(volume, sizeof volume, "V%07d", i);
    ASSERT_EQ(scanFile.Add("C1", "M1", volume, 0), 0u);
  }
  KRVO10ScanFileEntry* first = scanFile.Entries()[0];
  for (int i = 0; i < 20000; i += 7) {
    std::snprintf(volume, sizeof volume, "V%07d", i);
    ASSERT_EQ(scanFile.Lookup("C1", "M1", volume, 1), 1) << volume;
  }
  // The numbers added run from 0 to 19999, so this is the first one past the end.
  EXPECT_EQ(scanFile.Lookup("C1", "M1", "V0020000", 1), 0);
  // Entries do not move while the set grows.
  EXPECT_EQ(first->key.volumeId(), "V0000000");
  EXPECT_EQ(first->lookups, 1u);
}

TEST_F(ScanFileSet, StatisticsAndTheSortedList) {
  scanFile.Add("C2", "M1", "A", 0);
  scanFile.Add("C1", "M2", "B", 0);
  scanFile.Add("C1", "M1", "C", 0);
  scanFile.Add("C1", "M1", "C", 0);
  scanFile.Add("C1", "M1", "AB", 0);
  scanFile.Lookup("C1", "M2", "B", 1);
  scanFile.Lookup("C1", "M1", "C", 1);
  scanFile.Lookup("C1", "M1", "C", 1);
  scanFile.Lookup("C9", "M1", "C", 1);
  EXPECT_EQ(scanFile.Entries()[0]->key.volumeId(), "A");  // added order until sorted
  // GetStats sorts the entries in place by customer, media and volume, and then the totals are
  // checked. B has one lookup and C two, which makes two looked up and one of them multiple. A and
  // AB have none. C was added twice, which is the one duplicate.
  scanFile.GetStats();
  std::vector<std::string> order;
  for (const KRVO10ScanFileEntry* e : scanFile.Entries()) {
    order.push_back(std::string(e->key.customerId()) + "." + std::string(e->key.mediaId()) + "." +
                    std::string(e->key.volumeId()));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"C1.M1.AB", "C1.M1.C", "C1.M2.B", "C2.M1.A"}));
  EXPECT_EQ(scanFile.lookedUp, 2u);
  EXPECT_EQ(scanFile.neverLookedUp, 2u);
  EXPECT_EQ(scanFile.lookedUpMultiple, 1u);
  EXPECT_EQ(scanFile.duplicates, 1u);
  EXPECT_EQ(scanFile.misses, 1u);
  scanFile.GetStats();  // counts afresh
  EXPECT_EQ(scanFile.lookedUp, 2u);
  EXPECT_EQ(scanFile.Lookup("C2", "M1", "A", 0), 1);  // lookups still work after sorting
}

TEST_F(ScanFileSet, DumpRowsAndStatisticsReport) {
  scanFile.Add("C1", "M1", "V003", 0);
  scanFile.Add("C1", "M1", "V001", 0);
  scanFile.Add("C1", "M1", "V002", 0);
  scanFile.Add("C1", "M1", "V002", 0);
  scanFile.Add("C1", "M1", "V002", 0);
  scanFile.Lookup("C1", "M1", "V001", 1);
  scanFile.Lookup("C1", "M1", "V002", 1);
  scanFile.Lookup("C1", "M1", "V404", 1);

  testing::internal::CaptureStdout();
  // The third argument selects all entries and the fourth adds the statistics. V001 was added once
  // and looked up once, so it is left out here, yet it keeps its number 1: the rows shown are 2
  // and 3.
  scanFile.Dump(nullptr, "Dump Title", 0, 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(LinesWith(out, "Report Description:").size(), 1u);
  EXPECT_NE(out.find("Dump Title"), std::string::npos);
  // Only the unused and the repeated entries without all; numbered in key order.
  EXPECT_TRUE(LinesWith(out, "C1.M1.V001").empty());
  ASSERT_EQ(LinesWith(out, "C1.M1.V002").size(), 1u);
  EXPECT_TRUE(std::regex_search(
      LinesWith(out, "C1.M1.V002")[0],
      std::regex(R"(^\s+2 C1\.M1\.V002\s+3\s+1 Appears more than once in Scan-File)")))
      << out;
  ASSERT_EQ(LinesWith(out, "C1.M1.V003").size(), 1u);
  EXPECT_TRUE(std::regex_search(LinesWith(out, "C1.M1.V003")[0],
                                std::regex(R"(^\s+3 C1\.M1\.V003\s+1\s+0 No lookup)")));
  // Dump adds to the counters without resetting them.
  EXPECT_EQ(scanFile.lookedUp, 2u);
  EXPECT_EQ(scanFile.duplicates, 1u);

  testing::internal::CaptureStdout();
  scanFile.Dump(nullptr, "All", 1, 1);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(LinesWith(out, "C1.M1.V001").size(), 1u);
  EXPECT_EQ(LinesWith(out, "Scan-File Statistics").size(), 1u);
  // The second dump adds to the totals of the first: looked up 2 + 2 = 4, no lookup 1 + 1 = 2,
  // duplicates 1 + 1 = 2. The miss stays at 1 because Lookup counts it, not Dump.
  const std::pair<const char*, const char*> statistics[] = {
      {"Total scanned at least once", "4"},        {"Total with no looked-up", "2"},
      {"Total scanned multiple times", "0"},       {"Total Scan-File duplicates", "2"},
      {"Total scanned but not in Scan-File", "1"},
  };
  for (const auto& [caption, value] : statistics) {
    const std::vector<std::string> rows = LinesWith(out, caption);
    ASSERT_EQ(rows.size(), 1u) << caption;
    // The value must end the row and follow white space, so that an expected "2" does not accept
    // "12".
    EXPECT_TRUE(std::regex_search(rows[0], std::regex(std::string("\\s") + value + " *$")))
        << rows[0];
  }
}

// The load and dump headings give notes, though empty: a PDF page then keeps a line for them
// and has room for 52 rows, not 54.
TEST_F(ScanFileSet, ReportHeadingsCarryEmptyNotes) {
  vtest::TempDir dir;
  setenv("KRVOREPORTFORMAT", "pdf", 1);
  setenv("KRVOSCANFILENOPARSE", "1", 1);
  KRVO10ScanFile_Init(&scanFile);
  const std::string lines = dir.File("scan.txt");
  vtest::WriteFile(lines, "VOL0000001\n");
  setenv("KRVOPDFOUTPUTPATH", dir.File("load.pdf").c_str(), 1);
  {
    QelReport report;
    QelReport_Init(&report, nullptr);
    testing::internal::CaptureStdout();
    const int loaded = scanFile.Load(nullptr, lines.c_str(), &report);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(report.hasNotes);
    EXPECT_EQ(report.rowsPerPage, 52u);
    report.Term();
  }
  // 53 rows fit one page without notes; with them the dump takes two.
  for (int i = 2; i <= 53; ++i) scanFile.Add("", "", "VOL" + std::to_string(1000000 + i), 0);
  const std::string dump = dir.File("dump.pdf");
  setenv("KRVOPDFOUTPUTPATH", dump.c_str(), 1);
  testing::internal::CaptureStdout();
  scanFile.Dump(nullptr, "Dump", 1, 0);
  testing::internal::GetCapturedStdout();
  // Both are cleared before the checks. SetUp does not clear the output path, so it would
  // otherwise stay set for later tests.
  unsetenv("KRVOREPORTFORMAT");
  unsetenv("KRVOPDFOUTPUTPATH");
  vtest::RunOptions pdfinfo;
  pdfinfo.args = {dump};
  const vtest::RunResult info = vtest::RunProgram("/usr/bin/pdfinfo", pdfinfo);
  EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(Pages:\s+2\n)"))) << info.out;
}

TEST(ScanFileText, HeaderAndFooter) {
  testing::internal::CaptureStdout();
  KRVO10ScanFile_WriteHeader("KRVO10Inventory");
  KRVO10ScanFile_WriteFooter(42);
  const std::string out = testing::internal::GetCapturedStdout();
  // regex_match has to cover the entire output, so any extra line before, between or after the two
  // blocks fails the test.
  EXPECT_TRUE(std::regex_match(
      out, std::regex("#\n# This Vellamorn-Scan File was produced by KRVO10Inventory\n"
                      "# Creation @ [A-Z][a-z]+day, [A-Z][a-z]+ [0-9]{2}, [0-9]{4} - "
                      "[0-9]{2}:[0-9]{2}:[0-9]{2}\n#\n"
                      "#\n# End of Scan-File \\(42 records produced\\)\n#\n")))
      << out;
}

TEST(ScanFileText, DefinitionPathsByTheirLastExtension) {
  // Only the last extension counts, its case matters, and a name that consists of nothing but the
  // extension is no definition.
  const std::pair<const char*, bool> cases[] = {
      {"scan.vmidef", true},       {"/data/in.vmidef", true},
      {"scan.vmidef.txt", false},  {"scan", false},
      {".vmidef", false},          {"scan.VMIDEF", false},
      {"a.b/scan.vmidefx", false}, {"x.vmidef", true},
  };
  for (const auto& [path, definition] : cases) {
    EXPECT_EQ(KRVO10ScanFile_IsDefinition(path), definition) << path;
  }
}
