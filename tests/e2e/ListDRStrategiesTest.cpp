// KRVO10ListDRStrategies against the stand-in: strategy lists per customer and the items of
// each strategy by location.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListingSupport.h"

using Rows = std::vector<std::vector<std::string>>;

namespace {

class ListDRStrategiesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(standin.Start("listdrstrategies.cfg")); }
  vtest::RunResult Run(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {}) {
    return listing::Run("KRVO10ListDRStrategies", standin, args, env);
  }
  vtest::Standin standin;
};

const std::vector<std::string> kListCaption = {"Description", "Created", "Expiry",
                                               "Items",       "Errors",  "Status"};
const std::vector<std::string> kDetailCaption = {
    "Index", "Type", "Volume", "Location", "Last Move", "Last Write", "Status", "Description"};

}  // namespace

TEST_F(ListDRStrategiesTest, ListsStrategiesAndItemsByLocation) {
  // Only the first four pattern characters count.
  vtest::RunResult r = Run({"-C", "ABCDE"});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_EQ(listing::Rows(r.out),
            (Rows{kListCaption,
                  {"Weekly", "2025-06-15 12:00:00", "Permanent", "3", "1", "NOT-OK"},
                  {"Monthly", "2025-06-14 12:00:00", "2025-12-31", "0", "0", "OK"},
                  {},
                  kDetailCaption,
                  // Not found: no location, sorted first; status 7 reads as "Not Offsite";
                  // a description only with flag N, cut to 32 characters.
                  {"1", "M1", "GONE", "", "", "", "Volume not found", ""},
                  {"2", "M1", "V2", "LIB1 [2]", "", "", "Not Offsite", ""},
                  {"3", "M1", "V1", "VLT1 [4]", "2025-06-14 11:20:00", "2025-06-13 07:33:20", "OK",
                   "Payroll backup tape of the first"},
                  {},
                  kDetailCaption,
                  {}}))
      << r.out;
  // Every failed request is logged by the session.
  EXPECT_NE(r.err.find("Function Get-Volume returned (4:0)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Program ended with (RC=0)"), std::string::npos);
  const auto items = standin.Sent(119);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].data, std::string("ABCD\x01\0\0\0", 8));
}

TEST_F(ListDRStrategiesTest, DescriptionFilterAndCustomersWithoutStrategies) {
  vtest::RunResult r = Run({"-D", "Month*"}, {{"KRVOREPORTFORMAT", "TEXT"}});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_EQ(r.out.find("Weekly"), std::string::npos);
  EXPECT_NE(r.out.find("Report Notes: Description(Monthly) Created(2025-06-14 12:00:00)"),
            std::string::npos);
  // A customer without strategies gets its heading only.
  const size_t c1 = r.out.find("Report Notes: Customer-ID(C1) Description(First customer)");
  ASSERT_NE(c1, std::string::npos) << r.out;
  EXPECT_EQ(standin.Sent(116).size(), 2u);
  EXPECT_EQ(standin.Sent(119).size(), 1u);
}

TEST_F(ListDRStrategiesTest, FailedStrategyListIsLoggedAndSkipped) {
  vtest::Standin failing;
  ASSERT_TRUE(failing.Start("listdrstrategies.cfg", "faults = ( { function = 116; code = 1; } );"));
  vtest::RunResult r = listing::Run("KRVO10ListDRStrategies", failing, {});
  // A refused list of the program's own fails the run, after what it has is written.
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  // Each customer's heading, no rows, no details.
  EXPECT_EQ(listing::Rows(r.out), (Rows{kListCaption, kListCaption}));
  EXPECT_NE(r.err.find("Function List-DRStrategy returned (1:0)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("DR Strategy List Failed: Unknown Command"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Run incomplete: Lists Failed(2) "), std::string::npos) << r.err;
  EXPECT_TRUE(failing.Sent(119).empty());

  // A refused item list (119) leaves that strategy's detail empty and fails the run too.
  vtest::Standin items;
  ASSERT_TRUE(items.Start("listdrstrategies.cfg", "faults = ( { function = 119; code = 1; } );"));
  r = listing::Run("KRVO10ListDRStrategies", items, {});
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  EXPECT_NE(r.err.find("DR Strategy Item List Failed: Unknown Command"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Run incomplete: Lists Failed("), std::string::npos) << r.err;
}

TEST(ListDRStrategiesUtf8, DescriptionIsCutBetweenCharacters) {
  // 32 bytes would end inside the 16th "é": the description keeps the 15 whole ones.
  vtest::Standin standin;
  ASSERT_TRUE(standin.Start("listdrstrategies-utf8.cfg"));
  vtest::RunResult r = listing::Run("KRVO10ListDRStrategies", standin, {});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  const auto rows = listing::RowsStartingWith(r.out, "1");
  ASSERT_EQ(rows.size(), 1u) << r.out;
  ASSERT_EQ(rows[0].size(), 8u) << r.out;
  EXPECT_EQ(rows[0][7],
            "X\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
            "\u00e9\u00e9\u00e9\u00e9")
      << r.out;
}
