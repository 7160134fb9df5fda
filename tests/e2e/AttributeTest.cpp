#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "KRVO10Attribute_Cache.h"
#include "KRVO10Attribute_Helper.h"
#include "KRVO10Attribute_Selection.h"
#include "KRVO10TraverseVolumes.h"
#include "ModelSupport.h"
#include "QelReport.h"
#include "QelReportCells.h"

namespace {

constexpr unsigned kPutAttribute = 85, kListAttributes = 88, kGetAttributeType = 97;

class Attributes : public ::testing::Test {
 protected:
  // Both variables change results, so values from the caller's shell or an earlier test are
  // removed before anything is initialised.
  void SetUp() override {
    unsetenv("KRVOATTRIBUTENOCASELOOKUP");
    unsetenv("KRVOREPORTFORMAT");
    Start("");
  }
  // Runs before the members are destroyed, so the cache ends while its session still exists.
  // Clearing the variable here also covers a test that stops early.
  void TearDown() override {
    cache.Term();
    unsetenv("KRVOATTRIBUTENOCASELOOKUP");
  }
  // Called by SetUp, and again by a test that needs faults: it then replaces the server and the
  // session and ties the cache to the new one. The server must run before the session can open.
  void Start(const std::string& extra) {
    standin = std::make_unique<vtest::Standin>();
    session = std::make_unique<ModelSession>();
    ASSERT_TRUE(standin->Start("attrs-vault.cfg", extra));
    ASSERT_TRUE(session->Open(*standin));
    KRVO10AttributeCache_Init(&cache, &session->api);
  }
  // Turns a missing entry into text, so a failed look-up shows up as a plain mismatch instead of a
  // null access.
  static std::string Value(const KRVO10AttributeEntry* entry) {
    return entry != nullptr ? std::string(entry->volumeId()) : "none";
  }

  // Members are destroyed in reverse order: the cache, then the session, then the server it is
  // connected to.
  std::unique_ptr<vtest::Standin> standin;
  std::unique_ptr<ModelSession> session;
  KRVO10AttributeCache cache;
};

// Lines of a report's text output whose first value is the volume.
std::vector<std::string> Rows(const std::string& output, const std::string& volume) {
  std::vector<std::string> rows;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // rfind with position 0 tests only the start of the line. The blank on each side keeps V001
    // from matching a longer name such as V0010.
    if (line.rfind(" " + volume + " ", 0) == 0) rows.push_back(line);
  }
  return rows;
}

}  // namespace

TEST_F(Attributes, RefreshAsksOncePerKeyAndLoadsTypeNamesPerCustomer) {
  cache.setType(5);
  EXPECT_EQ(Value(cache.Get("C1", "M1", "V002", 5)), "V002");
  EXPECT_EQ(cache.status, 0);
  // V005 has no entry of type 5. The miss is answered from the list fetched for V002, so there is
  // still one list request below.
  EXPECT_EQ(cache.Get("C1", "M1", "V005", 5), nullptr);
  EXPECT_EQ(cache.status, KRVO10AttributeCache::kNotFound);
  EXPECT_EQ(standin->Sent(kListAttributes).size(), 1u);
  ASSERT_EQ(standin->Sent(kGetAttributeType).size(), 1u);
  // The explicit length keeps the zero bytes, which would otherwise end the literal after C1.
  EXPECT_EQ(standin->Sent(kGetAttributeType)[0].data, std::string("C1\0\0", 4));
  const vtest::LoggedRequest list = standin->Sent(kListAttributes)[0];
  // Customer and media padded with zeros to 4 bytes each, then the type as a little-endian 32-bit
  // number: 4 + 4 + 4 = 12 bytes.
  EXPECT_EQ(list.data, std::string("C1\0\0M1\0\0\5\0\0\0", 12));
  EXPECT_EQ(list.flags & 0xFF, 0u);
  EXPECT_EQ(cache.typeTable->name(5), "Pool");
  EXPECT_EQ(cache.typeTable->name(7), "Owner");

  // Another media of the same customer: a list, no type table.
  standin->Mark();
  // Sent counts from the last Mark, so the sizes below are for this call alone.
  cache.Get("C1", "M2", "W001", 5);
  EXPECT_EQ(standin->Sent(kListAttributes).size(), 1u);
  EXPECT_EQ(standin->Sent(kGetAttributeType).size(), 0u);
  // Another customer: both.
  standin->Mark();
  EXPECT_EQ(Value(cache.Get("D1", "M1", "Y001", 5)), "Y001");
  EXPECT_EQ(standin->Sent(kGetAttributeType).size(), 1u);
  EXPECT_EQ(cache.typeTable->name(5), "Site");
  // C1 names type 7 "Owner" and D1 does not name it; an empty name shows that the new table
  // replaced the old one instead of being merged into it.
  EXPECT_EQ(cache.typeTable->name(7), "");

  // Without a type table only the lists are sent.
  KRVO10AttributeCache quiet;
  KRVO10AttributeCache_Init(&quiet, &session->api);
  quiet.flags |= KRVO10ATTRIBUTE_NOTYPETABLE | KRVO10ATTRIBUTE_QUIET;
  standin->Mark();
  // Empties the log, so the check at the end sees only what the quiet cache writes.
  session->log.Take();
  quiet.Get("C1", "M1", "V001", 0);
  EXPECT_EQ(standin->Sent(kGetAttributeType).size(), 0u);
  EXPECT_EQ(standin->SentCount(), 1u);
  EXPECT_TRUE(session->log.Take().empty());
}

TEST_F(Attributes, EmptyIdentifiersAndAFailedKeyAreNotAskedFor) {
  EXPECT_EQ(cache.Get("", "M1", "V001", 0), nullptr);
  // The same numbers the server uses for an unknown customer and an unknown media, here set
  // without a request.
  EXPECT_EQ(cache.status, 2);
  EXPECT_EQ(cache.Get("C1", "", "V001", 0), nullptr);
  EXPECT_EQ(cache.status, 3);
  EXPECT_EQ(standin->SentCount(), 0u);

  EXPECT_EQ(cache.Get("C1", "M9", "V001", 0), nullptr);  // unknown media: 3 from the server
  EXPECT_EQ(cache.status, 3);
  // The failed key is remembered: the second call gives the same status and sends nothing.
  EXPECT_EQ(cache.Get("C1", "M9", "V001", 0), nullptr);
  EXPECT_EQ(cache.status, 3);
  EXPECT_EQ(standin->Sent(kListAttributes).size(), 1u);
  const std::vector<std::string> log = session->log.Take();
  EXPECT_TRUE(CapturedLog::Contains(log, "QVM000I Refreshing Attribute Cache for C1.M9"));
  EXPECT_TRUE(CapturedLog::Contains(log, "QVM000E Cache Refresh failed: Unknown Media-ID"))
      << ::testing::PrintToString(log);
  // Another key in between lets the failed one be asked again.
  cache.Get("C1", "M1", "V001", 0);
  cache.Get("C1", "M9", "V001", 0);
  // M9, then M1, then M9 again. The cache remembers one key at a time, so M1 displaced the
  // failure.
  EXPECT_EQ(standin->Sent(kListAttributes).size(), 3u);
}

TEST_F(Attributes, FindTakesTheFirstEntryOfAValue) {
  // V003 holds POOL-A as well; the first volume in the list wins.
  EXPECT_EQ(Value(cache.Find("C1", "M1", "POOL-A", 5)), "V001");
  EXPECT_EQ(Value(cache.Find("C1", "M1", "pool-a", 5)), "none");
  EXPECT_EQ(cache.status, KRVO10AttributeCache::kNotFound);
  EXPECT_EQ(Value(cache.Find("C1", "M1", "pool-b", 5)), "V002");
  const std::vector<std::string> log = session->log.Take();
  EXPECT_TRUE(CapturedLog::Contains(log, "QVM000I Building Attribute Value Map"));
  // Four volumes have a value of type 5, but V001 and V003 share POOL-A, so the map has three
  // items.
  EXPECT_TRUE(CapturedLog::Contains(log, "QVM000I Attribute Value Map build with 3 item"));

  // An empty value is enough to switch the option on. A new cache is initialised afterwards to
  // pick it up.
  setenv("KRVOATTRIBUTENOCASELOOKUP", "", 1);
  KRVO10AttributeCache nocase;
  KRVO10AttributeCache_Init(&nocase, &session->api);
  EXPECT_EQ(Value(nocase.Find("C1", "M1", "pool-a", 5)), "V001");
  // The stored value is pool-b, so the case is ignored on both sides and not only in the text
  // searched for.
  EXPECT_EQ(Value(nocase.Find("C1", "M1", "POOL-B", 5)), "V002");
}

TEST_F(Attributes, ValueMapFollowsItsEntryFilter) {
  // Entries of volumes in LIB1 only, then of those in VLT1, then none.
  auto inRepository = [](const char* repository) {
    KRVO10AttributeEntryFilter filter;
    filter.name = repository;
    filter.Test = [repository](KRVO10AttributeCache&, const KRVO10AttributeEntry& entry) {
      const std::string volume(entry.volumeId());
      // True when both sides agree. For "LIB1" that accepts V001 and V002; for "VLT1" the left
      // side is false, so it accepts the entries of the other volumes.
      return (std::string(repository) == "LIB1") == (volume == "V001" || volume == "V002");
    };
    return filter;
  };
  // The cache is given pointers to these, so they have to outlive the look-ups made with them.
  const KRVO10AttributeEntryFilter lib = inRepository("LIB1"), vault = inRepository("VLT1");
  EXPECT_EQ(Value(cache.Find("C1", "M1", "POOL-A", 5)), "V001");
  cache.entryFilter = &vault;
  EXPECT_EQ(Value(cache.Find("C1", "M1", "POOL-A", 5)), "V003");
  // A second look-up under the same filter, which must use the map already built.
  EXPECT_EQ(Value(cache.Find("C1", "M1", "pool-b", 5)), "none");
  cache.entryFilter = &lib;
  EXPECT_EQ(Value(cache.Find("C1", "M1", "POOL-A", 5)), "V001");
  EXPECT_EQ(Value(cache.Find("C1", "M1", "pool-b", 5)), "V002");
  cache.entryFilter = nullptr;
  EXPECT_EQ(Value(cache.Find("C1", "M1", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 5)), "V004");
  size_t builds = 0;
  for (const std::string& line : session->log.Take()) {
    if (line == "QVM000I Building Attribute Value Map") ++builds;
  }
  // Six look-ups but four builds: without a filter, with vault, with lib, and without one again.
  // Only a change of filter rebuilds the map, and it does so from the one list fetched.
  EXPECT_EQ(builds, 4u);
  EXPECT_EQ(standin->Sent(kListAttributes).size(), 1u);
}

TEST_F(Attributes, SelectionTakesNewTypesInRange) {
  KRVO10TraverseControl trav;
  EXPECT_EQ(KRVO10TraveseVolumes_Init(&trav, &session->api), 1);
  KRVO10AttributeSelection selection;
  // Leaves 0, 5 and 7: the second 5 is a repeat, 250 and -1 are out of range and x is not a
  // number. The blank before 7 is accepted.
  KRVO10AttributeSelection_Init(&selection, &trav, "0,5,5,250,x,-1, 7");
  ASSERT_EQ(selection.Count(), 3u);
  EXPECT_EQ(selection.caches[0]->type(), 0u);
  EXPECT_EQ(selection.caches[1]->type(), 5u);
  EXPECT_EQ(selection.caches[2]->type(), 7u);
  EXPECT_EQ(selection.caches[0]->flags & KRVO10ATTRIBUTE_NOTYPETABLE, 0);
  // Only the first cache of a selection loads the type names; the others are told not to, which
  // saves a request for each.
  EXPECT_NE(selection.caches[1]->flags & KRVO10ATTRIBUTE_NOTYPETABLE, 0);
  // The traverse control owns the caches, indexed by type, and the selection only points to them.
  // They must not be used after trav.Term().
  EXPECT_EQ(selection.caches[1], trav.attributeCaches[5].get());

  // Caches already there are passed over; at most 20 are taken.
  std::string many;
  // Of 1 to 25, types 5 and 7 already have caches. The 20 taken are 1 to 4, 6 and 8 to 22, so
  // index 4 is type 6 and index 19 is type 22.
  for (int t = 1; t <= 25; ++t) many += std::to_string(t) + ",";
  KRVO10AttributeSelection second;
  KRVO10AttributeSelection_Init(&second, &trav, many.c_str());
  ASSERT_EQ(second.Count(), 20u);
  EXPECT_EQ(second.caches[0]->type(), 1u);
  EXPECT_EQ(second.caches[3]->type(), 4u);
  EXPECT_EQ(second.caches[4]->type(), 6u);
  EXPECT_EQ(second.caches[19]->type(), 22u);
  trav.Term();
}

TEST_F(Attributes, ColumnsInATextReportAndWholeInCsv) {
  KRVO10TraverseControl trav;
  EXPECT_EQ(KRVO10TraveseVolumes_Init(&trav, &session->api), 1);
  KRVO10AttributeSelection selection;
  KRVO10AttributeSelection_Init(&selection, &trav, "0,5,7");

  for (const char* format : {"text", "csv"}) {
    // Set before QelReport_Init, so that each report is created with its own format.
    setenv("KRVOREPORTFORMAT", format, 1);
    QelReport report;
    QelReport_Init(&report, nullptr);
    report.lineWidth = 1;
    report.AddColumn(10, "Volume", 0);
    selection.AddColumns(report);
    // The Volume column is number 0, so the selected types start at 1.
    EXPECT_EQ(selection.firstColumn, 1u);
    EXPECT_STREQ(report.columns[1].caption, "Description");
    // A stand-by caption until the type names of a customer are loaded; type 0 has a fixed one.
    EXPECT_STREQ(report.columns[2].caption, "Attribute-5");
    selection.RefreshColumns(report, "C1", "M1");
    EXPECT_STREQ(report.columns[2].caption, "Pool");
    EXPECT_STREQ(report.columns[3].caption, "Owner");
    testing::internal::CaptureStdout();
    report.PrintHeading(nullptr, "Attributes", nullptr);
    for (const char* volume : {"V001", "V004"}) {
      QelReportCells cells(report);
      cells.Printf("%s ", volume);
      selection.AppendColumns(report, cells, "C1", "M1", volume);
      report.PrintCells(cells);
    }
    report.PrintFooter();
    report.Term();
    const std::string out = testing::internal::GetCapturedStdout();
    if (std::string(format) == "text") {
      ASSERT_EQ(Rows(out, "V001").size(), 1u) << out;
      EXPECT_TRUE(std::regex_search(Rows(out, "V001")[0],
                                    std::regex("Payroll backup +POOL-A +Payroll team")));
      ASSERT_EQ(Rows(out, "V004").size(), 1u);
      // The text column keeps 28 of the 36 characters, A to Z and 01, and marks the cut with two
      // dots.
      EXPECT_NE(Rows(out, "V004")[0].find("ABCDEFGHIJKLMNOPQRSTUVWXYZ01.."), std::string::npos)
          << Rows(out, "V004")[0];
      // V004 has neither a description nor an owner, and must not show those of V001 from the row
      // before.
      EXPECT_EQ(Rows(out, "V004")[0].find("Payroll"), std::string::npos);
    } else {
      EXPECT_NE(out.find("Volume,Description,Pool,Owner,\n"), std::string::npos) << out;
      // In CSV the value is not cut, and a type without an entry gives an empty field, so the
      // columns stay aligned.
      EXPECT_NE(out.find("V004,,ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,,\n"), std::string::npos)
          << out;
    }
  }
  // The cached value keeps its characters.
  const KRVO10AttributeEntry* held = trav.attributeCaches[5]->Get("C1", "M1", "V004", 5);
  ASSERT_NE(held, nullptr);
  // Cutting the text for the report must not shorten the entry in the cache, which later rows and
  // the CSV output also read.
  EXPECT_EQ(held->value(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

  // One cell per selected type, a blank one where the volume has no entry.
  QelReportCells cells(trav.report);
  selection.AppendColumns(trav.report, cells, "C1", "M1", "V004");
  ASSERT_EQ(cells.count, 3u);
  EXPECT_STREQ(cells.values[0], " ");
  EXPECT_STREQ(cells.values[1], "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
  unsetenv("KRVOREPORTFORMAT");
  trav.Term();
}

TEST_F(Attributes, FailedTypeTableDoesNotKeepAnotherCustomersTitles) {
  // after = 1 lets the first type table request through, for C1, and times = 1 makes only the next
  // one fail, for D1.
  Start("faults = ( { function = 97; code = 16; after = 1; times = 1; } );");
  KRVO10TraverseControl trav;
  EXPECT_EQ(KRVO10TraveseVolumes_Init(&trav, &session->api), 1);
  KRVO10AttributeSelection selection;
  KRVO10AttributeSelection_Init(&selection, &trav, "5,7");
  QelReport report;
  QelReport_Init(&report, nullptr);
  selection.AddColumns(report);
  selection.RefreshColumns(report, "C1", "M1");
  EXPECT_STREQ(report.columns[0].caption, "Pool");
  EXPECT_STREQ(report.columns[1].caption, "Owner");
  selection.RefreshColumns(report, "D1", "M1");  // Get-AttributeType fails for D1
  // ASSERT, because the next line reads the second element.
  ASSERT_EQ(standin->Sent(kGetAttributeType).size(), 2u);
  EXPECT_EQ(standin->Sent(kGetAttributeType)[1].rc, 16u);
  // Back to the general captions: C1's names could be wrong for D1, whose own names are not known.
  EXPECT_STREQ(report.columns[0].caption, "Attribute-5");
  EXPECT_STREQ(report.columns[1].caption, "Attribute-7");
  trav.Term();
}

TEST_F(Attributes, UpdateSendsPutAttribute) {
  KRVO10AttributeBody body{};
  body.setValue("New description");
  EXPECT_EQ(KRVO10Attribute_Helper_Update(&session->api, "C1", "M1", "V006", 0, body), 0);
  const std::vector<vtest::LoggedRequest> sent = standin->Sent(kPutAttribute);
  ASSERT_EQ(sent.size(), 1u);
  // The 24-byte key and a 308-byte body. The value is the last field, at 24 + 52 = 76, and its 256
  // bytes end at 332.
  ASSERT_EQ(sent[0].data.size(), 332u);
  EXPECT_EQ(sent[0].data.substr(0, 24),
            std::string("C1\0\0M1\0\0V006\0\0\0\0\0\0\0\0\0\0\0\0", 24));
  EXPECT_EQ(Field(sent[0].data, 24 + 52, 256), "New description");
  // The cache has not been read in this test yet, so this fetches the list after the update and
  // shows what the server stored.
  EXPECT_EQ(Value(cache.Get("C1", "M1", "V006", 0)), "V006");
  EXPECT_EQ(cache.Get("C1", "M1", "V006", 0)->value(), "New description");

  // Drops earlier messages, so the log holds exactly the one warning expected below.
  session->log.Take();
  // 4 is the server's code for an unknown volume, passed on as the result.
  EXPECT_EQ(KRVO10Attribute_Helper_Update(&session->api, "C1", "M1", "NOPE", 7, body), 4);
  const std::vector<std::string> log = session->log.Take();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      log[0],
      std::regex(
          R"(QVM000W Update of Volume\(C1\.M1\.NOPE\) Description failed: .+ \(feedback=0\))")))
      << log[0];
}
