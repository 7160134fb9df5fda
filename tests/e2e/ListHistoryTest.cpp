// KRVO10ListHistory against the stand-in: events per volume, the time line and the last
// events of each volume, with the event filters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListingSupport.h"

using Rows = std::vector<std::vector<std::string>>;

namespace {

class ListHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(standin.Start("listhistory.cfg")); }
  vtest::RunResult Run(std::vector<std::string> args,
                       const std::map<std::string, std::string>& env = {}) {
    args.insert(args.begin(), {"-R", "2025-06-14:2025-06-15"});
    return listing::Run("KRVO10ListHistory", standin, args, env);
  }
  vtest::Standin standin;
};

const std::vector<std::string> kModeOneCaption = {"Barcode",   "Time",      "User",      "Old",
                                                  "New",       "Move Date", "Container", "Flags",
                                                  "Interface", "Notes",     "Attribute"};

}  // namespace

TEST_F(ListHistoryTest, ModeOneListsKeptEventsInOrder) {
  vtest::RunResult r = Run({});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  // Equal time and ordering word: the addition first. Events outside the range are left out.
  EXPECT_EQ(listing::Rows(r.out),
            (Rows{kModeOneCaption,
                  {"C1.M1.V1", "2025-06-14 11:20:00", "batch", "", "LIB1:5", "Permanent", "None",
                   "", "KRVO10ListHistory", "[Added]", "Payroll"},
                  {"C1.M1.V1", "2025-06-14 11:20:00", "batch", "", "LIB1:5", "Permanent", "None",
                   "", "KRVO10ListHistory", "[Scanned-In]", "Payroll"},
                  {"C1.M1.V1", "2025-06-14 12:20:00", "batch", "LIB1:5", "VLT1:3", "2025-06-20",
                   "None", "DM", "KRVO10ListHistory", "[Target][Scan-Out]", "Payroll"},
                  {"C1.M1.V1", "2025-06-14 13:20:00", "alice", "LIB1:5", "VLT1:3", "Permanent",
                   "None", "", "KRVO10ListMoveHistory", "[Current]", "Payroll"},
                  {"C1.M1.V2", "2025-06-14 11:50:00", "bob", "LIB1:2", "", "Permanent", "None", "",
                   "Undefined Program ID (999)", "[Scanned]", ""},
                  {}}))
      << r.out;
  const auto sent = standin.Sent(58);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].data, std::string("C1\0\0M1\0\0V1\0\0\0\0\0\0\0\0", 18));
}

TEST_F(ListHistoryTest, FiltersChooseEvents) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> notes;  // the kept events' labels, in order
  } cases[] = {
      {{"-t", "*Scan-Out*"}, {"[Target][Scan-Out]"}},
      {{"-u", "alice"}, {"[Current]"}},
      {{"-T", "VLT1"}, {"[Target][Scan-Out]", "[Current]"}},
      {{"-C", "LIB1"}, {"[Target][Scan-Out]", "[Current]", "[Scanned]"}},
      {{"-I", "Undefined*"}, {"[Scanned]"}},
      {{"-M", "5"}, {}},  // an unknown mode: the mode-1 layout without rows
  };
  for (const Case& c : cases) {
    vtest::RunResult r = Run(c.args);
    ASSERT_EQ(r.exitCode, 0) << c.args[0] << r.Describe();
    std::vector<std::string> notes;
    for (const auto& row : listing::Rows(r.out)) {
      if (row.size() > 9 && row[0] != "Barcode") notes.push_back(row[9]);
    }
    EXPECT_EQ(notes, c.notes) << c.args[0] << " " << c.args[1];
    EXPECT_NE(r.out.find("Barcode,Time,User"), std::string::npos) << c.args[0];
  }
}

TEST_F(ListHistoryTest, ModeTwoTimeLine) {
  vtest::RunResult r = Run({"-M", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_EQ(
      listing::Rows(r.out),
      (Rows{{"Date", "Time", "Difference", "Barcode", "User", "Old", "New", "Notes", "Attribute"},
            {"2025-06-14", "11:20:00", "", "C1.M1.V1", "batch", "", "LIB1:5", "[Added]", "Payroll"},
            {"2025-06-14", "11:20:00", "S0", "C1.M1.V1", "batch", "", "LIB1:5", "[Scanned-In]",
             "Payroll"},
            {"2025-06-14", "11:50:00", "M30:00", "C1.M1.V2", "bob", "LIB1:2", "", "[Scanned]", ""},
            {"2025-06-14", "12:20:00", "M30:00", "C1.M1.V1", "batch", "LIB1:5", "VLT1:3",
             "[Target][Scan-Out]", "Payroll"},
            {"2025-06-14", "13:20:00", "H1:00:00", "C1.M1.V1", "alice", "LIB1:5", "VLT1:3",
             "[Current]", "Payroll"},
            {}}))
      << r.out;
  // Page text shows a day's date on its first row only; the attribute column is 9 wide.
  vtest::RunResult text = Run({"-M", "2"}, {{"KRVOREPORTFORMAT", "TEXT"}});
  ASSERT_EQ(text.exitCode, 0) << text.Describe();
  const size_t rows = text.out.find("11:20:00");
  ASSERT_NE(rows, std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("2025-06-14", rows), std::string::npos) << text.out;
  EXPECT_NE(text.out.rfind("2025-06-14", rows), std::string::npos);
  EXPECT_NE(text.out.find("Report Notes: From 2025-06-14 to 2025-06-15 ("), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find(" Attribute \n"), std::string::npos) << text.out;
}

TEST_F(ListHistoryTest, ModeTwoGroupsByTheLocalDay) {
  // At UTC+11 the last event (13:20 UTC) falls on the next local day: page text shows that
  // day's date on its row, though the UTC day is the same.
  vtest::RunResult text = Run({"-M", "2"}, {{"KRVOREPORTFORMAT", "TEXT"}, {"TZ", "Asia/Magadan"}});
  ASSERT_EQ(text.exitCode, 0) << text.Describe();
  const size_t late = text.out.find("00:20:00");
  ASSERT_NE(late, std::string::npos) << text.out;
  const size_t lineStart = text.out.rfind('\n', late);
  EXPECT_NE(text.out.substr(lineStart, late - lineStart).find("2025-06-15"), std::string::npos)
      << text.out;
}

TEST_F(ListHistoryTest, ModeThreeLastEventsOfEachVolume) {
  vtest::RunResult r = Run({"-M", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  // Elapsed times run from the last write; V2 has no write and no move, so no elapsed time;
  // a volume without events still has its row.
  EXPECT_EQ(listing::Rows(r.out),
            (Rows{{"Barcode", "Last-Write", "Last-Move", "Elapsed", "Last-ScanOut", "Elapsed",
                   "Last-ScanIn", "Elapsed", "Attribute"},
                  {"C1.M1.V1", "2025-06-14 11:36:40", "2025-06-14 12:20:00", "M43:20",
                   "2025-06-14 12:20:00", "M43:20", "2025-06-14 13:20:00", "H1:43:20", "Payroll"},
                  {"C1.M1.V2", "", "", "", "", "", "2025-06-14 11:50:00", "", ""},
                  {"C1.M1.V3", "", "", "", "", "", "", "", ""},
                  {}}))
      << r.out;
  // A failed event list still prints each volume's row, and the run ends with 1.
  vtest::Standin failing;
  ASSERT_TRUE(failing.Start("listhistory.cfg", "faults = ( { function = 58; code = 1; } );"));
  vtest::RunResult f =
      listing::Run("KRVO10ListHistory", failing, {"-R", "2025-06-14:2025-06-15", "-M", "3"});
  ASSERT_EQ(f.exitCode, 1) << f.Describe();
  EXPECT_NE(f.out.find("C1.M1.V1,2025-06-14 11:36:40,,,,,,,Payroll,"), std::string::npos) << f.out;
  EXPECT_NE(f.err.find("Tracking List Failed: Unknown Command"), std::string::npos) << f.err;
  EXPECT_NE(f.err.find("Run incomplete: Lists Failed(3) "), std::string::npos) << f.err;

  // A lost connection stops the walk at the volume that lost it.
  vtest::Standin closing;
  ASSERT_TRUE(closing.Start("listhistory.cfg", "", {"--close", "58"}));
  vtest::RunResult c =
      listing::Run("KRVO10ListHistory", closing, {"-R", "2025-06-14:2025-06-15", "-M", "3"});
  ASSERT_EQ(c.exitCode, 1) << c.Describe();
  EXPECT_EQ(c.err.find("Tracking List Failed"), c.err.rfind("Tracking List Failed")) << c.err;
  EXPECT_NE(c.err.find("Connection Lost(Yes)"), std::string::npos) << c.err;
}

TEST_F(ListHistoryTest, DateRangeIsRequired) {
  vtest::RunResult r = listing::Run("KRVO10ListHistory", standin, {"-M", "1"});
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  EXPECT_TRUE(standin.Sent(58).empty());
}
