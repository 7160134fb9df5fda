// KRVO10LibraryHealth against the stand-in: health words, reasons and problem volumes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListingSupport.h"

using listing::RowsStartingWith;
using Row = std::vector<std::string>;

namespace {

class LibraryHealthTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(standin.Start("libraryhealth.cfg")); }
  vtest::RunResult Run(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {}) {
    return listing::Run("KRVO10LibraryHealth", standin, args, env);
  }
  vtest::Standin standin;
};

}  // namespace

// Follows one media type from its rating to its reasons and its volumes. Comparing the whole
// vector of matching rows also proves that a row appears once. In the volume rows the fields
// follow the captions: current, target and last scanned repository, then Overdue, Audit and
// Warning, then the audit date. Each of the three volumes has a Yes in a different one of those
// columns, so swapped columns would fail.
TEST_F(LibraryHealthTest, RatesMediaAndListsProblemVolumes) {
  vtest::RunResult r = Run({});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_NE(r.err.find("Program ended with (RC=0)"), std::string::npos);
  EXPECT_EQ(RowsStartingWith(r.out, "Ideal media"), (std::vector<Row>{{"Ideal media", "Ideal"}}));
  EXPECT_EQ(RowsStartingWith(r.out, "Warned media"), (std::vector<Row>{{"Warned media", "Good"}}));
  // Left out by its media record.
  EXPECT_TRUE(RowsStartingWith(r.out, "Left-out media").empty());
  EXPECT_EQ(RowsStartingWith(r.out, "Double Move Warnings"),
            (std::vector<Row>{{"Double Move Warnings", "-10"}}));
  // Only the warned media type's volumes with flag a, W or o; an ideal media type lists none.
  EXPECT_TRUE(RowsStartingWith(r.out, "IDEAL1").empty());
  EXPECT_TRUE(RowsStartingWith(r.out, "W0004").empty());
  EXPECT_EQ(RowsStartingWith(r.out, "W0001"),
            (std::vector<Row>{{"W0001", "Main library", "", "", "Yes", "No", "No", ""}}));
  EXPECT_EQ(RowsStartingWith(r.out, "W0002"),
            (std::vector<Row>{{"W0002", "Main library", "Second library", "Vault one", "No", "Yes",
                               "No", "2025-06-14 11:20:00"}}));
  EXPECT_EQ(RowsStartingWith(r.out, "W0003"),
            (std::vector<Row>{{"W0003", "Second library", "", "", "No", "No", "Yes", ""}}));
  // The reasons and volumes follow their media row.
  const size_t warned = r.out.find("Warned media,Good");
  EXPECT_LT(warned, r.out.find("Reason,Penalty"));
  EXPECT_LT(r.out.find("Reason,Penalty"), r.out.find("Volume-ID,Current,Target"));
  EXPECT_LT(r.out.find("Volume-ID,Current,Target"), r.out.find("W0001"));
}

// In CSV every section starts with its own caption row and all its rows have that many fields.
TEST_F(LibraryHealthTest, CsvSectionsHaveTheirOwnCaptionRows) {
  vtest::RunResult r = Run({});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  // Starts with one empty section to collect into. A blank line opens another only when the
  // current one has lines, so several blank lines in a row make no empty sections.
  std::vector<std::vector<std::string>> sections(1);
  for (const std::string& line : listing::Lines(r.out)) {
    if (line.empty()) {
      if (!sections.back().empty()) sections.emplace_back();
    } else {
      sections.back().push_back(line);
    }
  }
  // Drops the section that a trailing blank line opened. The loop below calls `front()`, which
  // needs at least one line in each section.
  if (sections.back().empty()) sections.pop_back();
  std::vector<std::string> captions;
  for (const auto& section : sections) {
    captions.push_back(section.front());
    for (const std::string& line : section)
      EXPECT_EQ(listing::Fields(line).size(), listing::Fields(section.front()).size())
          << line << "\n"
          << r.out;
  }
  const std::string media = "Media,Health Status,";
  const std::string reasons = "Reason,Penalty,";
  const std::string volumes =
      "Volume-ID,Current,Target,Last-Scanned,Overdue,Audit,Warning,Audit Date,";
  // The media captions come twice: the reasons and volumes of the warned media type interrupt the
  // media table, and the media rows after them need their captions again.
  EXPECT_EQ(captions, (std::vector<std::string>{media, reasons, volumes, media})) << r.out;
}

// With -i the media type that the first test expects to be missing is rated and explained like the
// others. Its two penalties checked here, -20 and -10, go with the word OK, while the single -10
// of the warned media type goes with Good.
TEST_F(LibraryHealthTest, IgnoreOptionRatesLeftOutMedia) {
  vtest::RunResult r = Run({"-i"});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_EQ(RowsStartingWith(r.out, "Left-out media"),
            (std::vector<Row>{{"Left-out media", "OK"}}));
  EXPECT_EQ(RowsStartingWith(r.out, "Overdue Volumes"),
            (std::vector<Row>{{"Overdue Volumes", "-20"}}));
  EXPECT_EQ(RowsStartingWith(r.out, "High Overdue Volumes"),
            (std::vector<Row>{{"High Overdue Volumes", "-10"}}));
  EXPECT_EQ(RowsStartingWith(r.out, "S0001").size(), 1u);
}

// The pattern C*.*.* takes in customers with and without media types, and page text names the
// customer in the heading notes.
TEST_F(LibraryHealthTest, PageTextHeadsEveryCustomer) {
  vtest::RunResult r = Run({"-V", "C*.*.*"}, {{"KRVOREPORTFORMAT", "TEXT"}});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_NE(r.out.find("Report Notes: Customer(First customer)"), std::string::npos);
  // A customer without media types gets its heading and footer only.
  const size_t empty = r.out.find("Report Notes: Customer(Empty customer)");
  ASSERT_NE(empty, std::string::npos);
  // Searches from the empty customer's heading to the end of the output, so that customer has to
  // be the last one listed. The search is case-sensitive and looks for descriptions such as "Ideal
  // media".
  EXPECT_EQ(r.out.find("media", empty), std::string::npos);
  // The reasons block is indented under the media column.
  EXPECT_NE(r.out.find("\n                      Double Move Warnings                 -10"),
            std::string::npos)
      << r.out;
}

TEST_F(LibraryHealthTest, RefusedLogonEndsWithOne) {
  vtest::RunAs wrong;
  wrong.password = "wrong";
  vtest::RunResult r = standin.Run("KRVO10LibraryHealth", {}, wrong);
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  EXPECT_NE(r.err.find("Program ended with (RC=1)"), std::string::npos);
}

// A media type without a description: its cell stays empty and the health word keeps its
// column.
TEST(LibraryHealthEmptyDescription, HealthWordKeepsItsColumn) {
  vtest::Standin standin;
  ASSERT_TRUE(standin.Start("reports-users.cfg",
                            "customers = ( { id = \"C1\"; strategies = 1; } );\n"
                            "media = ( { customer = \"C1\"; id = \"M1\"; } );\n"));
  vtest::RunResult r = listing::Run("KRVO10LibraryHealth", standin, {});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  // The row has to keep its empty first cell, with Ideal in the second. If the cell were dropped,
  // the health word would move under the Media caption and no row would match.
  EXPECT_EQ(RowsStartingWith(r.out, ""), (std::vector<Row>{{"", "Ideal"}})) << r.out;
}
