/*
 * Checks that date texts and number pairs become packed dates, kinds and integers, and that other
 * texts are refused. The relative forms go through QelParseDateAt with a fixed "now", so one table
 * of clock times and expected days can be replayed in a list of time zones; the other date tests
 * call QelParseDate, which takes no "now". Outputs are often preset to marker values, because
 * which of them a call leaves unwritten is part of what is tested.
 */
#include <gtest/gtest.h>

#include <string>

#include "DateTestSupport.h"
#include "QelDateRange.h"

namespace {

using datetest::Local;
using datetest::Ymd;
using datetest::ZoneScope;

// The clock fields are read in the zone under test, so one row is a different moment in London
// than in New York while the expected day stays the same. For example, W-1+6 at 00:30 on Sunday 7
// November goes back to Sunday 31 October, then six days on to 6 November.
struct NowCase {
  int year, month, day, hour, minute;  // local "now"
  const char* text;
  const char* expected;  // "YYYY-MM-DD"
};

// Every form on the local calendar of each zone: month, year and week ends, summer-time
// changes (London, Dublin 28 March and 31 October 2021; New York 14 March and 7 November;
// Lord Howe 4 April and 3 October) and Dublin's negative summer time in winter.
const NowCase kRelative[] = {
    // Calendar dates with day offsets.
    {2021, 6, 1, 12, 0, "2021-09-18", "2021-09-18"},
    {2021, 6, 1, 12, 0, "2021-09-18+3", "2021-09-21"},
    {2021, 6, 1, 12, 0, "2021-09-18-1", "2021-09-17"},
    {2021, 6, 1, 12, 0, "2021-02-30", "2021-03-02"},
    {2021, 6, 1, 12, 0, "2020-02-28+1", "2020-02-29"},
    {2021, 6, 1, 12, 0, "2021-12-31+1", "2022-01-01"},
    {2021, 6, 1, 12, 0, "2022-01-01-1", "2021-12-31"},
    {2021, 6, 1, 12, 0, "2021-01-15+1", "2021-01-16"},
    {2021, 6, 1, 12, 0, "2021-01-15-1", "2021-01-14"},
    {2021, 6, 1, 12, 0, "2021-03-27+1", "2021-03-28"},
    {2021, 6, 1, 12, 0, "2021-03-28+1", "2021-03-29"},
    {2021, 6, 1, 12, 0, "2021-03-29-1", "2021-03-28"},
    {2021, 6, 1, 12, 0, "2021-10-31-1", "2021-10-30"},
    {2021, 6, 1, 12, 0, "2021-10-30+2", "2021-11-01"},
    {2021, 6, 1, 12, 0, "2021-11-08-7", "2021-11-01"},
    {2021, 6, 1, 12, 0, "2021-04-03+1.9", "2021-04-04"},
    {2021, 6, 1, 12, 0, "2021-10-04-1.9", "2021-10-03"},
    {2021, 6, 1, 12, 0, "2021-09-18x", "2021-09-18"},
    {2021, 6, 1, 12, 0, "2021-13-45", "2022-02-14"},
    // First and last day of a month.
    {2021, 1, 15, 12, 0, "M+0", "2021-01-01"},
    {2021, 1, 15, 0, 30, "M+0", "2021-01-01"},
    {2021, 1, 15, 12, 0, "M-1", "2020-12-01"},
    {2021, 12, 15, 12, 0, "M+1", "2022-01-01"},
    {2021, 12, 15, 12, 0, "M+1-1", "2021-12-31"},
    {2021, 3, 31, 23, 30, "M+0", "2021-03-01"},
    {2021, 4, 1, 0, 30, "M-1+27", "2021-03-28"},
    {2021, 1, 15, 12, 0, "m+0", "2021-01-31"},
    {2021, 3, 15, 12, 0, "m-1", "2021-02-28"},
    {2024, 3, 15, 12, 0, "m-1", "2024-02-29"},
    {2021, 12, 15, 12, 0, "m+2", "2022-02-28"},
    {2021, 12, 15, 12, 0, "m-12", "2020-12-31"},
    {2021, 10, 15, 12, 0, "m+0", "2021-10-31"},
    {2021, 10, 15, 12, 0, "m+0+1", "2021-11-01"},
    {2021, 1, 15, 12, 0, "m+x", "2021-01-31"},
    // First and last day of a year.
    {2021, 6, 15, 12, 0, "Y+0", "2021-01-01"},
    {2021, 1, 1, 0, 10, "Y+0", "2021-01-01"},
    {2021, 6, 15, 12, 0, "Y-1", "2020-01-01"},
    {2021, 6, 15, 12, 0, "Y+1-1", "2021-12-31"},
    {2021, 6, 15, 12, 0, "y+0", "2021-12-31"},
    {2021, 12, 31, 23, 50, "y+0", "2021-12-31"},
    {2021, 6, 15, 12, 0, "y-1", "2020-12-31"},
    {2021, 6, 15, 12, 0, "y+0+1", "2022-01-01"},
    // Weeks from Sunday.
    {2021, 3, 31, 12, 0, "W+0", "2021-03-28"},
    {2021, 3, 31, 12, 0, "W+0+6", "2021-04-03"},
    {2021, 3, 31, 12, 0, "W-1", "2021-03-21"},
    {2021, 3, 31, 12, 0, "W+1", "2021-04-04"},
    {2021, 3, 28, 0, 30, "W+0", "2021-03-28"},
    {2021, 3, 28, 23, 30, "W+0", "2021-03-28"},
    {2021, 4, 3, 23, 59, "W+0+7", "2021-04-04"},
    {2021, 4, 6, 0, 5, "W+0", "2021-04-04"},
    {2021, 11, 3, 12, 0, "W+0", "2021-10-31"},
    {2021, 11, 3, 12, 0, "W+1", "2021-11-07"},
    {2021, 11, 7, 0, 30, "W-1+6", "2021-11-06"},
    {2021, 3, 17, 12, 0, "W+0", "2021-03-14"},
    {2021, 10, 6, 12, 0, "W+0-1", "2021-10-02"},
    {2021, 12, 29, 12, 0, "W+1", "2022-01-02"},
    {2022, 1, 1, 12, 0, "W+0", "2021-12-26"},
    {2021, 1, 14, 0, 30, "W+0", "2021-01-10"},
    // Today, with an hour's grace after midnight.
    {2021, 9, 18, 0, 30, "*", "2021-09-17"},
    {2021, 9, 18, 2, 0, "*", "2021-09-18"},
    {2021, 9, 18, 12, 0, "*-1", "2021-09-17"},
    {2021, 9, 18, 12, 0, "*+1", "2021-09-19"},
    {2021, 1, 1, 0, 30, "*", "2020-12-31"},
    {2021, 1, 1, 12, 0, "*-1", "2020-12-31"},
    {2021, 11, 1, 0, 30, "*", "2021-10-31"},
    {2021, 11, 1, 0, 30, "*-1", "2021-10-30"},
    {2021, 11, 8, 0, 30, "*-1", "2021-11-06"},
    {2021, 3, 29, 12, 0, "*-2", "2021-03-27"},
    {2021, 4, 5, 0, 45, "*-1", "2021-04-03"},
    {2021, 1, 15, 12, 0, "*+7", "2021-01-22"},
    {2021, 1, 15, 12, 0, "*x", "2021-01-15"},
};

// Days and months past the calendar are carried over: 2021-13-45 is day 45 of January 2022, so 14
// February. The hour's grace belongs to the star form alone: at 00:30 on 18 September * gives the
// 17th, while W+0 at 00:30 on Sunday 28 March stays on the 28th.
TEST(DateParse, RelativeFormsOnTheLocalCalendar) {
  for (const char* name : datetest::kZones) {
    ZoneScope zone(name);
    for (const NowCase& c : kRelative) {
      time_t now = Local(c.year, c.month, c.day, c.hour, c.minute);
      QelPackedDate date = 0;
      // Starts away from the expected kind, so a parse that returns 1 without writing it fails
      // below.
      uint32_t kind = 99;
      ASSERT_EQ(QelParseDateAt(c.text, now, &date, &kind), 1) << name << " " << c.text;
      EXPECT_EQ(Ymd(date), c.expected)
          << name << " " << c.text << " at " << c.year << "-" << c.month << "-" << c.day << " "
          << c.hour << ":" << c.minute;
      EXPECT_EQ(kind, QEL_DATE_KIND_DATE) << name << " " << c.text;
    }
  }
}

TEST(DateParse, YearAndOpenBounds) {
  QelPackedDate date = 0x12345678u;
  uint32_t kind = 0;
  ASSERT_EQ(QelParseDate("2021", &date, &kind), 1);
  EXPECT_EQ(Ymd(date), "2021-01-01");
  EXPECT_EQ(kind, QEL_DATE_KIND_YEAR);
  ASSERT_EQ(QelParseDate("1999", &date), 1);
  EXPECT_EQ(Ymd(date), "1999-01-01");

  // The parse of 1999 wrote the date, so the marker is put back before P and F are shown to leave
  // it alone. Their whole result is the kind.
  date = 0x12345678u;
  ASSERT_EQ(QelParseDate("P", &date, &kind), 1);
  EXPECT_EQ(kind, QEL_DATE_KIND_PAST);
  ASSERT_EQ(QelParseDate("F", &date, &kind), 1);
  EXPECT_EQ(kind, QEL_DATE_KIND_FUTURE);
  EXPECT_EQ(date, 0x12345678u);            // not written for P and F
  EXPECT_EQ(QelParseDate("P", &date), 0);  // only with a kind word
  EXPECT_EQ(QelParseDate("F", &date), 0);
}

TEST(DateParse, TodayFollowsTheClock) {
  QelPackedDate date = 0, expected = 0;
  ASSERT_EQ(QelParseDate("*", &date), 1);
  // The local day of one hour ago, matching the grace of the star form: at 00:30 both sides give
  // yesterday.
  QelTime2Date(&expected, time(nullptr) - 3600);
  EXPECT_EQ(date, expected);
}

// Near misses of accepted forms. M0 lacks the sign, although m+x in the table above passes with
// its number taken as 0. Month 99 and day 64 fail where 13 and 45 pass, and huge offsets fail
// instead of wrapping to some date. The outputs after a refusal are not checked.
TEST(DateParse, NotADate) {
  const char* texts[] = {"",           "X",          "M0",          "m",          "W",
                         "Y2",         "2021-9-18",  "20211",       "3021",       "021",
                         "P+1",        "today",      "M+999999999", "*+99999999", "2021-99-01",
                         "2021-01-64", "-999-01-01", "+2021"};
  for (const char* name : {"UTC", "Europe/Dublin"}) {
    ZoneScope zone(name);
    for (const char* text : texts) {
      QelPackedDate date = 0x12345678u;
      uint32_t kind = 0;
      EXPECT_EQ(QelParseDate(text, &date, &kind), 0) << "'" << text << "'";
    }
  }
  QelPackedDate date;
  EXPECT_EQ(QelParseDate(nullptr, &date), 0);
}

// A missing side keeps what the caller put there, so the presets act as defaults: 7 gives 7 to 100
// and :12 gives -100 to 12. A side with text but no number becomes 0, and numbers beyond int stop
// at its limits.
TEST(DateParse, NumberPairs) {
  struct Case {
    const char* text;
    int low, high;
  } cases[] = {
      {"3:9", 3, 9},
      {"-2:+5", -2, 5},
      {"7", 7, 100},
      {":12", -100, 12},
      {"4:", 4, 100},
      {":", -100, 100},
      {"", -100, 100},
      {"x:y", 0, 0},
      {"99999999999:-99999999999", 2147483647, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    int low = -100, high = 100;
    EXPECT_EQ(QelParseRange(c.text, &low, &high), 1) << c.text;
    EXPECT_EQ(low, c.low) << c.text;
    EXPECT_EQ(high, c.high) << c.text;
  }
  int low = 1, high = 2;
  // A null text fails, unlike the empty text, which succeeds and changes nothing.
  EXPECT_EQ(QelParseRange(nullptr, &low, &high), 0);
}

}  // namespace
