// KRVO10ZoneList against the stand-in: zone inventory, zone allocation and allocation detail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListingSupport.h"

using Rows = std::vector<std::vector<std::string>>;

namespace {

class ZoneListTest : public ::testing::Test {
 protected:
  void Start(const std::string& extra = "") { ASSERT_TRUE(standin.Start("zonelist.cfg", extra)); }
  vtest::RunResult Run(const std::vector<std::string>& args) {
    return listing::Run("KRVO10ZoneList", standin, args);
  }
  vtest::Standin standin;
};

const std::vector<std::string> kInventoryCaption = {"Seq.",    "Customer", "Media Type",
                                                    "Barcode", "Slot",     "Next Move"};

}  // namespace

TEST_F(ZoneListTest, InventoryByZoneNameThenSlot) {
  Start();
  // Every form value but 2 and 3 is the inventory.
  for (const char* form : {"1", "0", "-7"}) {
    vtest::RunResult r = Run({"-f", form});
    ASSERT_EQ(r.exitCode, 0) << form << r.Describe() << r.err;
    // An unresolved slot sorts first, under a heading of its own; a volume in slot 0 is not
    // listed; equal zone names sort together, each change of zone starts a heading; levels
    // order before the slot within the level.
    EXPECT_EQ(listing::Rows(r.out),
              (Rows{kInventoryCaption,
                    {"1", "First customer", "LTO-5", "C1.M1.V7", "0", ""},
                    {},
                    kInventoryCaption,
                    {"1", "First customer", "LTO-5", "C1.M1.V2", "1", ""},
                    {},
                    kInventoryCaption,
                    {"1", "First customer", "LTO-5", "C1.M1.V6", "2", ""},
                    {},
                    kInventoryCaption,
                    {"1", "Second customer", "ID(M1)", "D1.M1.W1", "2", "2025-07-01"},
                    {"2", "First customer", "LTO-5", "C1.M1.V1", "3", ""},
                    {},
                    kInventoryCaption,
                    {"1", "First customer", "LTO-5", "C1.M1.V4", "1.3", ""},
                    {"2", "First customer", "LTO-5", "C1.M1.V3", "2.2", ""},
                    {}}))
        << form << "\n"
        << r.out;
  }
  vtest::RunResult text =
      listing::Run("KRVO10ZoneList", standin, {"-f", "1"}, {{"KRVOREPORTFORMAT", "TEXT"}});
  EXPECT_NE(text.out.find("Report Notes: Zone-ID(RACK-A) Description(Rack A annex)"),
            std::string::npos);
  EXPECT_NE(text.err.find("Program ended with (RC=0)"), std::string::npos);
}

TEST_F(ZoneListTest, AllocationBlanksRepeatedValues) {
  Start();
  vtest::RunResult r = Run({"-V", "*.*.*"});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_EQ(listing::Rows(r.out),
            (Rows{{"Seq.", "Customer", "Media Type", "Repository", "Zone"},
                  {"1", "First customer", "LTO-5", "Main library", "RACK-A"},
                  {"2", "-", "-", "-", "RACK-A"},
                  {"3", "-", "-", "-", "RACK-B"},
                  {"4", "-", "LTO-6", "Main library", "RACK-A"},
                  {"5", "-", "-", "-", "RACK-A"},
                  {"6", "-", "-", "-", "RACK-B"},
                  {"7", "-", "-", "Small library", "SMALL"},
                  {"8", "Second customer", "ID(M1)", "Main library", "RACK-A"},
                  {"9", "-", "-", "-", "RACK-A"},
                  {"10", "-", "-", "-", "RACK-B"},
                  {}}))
      << r.out;
}

TEST_F(ZoneListTest, AllocationSkipsPairWhoseRepositoriesCannotBeRead) {
  // The second repository list (C1.M2) fails: its rows are missing rather than repeating
  // C1.M1's repositories; an unreadable zone shows its identifier.
  Start(
      "faults = ( { function = 20; code = 1; after = 1; times = 1; },\n"
      "           { function = 24; code = 6; after = 3; times = 1; } );");
  vtest::RunResult r = Run({"-f", "2"});
  ASSERT_EQ(r.exitCode, 1) << r.Describe() << r.err;  // the repository list failed
  EXPECT_EQ(listing::Rows(r.out), (Rows{{"Seq.", "Customer", "Media Type", "Repository", "Zone"},
                                        {"1", "First customer", "LTO-5", "Main library", "RACK-A"},
                                        {"2", "-", "-", "-", "RACK-A"},
                                        {"3", "-", "-", "-", "RACK-B"},
                                        {"4", "Second customer", "ID(M1)", "Main library", "ID(1)"},
                                        {"5", "-", "-", "-", "RACK-A"},
                                        {"6", "-", "-", "-", "RACK-B"},
                                        {}}))
      << r.out;
  EXPECT_NE(r.err.find("Read of Zone failed"), std::string::npos);
}

TEST_F(ZoneListTest, DetailListsEveryZoneSlot) {
  Start("faults = ( { function = 181; code = 6; after = 3; times = 1; } );");
  vtest::RunResult r = Run({"-f", "3", "-V", "none.none.none", "-A", "5,0"});
  ASSERT_EQ(r.exitCode, 1) << r.Describe() << r.err;  // the fourth zone's usage failed
  const Rows rows = listing::Rows(r.out);
  ASSERT_GE(rows.size(), 6u) << r.out;
  EXPECT_EQ(rows[0].size(), 11u) << r.out;
  EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "[Occupied]", "C1", "First customer", "M1",
                                               "LIB1", "1", "V2", "1", "Daily", ""}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"2", "[Internal-Move]", "D1", "Second customer",
                                               "M1", "LIB1", "2", "W1", "2", "", ""}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{"3", "[Moving-Out]", "C1", "First customer", "M1",
                                               "LIB1", "3", "V1", "3", "", "First volume"}));
  // Attribute values are appended only for a slot that holds a volume.
  EXPECT_EQ(rows[4], (std::vector<std::string>{"4", "[Unallocated]", "", "", "", "LIB1", "4", "",
                                               "4", "", ""}));
  // Levels of zone 2; the zone's words are passed back as the zone record holds them.
  EXPECT_NE(r.out.find("\n2.2,[Occupied],C1,First customer,M1,LIB1,12,V3,7,,,\n"),
            std::string::npos);
  const auto usage = standin.Sent(181);
  ASSERT_EQ(usage.size(), 4u);
  EXPECT_EQ(usage[1].data, std::string("\x02\0\0\0\x07\0\0\0\x09\0\0\0", 12));
  // The fourth zone's usage failed: no rows for it; the volume filter was not used.
  EXPECT_EQ(r.out.find("[Empty]"), std::string::npos);
  EXPECT_TRUE(standin.Sent(13).empty());
}

TEST_F(ZoneListTest, DetailEndsWhenZonesCannotBeListed) {
  Start("faults = ( { function = 25; code = 1; } );");
  vtest::RunResult r = Run({"-f", "3"});
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("List of Zones failed: "), std::string::npos) << r.err;
  EXPECT_TRUE(standin.Sent(181).empty());
}
