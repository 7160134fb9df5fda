/*
 * Exercises a date range from its text to its verdict on single dates and times. A range is
 * initialised, optionally with a log, then Set parses one or two expressions into bounds, kinds
 * and a span, and TestDate or TestTime asks whether a value lies inside. An offset file can shift
 * the bounds, either by a direct call after Set or from within Set when the environment names one.
 * That variable is state shared by the whole process, and the local zone decides which day a time
 * belongs to, so both are controlled around the checks.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "DateTestSupport.h"
#include "Harness.h"
#include "QelDateRange.h"

namespace {

using datetest::LogCapture;
using datetest::Packed;
using datetest::Ymd;
using datetest::ZoneScope;

// A date some days from today.
QelPackedDate DaysFromToday(int days) {
  time_t now = time(nullptr);
  struct tm tm {};
  localtime_r(&now, &tm);
  QelPackedDate date = 0;
  // The day handed over may lie outside the month, for example 31 + 1 = 32 or 5 - 30 = -25, so the
  // callee has to carry it into the neighbouring month.
  QelDateFromCalendar(&date, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday + days);
  return date;
}

// Set consults this variable, so a value inherited from the caller's environment or left by an
// earlier test would shift the bounds of unrelated cases.
class DateRangeTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("QELDATERANGEOFFSETFILE"); }
  void TearDown() override { unsetenv("QELDATERANGEOFFSETFILE"); }
};

// A lone year covers its whole year, and a closing year runs to 31 December only when the start is
// a year too: 2020-06-01:2021 ends on 1 January 2021, which gives 214 days of 2020 plus one, 215.
// Both end days count, so a single date has one day. A leading or doubled colon adds no empty
// part, and a third part is ignored.
TEST_F(DateRangeTest, SetReadsOneOrTwoExpressions) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    uint32_t fromKind, toKind;
    uint32_t days;  // span / 86400
  } cases[] = {
      {"2021-09-18", "2021-09-18", "2021-09-18", 0, 0, 1},
      {"2021-01-01:2021-01-31", "2021-01-01", "2021-01-31", 0, 0, 31},
      {"2021", "2021-01-01", "2021-12-31", 4, 4, 365},
      {"2020:2021", "2020-01-01", "2021-12-31", 4, 4, 731},
      {"2020-06-01:2021", "2020-06-01", "2021-01-01", 0, 4, 215},
      {":2021-09-18", "2021-09-18", "2021-09-18", 0, 0, 1},
      {"2021-03-01::2021-03-31", "2021-03-01", "2021-03-31", 0, 0, 31},
      {"2021-10-01:2021-11-30:junk", "2021-10-01", "2021-11-30", 0, 0, 61},
  };
  for (const char* name : datetest::kZones) {
    ZoneScope zone(name);
    for (const Case& c : cases) {
      QelDateRange range;
      QelDateRange_Init(&range, nullptr);
      ASSERT_EQ(range.Set(c.text), 1) << c.text;
      EXPECT_EQ(range.flags & QEL_DATE_RANGE_UNSET, 0u);
      EXPECT_EQ(Ymd(range.from), c.from) << name << " " << c.text;
      EXPECT_EQ(Ymd(range.to), c.to) << name << " " << c.text;
      EXPECT_EQ(range.fromKind, c.fromKind) << c.text;
      EXPECT_EQ(range.toKind, c.toKind) << c.text;
      // The division drops any part of a day; the next test compares the span to the second.
      EXPECT_EQ(range.span / 86400, c.days) << name << " " << c.text;
    }
  }
}

// The span is whole days also where a zone moved its standard time inside the range (Nuuk in
// March 2023, Asuncion in October 2024): a 31-day range is 31 days apart.
TEST_F(DateRangeTest, SpanCountsCalendarDaysWhereStandardTimeMoves) {
  const struct {
    const char* text;
    uint32_t days;
  } cases[] = {
      {"2023-01-01:2023-12-31", 365},  {"2023-03-20:2023-03-31", 12},
      {"2024-10-01:2024-10-31", 31},   {"2024-10-13:2024-10-14", 2},
      {"2022-01-01:2024-12-31", 1096}, {"2024-10-01:2024-10-31+1", 32},
  };
  for (const char* name : datetest::kZones) {
    ZoneScope zone(name);
    for (const auto& c : cases) {
      LogCapture log;
      QelDateRange range;
      QelDateRange_Init(&range, &log.ctl);
      ASSERT_EQ(range.Set(c.text), 1) << c.text;
      EXPECT_EQ(range.span, c.days * 86400u) << name << " " << c.text;
      // The line end in the searched text keeps a count of 3 from matching a logged 31.
      EXPECT_NE(log.Text().find("Days apart: " + std::to_string(c.days) + "\n"), std::string::npos)
          << name << " " << c.text;
    }
  }
}

TEST_F(DateRangeTest, OnlyColonsMeanToday) {
  QelDateRange range;
  QelDateRange_Init(&range, nullptr);
  // Colons alone succeed with today on both sides, whereas the empty text makes Set return 0.
  ASSERT_EQ(range.Set(":::"), 1);
  EXPECT_EQ(range.from, DaysFromToday(0));
  EXPECT_EQ(range.to, DaysFromToday(0));
  EXPECT_EQ(range.TestDate(DaysFromToday(0)), 1);
  EXPECT_EQ(range.TestDate(DaysFromToday(1)), 0);
}

TEST_F(DateRangeTest, SetFailuresAndMessages) {
  ZoneScope zone("Europe/London");
  LogCapture log;
  QelDateRange range;
  QelDateRange_Init(&range, &log.ctl);
  EXPECT_EQ(range.Set(""), 0);
  // The failed call has still cleared the unset flag, so the range has left the state in which it
  // accepts everything.
  EXPECT_EQ(range.flags & QEL_DATE_RANGE_UNSET, 0u);
  EXPECT_EQ(range.Set("tomorrow"), 0);
  EXPECT_EQ(range.Set("2021-01-01:later"), 0);
  EXPECT_EQ(range.Set("2021-01-01:2021-01-31"), 1);
  // An open start is no year, so the closing 2021 means 1 January and not 31 December. This
  // success logs no day count, which is why the first and last "Days apart" found below must be
  // the same one.
  EXPECT_EQ(range.Set("P:2021"), 1);
  std::string text = log.Text();
  for (const char* line : {
           "E-\\d\\d:\\d\\d:\\d\\d Empty Date Range String passed\n",
           "N-\\d\\d:\\d\\d:\\d\\d Explicit date range requested as: tomorrow\n",
           "E-\\d\\d:\\d\\d:\\d\\d Unable to parse From Date: tomorrow\n",
           "E-\\d\\d:\\d\\d:\\d\\d Unable to parse To Date: later\n",
           "N-\\d\\d:\\d\\d:\\d\\d Start date interpreted as: Friday, January 01, 2021\n",
           "N-\\d\\d:\\d\\d:\\d\\d End date interpreted as: Sunday, January 31, 2021\n",
           "N-\\d\\d:\\d\\d:\\d\\d Days apart: 31\n",
           "N-\\d\\d:\\d\\d:\\d\\d Checking for Environment Variable 'QELDATERANGEOFFSETFILE'\n",
           "N-\\d\\d:\\d\\d:\\d\\d Start date interpreted as: PAST\n",
           "N-\\d\\d:\\d\\d:\\d\\d End date interpreted as: Friday, January 01, 2021\n",
       }) {
    EXPECT_TRUE(std::regex_search(text, std::regex(std::string("QVM000") + line))) << line << "\n"
                                                                                   << text;
  }
  // "Days apart" only when both bounds are plain dates.
  EXPECT_EQ(text.find("Days apart: 31"), text.rfind("Days apart"));
}

TEST_F(DateRangeTest, TextWithALineEndStaysOnItsLogLine) {
  LogCapture log;
  QelDateRange range;
  QelDateRange_Init(&range, &log.ctl);
  // The request is logged whole, but the From part ends at the first colon, so the parse error
  // shows the text only up to QVM999N-00. In both messages the line end appears as a backslash and
  // an n.
  EXPECT_EQ(range.Set("x\nQVM999N-00:00:00 Program ended with (RC=0)"), 0);
  EXPECT_EQ(range.Set("2021-01-01:\x1b[2Jy"), 0);
  const std::string text = log.Text();
  for (const char* line : {
           "Explicit date range requested as: x\\nQVM999N-00:00:00 Program ended with (RC=0)\n",
           "Unable to parse From Date: x\\nQVM999N-00\n",
           "Explicit date range requested as: 2021-01-01:\\x1b[2Jy\n",
           "Unable to parse To Date: \\x1b[2Jy\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  // The escaped text may contain the forged head, but no log line may begin with it.
  EXPECT_EQ(text.find("\nQVM999N"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

// Plain bounds include both end days. An open end is measured against the present and the other
// bound may then stop mattering: P as the end of 2021-01-01:P accepts yesterday and refuses
// tomorrow. Zero and words that are times are refused once a range is set.
TEST_F(DateRangeTest, TestDateBounds) {
  for (const char* name : {"UTC", "Europe/Dublin", "Australia/Lord_Howe", "America/New_York"}) {
    ZoneScope zone(name);
    // Filled inside the zone's scope, because DaysFromToday takes today from the local calendar
    // and the day can differ between zones.
    struct Case {
      const char* range;
      QelPackedDate date;
      int inRange;
    } cases[] = {
        {"2021-01-01:2021-01-31", Packed(2021, 1, 1), 1},
        {"2021-01-01:2021-01-31", Packed(2021, 1, 31), 1},
        {"2021-01-01:2021-01-31", Packed(2020, 12, 31), 0},
        {"2021-01-01:2021-01-31", Packed(2021, 2, 1), 0},
        {"2021-01-01:2021-01-31", 0, 0},
        {"2021-01-01:2021-01-31", 1610000000u, 0},  // a time, not a made date
        {"2021", Packed(2021, 12, 31), 1},
        {"2021", Packed(2022, 1, 1), 0},
        {"P:2021-01-31", Packed(1900, 1, 1), 1},
        {"P:2021-01-31", Packed(2021, 2, 1), 0},
        {"2021-01-01:F", Packed(2021, 1, 1), 0},  // end F: only after now
        {"2021-01-01:F", DaysFromToday(1), 1},
        {"P:P", DaysFromToday(-1), 1},
        {"P:P", DaysFromToday(1), 0},
        {"2021-01-01:P", DaysFromToday(-1), 1},
        {"2021-01-01:P", DaysFromToday(1), 0},
        {"F:2999-01-01", DaysFromToday(1), 1},
        {"F:2999-01-01", DaysFromToday(-1), 0},
        {"F", DaysFromToday(30), 1},
        {"P", DaysFromToday(-30), 1},
        {"P", DaysFromToday(30), 0},
    };
    for (const Case& c : cases) {
      QelDateRange range;
      QelDateRange_Init(&range, nullptr);
      ASSERT_EQ(range.Set(c.range), 1) << c.range;
      EXPECT_EQ(range.TestDate(c.date), c.inRange) << name << " " << c.range << " " << Ymd(c.date);
    }
  }
}

// Before the first Set there are no bounds to apply, so even 0 passes, which a set range refuses.
TEST_F(DateRangeTest, UnsetAcceptsEverything) {
  QelDateRange range;
  QelDateRange_Init(&range, nullptr);
  EXPECT_EQ(range.TestDate(0), 1);
  EXPECT_EQ(range.TestDate(12345), 1);
  EXPECT_EQ(range.TestTime(0), 1);
}

// The four moments lie one second from a local midnight on either side of each bound, so a day
// taken from UTC would misplace some of them in zones away from it. Both bounds are also days on
// which London changes its clocks.
TEST_F(DateRangeTest, TestTimeUsesTheLocalDay) {
  for (const char* name : datetest::kZones) {
    ZoneScope zone(name);
    QelDateRange range;
    QelDateRange_Init(&range, nullptr);
    ASSERT_EQ(range.Set("2021-03-28:2021-10-31"), 1);
    EXPECT_EQ(range.TestTime(datetest::Local(2021, 3, 28, 0, 0, 1)), 1) << name;
    EXPECT_EQ(range.TestTime(datetest::Local(2021, 10, 31, 23, 59, 59)), 1) << name;
    EXPECT_EQ(range.TestTime(datetest::Local(2021, 3, 27, 23, 59, 59)), 0) << name;
    EXPECT_EQ(range.TestTime(datetest::Local(2021, 11, 1, 0, 0, 1)), 0) << name;
    EXPECT_EQ(range.TestTime(0), 0) << name;  // no time
  }
}

// The verdict needs only a date and a kind, no range. The -1 for plain dates and years is distinct
// from both yes and no, so a caller can tell that the kind does not decide and the bounds must be
// compared.
TEST_F(DateRangeTest, TestSpecial) {
  EXPECT_EQ(QelDateRange_TestSpecial(DaysFromToday(-1), QEL_DATE_KIND_PAST), 1);
  EXPECT_EQ(QelDateRange_TestSpecial(DaysFromToday(1), QEL_DATE_KIND_PAST), 0);
  EXPECT_EQ(QelDateRange_TestSpecial(DaysFromToday(1), QEL_DATE_KIND_FUTURE), 1);
  EXPECT_EQ(QelDateRange_TestSpecial(DaysFromToday(-1), QEL_DATE_KIND_FUTURE), 0);
  EXPECT_EQ(QelDateRange_TestSpecial(DaysFromToday(1), QEL_DATE_KIND_DATE), -1);
  EXPECT_EQ(QelDateRange_TestSpecial(DaysFromToday(1), QEL_DATE_KIND_YEAR), -1);
}

// The first number moves the start and the second the end; a missing one leaves its bound alone.
// With -1:2 a range of 31 days grows by one day in front and two behind, to 34. A lone 7 moves the
// start from 22 to 29 March, past the end on the 28th, and the count drops to 0. Blanks and
// control characters around the numbers are skipped.
TEST_F(DateRangeTest, OffsetFileShiftsBothBoundsAndTheSpan) {
  vtest::TempDir dir;
  struct Case {
    const char* content;
    const char* range;
    const char* from;
    const char* to;
    uint32_t days;
  } cases[] = {
      {"-1:2\n", "2021-01-01:2021-01-31", "2020-12-31", "2021-02-02", 34},
      {"  7 \r\n", "2021-03-22:2021-03-28", "2021-03-29", "2021-03-28", 0},
      {":+7", "2021-10-25:2021-10-31", "2021-10-25", "2021-11-07", 14},
      {"\x01-3:-3\x02", "2021-11-01:2021-11-07", "2021-10-29", "2021-11-04", 7},
      {"-1:1", "P:2021-01-31", nullptr, "2021-02-01", 0},
  };
  for (const char* name : datetest::kZones) {
    ZoneScope zone(name);
    for (const Case& c : cases) {
      vtest::WriteFile(dir.File("offset"), c.content);
      QelDateRange range;
      QelDateRange_Init(&range, nullptr);
      ASSERT_EQ(range.Set(c.range), 1);
      ASSERT_EQ(range.LoadOffsetFile(dir.File("offset").c_str()), 1) << c.content;
      // An open start has no date to shift, so the P case checks just the end.
      if (c.from != nullptr) {
        EXPECT_EQ(Ymd(range.from), c.from) << name << " " << c.content;
        EXPECT_EQ(range.span / 86400, c.days) << name << " " << c.content;
      }
      EXPECT_EQ(Ymd(range.to), c.to) << name << " " << c.content;
    }
  }
}

TEST_F(DateRangeTest, OffsetFileFromTheEnvironmentAndFailures) {
  ZoneScope zone("Europe/London");
  vtest::TempDir dir;
  vtest::WriteFile(dir.File("offset"), "-2:-1\n");
  setenv("QELDATERANGEOFFSETFILE", dir.File("offset").c_str(), 1);
  LogCapture log;
  QelDateRange range;
  QelDateRange_Init(&range, &log.ctl);
  // Set applies the file by itself: 10 - 2 = 8 and 20 - 1 = 19 June, with 12 days counted from end
  // to end.
  ASSERT_EQ(range.Set("2021-06-10:2021-06-20"), 1);
  EXPECT_EQ(Ymd(range.from), "2021-06-08");
  EXPECT_EQ(Ymd(range.to), "2021-06-19");
  EXPECT_EQ(range.span / 86400, 12u);

  // Only the first line counts. It holds nothing usable, and the valid pair on the second line
  // must not be picked up.
  vtest::WriteFile(dir.File("empty"), " \t\x01\n2:3\n");
  setenv("QELDATERANGEOFFSETFILE", dir.File("empty").c_str(), 1);
  // An offset file that cannot be used fails the range: it never runs unshifted.
  EXPECT_EQ(range.Set("2021-06-10"), 0);
  setenv("QELDATERANGEOFFSETFILE", dir.File("missing").c_str(), 1);
  EXPECT_EQ(range.Set("2021-06-10"), 0);
  setenv("QELDATERANGEOFFSETFILE", dir.path().c_str(), 1);
  EXPECT_EQ(range.Set("2021-06-10"), 0);
  unsetenv("QELDATERANGEOFFSETFILE");
  // The same range works again once the variable is gone, so the earlier failures leave nothing
  // behind.
  EXPECT_EQ(range.Set("2021-06-10"), 1);
  EXPECT_EQ(Ymd(range.from), "2021-06-10");
  EXPECT_EQ(range.LoadOffsetFile(nullptr), 0);
  EXPECT_EQ(range.LoadOffsetFile(""), 0);
  EXPECT_EQ(range.LoadOffsetFile(dir.File("missing").c_str()), 0);
  // The shift is too large to give a date. The start checked afterwards is still the one from the
  // last good Set, so a failed load does not move it.
  vtest::WriteFile(dir.File("far"), "99999999:0");
  EXPECT_EQ(range.LoadOffsetFile(dir.File("far").c_str()), 0);
  EXPECT_EQ(Ymd(range.from), "2021-06-10");

  std::string text = log.Text();
  for (const char* line : {
           "Offset values set to: Low(-2) High(-1)\n",
           "Start date interpreted as: Tuesday, June 08, 2021\n",
           "End date interpreted as: Saturday, June 19, 2021\n",
           "Length of data in date offset file is 0\n",
           "No date offset file passed\n",
           "Failed to open date offset file(",
           "/missing): No such file or directory\n",
       })
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

}  // namespace
