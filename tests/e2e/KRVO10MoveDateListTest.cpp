// KRVO10MoveDateList against the stand-in: order, the range option, date groups and totals.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "ReportRunSupport.h"

namespace {

// Whole days between now and 01:00:01 UTC of the day, as the totals count them.
std::string DaysTo(int year, int month, int day) {
  // Zeroed first, so the minutes are 0 and only the fields set below count. `timegm` reads them as
  // UTC, whatever the zone of the machine.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 1;
  tm.tm_sec = 1;
  // Integer division drops the part day towards zero, so 36 hours before or after now both count
  // as 1.
  const long long apart = (static_cast<long long>(timegm(&tm)) - time(nullptr)) / 86400;
  const long long days = apart < 0 ? -apart : apart;
  std::string text = std::to_string(days);
  // From 1000 on the number has a thousands separator, and the quotes keep that comma inside one
  // CSV field: 1234 becomes "1,234" with its quotes. A single separator is inserted, which suits
  // values below a million.
  return days >= 1000 ? "\"" + text.insert(text.size() - 3, ",") + "\"" : text;
}

constexpr const char* kCaptions = "Date,Barcode,Repository,Location,\n";

}  // namespace

// The volumes are listed by ascending date, and a date equal to the one above is left blank, as
// for V1001. With -r, 0 lists everything, 3 the first three volumes and -2 the last two, still in
// ascending order. A count beyond the five volumes, here 50, lists them all.
TEST(KRVO10MoveDateList, RangeOptionAndDateGroups) {
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-vault.cfg"));
  struct Case {
    const char* range;
    std::string rows;
  } cases[] = {
      {"0",
       "2024-03-14,C1.M1.V0002,Vault one,No-Alloc,\n"
       "2024-03-15,C1.M1.V0001,Main library,No-Alloc,\n"
       ",C1.M2.V1001,Main library,No-Alloc,\n"
       "2024-03-16,D1.M1.V2001,Main library,No-Alloc,\n"
       "2024-03-20,C1.M1.V0004,Vault one,No-Alloc,\n"},
      {"3",
       "2024-03-14,C1.M1.V0002,Vault one,No-Alloc,\n"
       "2024-03-15,C1.M1.V0001,Main library,No-Alloc,\n"
       ",C1.M2.V1001,Main library,No-Alloc,\n"},
      {"-2",
       "2024-03-16,D1.M1.V2001,Main library,No-Alloc,\n"
       "2024-03-20,C1.M1.V0004,Vault one,No-Alloc,\n"},
      {"50",
       "2024-03-14,C1.M1.V0002,Vault one,No-Alloc,\n"
       "2024-03-15,C1.M1.V0001,Main library,No-Alloc,\n"
       ",C1.M2.V1001,Main library,No-Alloc,\n"
       "2024-03-16,D1.M1.V2001,Main library,No-Alloc,\n"
       "2024-03-20,C1.M1.V0004,Vault one,No-Alloc,\n"},
  };
  for (const Case& c : cases) {
    const vtest::RunResult r = run.Run("KRVO10MoveDateList", {"-r", c.range});
    EXPECT_EQ(r.exitCode, 0) << c.range << "\n" << r.err;
    // Cuts the output at the blank line before the totals, keeping the newline of the last row.
    // Without a blank line, `npos` + 1 wraps to 0 and the comparison fails on an empty string.
    EXPECT_EQ(r.out.substr(0, r.out.find("\n\n") + 1), kCaptions + c.rows) << c.range;
  }
  // Two volumes on one day share one totals line.
  const vtest::RunResult r = run.Run("KRVO10MoveDateList", {"-r", "3"});
  // Skips both newlines to start at the totals. They count just the volumes that -r let through: 1
  // and 2 for the three rows listed.
  EXPECT_EQ(r.out.substr(r.out.find("\n\n") + 2),
            "Date,Days,Total,\n"
            "\"Thursday, March 14, 2024\"," +
                DaysTo(2024, 3, 14) +
                ",1,\n"
                "\"Friday, March 15, 2024\"," +
                DaysTo(2024, 3, 15) + ",2,\n\n");
}

// Switches the list to expiry dates with -e, then combines that with -r, and finally lists nothing
// at all. A volume without a date is shown as Not-Set in both tables, and its Days cell is empty
// because there is no date to count to.
TEST(KRVO10MoveDateList, ExpiryDatesAndEmptyList) {
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-vault.cfg"));
  // With e every volume is listed by its expiry; permanent and missing dates come last.
  vtest::RunResult r = run.Run("KRVO10MoveDateList", {"-e", "-V", "C1.M1.V000[123]"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kCaptions) +
                       "2024-12-31,C1.M1.V0003,Main library,No-Alloc,\n"
                       "2025-01-01,C1.M1.V0001,Main library,No-Alloc,\n"
                       "Not-Set,C1.M1.V0002,Vault one,No-Alloc,\n\n"
                       "Date,Days,Total,\n"
                       "\"Tuesday, December 31, 2024\"," +
                       DaysTo(2024, 12, 31) +
                       ",1,\n"
                       "\"Wednesday, January 01, 2025\"," +
                       DaysTo(2025, 1, 1) +
                       ",1,\n"
                       "Not-Set,,1,\n\n");
  // Volumes that never expire are not among the first (or the latest) n.
  for (const char* n : {"2", "-2"}) {
    // Just two of the three volumes have a date, so the first two and the last two are the same
    // pair. If V0002 were counted, -2 would show it in place of V0003.
    r = run.Run("KRVO10MoveDateList", {"-e", "-r", n, "-V", "C1.M1.V000[123]"});
    // The cut falls before the first newline of the blank line, which is why the last expected row
    // has none.
    EXPECT_EQ(r.out.substr(0, r.out.find("\n\n")),
              std::string(kCaptions) +
                  "2024-12-31,C1.M1.V0003,Main library,No-Alloc,\n"
                  "2025-01-01,C1.M1.V0001,Main library,No-Alloc,")
        << n;
  }

  // No volume matches X9, yet the list and the totals each print their heading and the run ends
  // with 0.
  r = run.Run("KRVO10MoveDateList", {"-V", "X9.*.*"}, {{"KRVOREPORTFORMAT", "TEXT"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(HoldsInOrder(r.out, {"Report ID: 106", "Volume Next Movement Prediction List",
                                   "Report ID: 106", "Totals"}))
      << r.out;
  // Both headings carry empty notes: no notes line in page text.
  EXPECT_EQ(r.out.find("Report Notes:"), std::string::npos) << r.out;
}
