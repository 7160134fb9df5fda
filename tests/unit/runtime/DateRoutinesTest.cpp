/*
 * Tests the arithmetic beneath date handling: packing a calendar day into a word, turning words
 * into moments and back, counting days, and formatting. A packed date names a day without a zone,
 * and becomes a moment only through the current local zone, so most checks set a zone first and
 * build their times inside it. Results are then read back as local clock fields. Day counts are
 * tested separately from elapsed seconds, since clock changes make some days longer or shorter
 * than 24 hours.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "DateTestSupport.h"
#include "QelDateRoutines.h"

namespace {

using datetest::Local;
using datetest::Packed;
using datetest::ZoneScope;

struct LocalParts {
  int year, month, day, hour, minute, second;
};

LocalParts PartsOf(time_t time) {
  struct tm tm {};
  localtime_r(&time, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// The year fills the low 16 bits, the month bits 16 to 19, the day bits 24 to 29, and the top two
// bits are set. For 2021-09-18 that is 0x07E5, then 9, then 18 (0x12) with 0xC0 added, giving
// 0xD20907E5. Only field widths matter here: month 15 and day 63 pack without complaint.
TEST(DateMake, PacksAndUnpacksTheBitFields) {
  struct Case {
    int year, month, day;
    QelPackedDate word;
  } cases[] = {
      {2021, 9, 18, 0xD20907E5u}, {1970, 1, 1, 0xC10107B2u},    {2038, 12, 31, 0xDF0C07F6u},
      {0, 0, 0, 0xC0000000u},     {65535, 15, 63, 0xFF0FFFFFu},
  };
  for (const Case& c : cases) {
    QelPackedDate word = 0;
    ASSERT_TRUE(QelDateMake(&word, c.year, c.month, c.day)) << c.year;
    EXPECT_EQ(word, c.word) << c.year << "-" << c.month << "-" << c.day;
    int year, month, day;
    QelDateUnMake(word, &year, &month, &day);
    EXPECT_EQ(year, c.year);
    EXPECT_EQ(month, c.month);
    EXPECT_EQ(day, c.day);
    EXPECT_EQ(QelDate_IsValid(word), 1);
  }
  EXPECT_EQ(QelDate_IsValid(0), 0);
  // This time has bit 30 set but bit 31 clear, so bit 30 alone does not make a word a date.
  EXPECT_EQ(QelDate_IsValid(1632000000u), 0);
  EXPECT_EQ(QelDate_IsValid(0x80000000u), 1);  // permanent
}

// Each case leaves a field by being negative or above 65535, 15 or 63. Without the refusal the
// extra bits would spill into a neighbour, and the target word must stay as it was.
TEST(DateMake, RejectsValuesOutsideTheirFields) {
  struct Case {
    int year, month, day;
  } cases[] = {{2021, 16, 1}, {2021, 1, 64}, {2021, -1, 1},   {2021, 1, -1},
               {-1, 1, 1},    {65536, 1, 1}, {2021, 255, 255}};
  for (const Case& c : cases) {
    QelPackedDate word = 0x12345678u;
    EXPECT_FALSE(QelDateMake(&word, c.year, c.month, c.day))
        << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(word, 0x12345678u);
  }
}

// A made date stands for its day at 01:00:01 standard time, on its own day in every zone.
TEST(DateMoment, MadeDateIsItsDayAtStandardTime) {
  struct Case {
    const char* zone;
    int month;
    int hour, minute;  // local time of day of the moment
  } cases[] = {
      {"UTC", 1, 1, 0},
      {"UTC", 7, 1, 0},
      {"Europe/London", 1, 1, 0},
      {"Europe/London", 7, 2, 0},
      {"America/New_York", 1, 1, 0},
      {"America/New_York", 7, 2, 0},
      {"Australia/Lord_Howe", 1, 1, 30},
      {"Australia/Lord_Howe", 7, 1, 0},
  };
  for (const auto& c : cases) {
    ZoneScope zone(c.zone);
    // The offset is the zone's standard one, so summer time shows as a later clock: London in July
    // reads 02:00:01. Lord Howe's summer time adds only half an hour, hence 01:30 in January.
    LocalParts p = PartsOf(QelDate(Packed(2021, c.month, 15)));
    EXPECT_EQ(p.day, 15) << c.zone << " " << c.month;
    EXPECT_EQ(p.hour, c.hour) << c.zone << " " << c.month;
    EXPECT_EQ(p.minute, c.minute) << c.zone << " " << c.month;
    EXPECT_EQ(p.second, 1) << c.zone;
  }
  for (const char* name : datetest::kZones) {
    ZoneScope zone(name);
    for (int month = 1; month <= 12; ++month) {
      for (int day : {1, 15, 28}) {
        LocalParts p = PartsOf(QelDate(Packed(2021, month, day)));
        EXPECT_EQ(p.year * 10000 + p.month * 100 + p.day, 20210000 + month * 100 + day) << name;
      }
    }
  }
}

TEST(DateMoment, ZeroTimesAndNormalisedFields) {
  ZoneScope zone("Europe/London");
  EXPECT_EQ(QelDate(0), 0);
  // A word with bit 31 clear is a time: its local day at 01:00:01, in summer as summer time.
  time_t summer = Local(2021, 7, 10, 18, 45);
  // The made date 2021-07-10 would instead give 02:00:01 here, so the two kinds of word yield
  // moments an hour apart for the same summer day.
  EXPECT_EQ(QelDate(static_cast<QelPackedDate>(summer)), Local(2021, 7, 10, 1, 0, 1));
  // Day 30 of February is normalised by the C library.
  LocalParts p = PartsOf(QelDate(Packed(2021, 2, 30)));
  EXPECT_EQ(p.month * 100 + p.day, 302);
}

TEST(DateMoment, TimeToDateIsTheLocalDay) {
  for (const char* name : datetest::kZones) {
    ZoneScope zone(name);
    struct {
      int month, day, hour, minute;
    } moments[] = {
        {1, 1, 0, 0}, {3, 28, 0, 30}, {3, 28, 23, 59}, {10, 31, 1, 30}, {12, 31, 23, 59}};
    for (const auto& m : moments) {
      QelPackedDate date = 0;
      ASSERT_EQ(QelTime2Date(&date, Local(2021, m.month, m.day, m.hour, m.minute)), 1);
      EXPECT_EQ(date, Packed(2021, m.month, m.day)) << name << " " << m.month << "-" << m.day;
      // And back: the moment of that date lies on the same day.
      EXPECT_EQ(PartsOf(QelDate(date)).day, m.day) << name;
    }
    QelPackedDate today = 0;
    // Time 0 stands for the present here, not for 1970.
    ASSERT_EQ(QelTime2Date(&today, 0), 1);
    QelPackedDate expected = 0;
    QelTime2Date(&expected, time(nullptr));
    EXPECT_EQ(today, expected);
  }
}

// The result is the day of the second time minus that of the first, whatever the hours between:
// 23:55 to 00:05 is one day, and 27 March 23:30 to 29 March 00:30 is two. The table is built
// inside the zone's scope because Local depends on it.
TEST(DateDayDiff, CountsLocalDaysAcrossSummerTime) {
  for (const char* name : datetest::kZones) {
    ZoneScope zone(name);
    struct Case {
      time_t a, b;
      int days;
    } cases[] = {
        {Local(2021, 9, 18, 0, 5), Local(2021, 9, 18, 23, 55), 0},
        {Local(2021, 9, 18, 23, 55), Local(2021, 9, 19, 0, 5), 1},
        {Local(2021, 9, 19, 0, 5), Local(2021, 9, 18, 23, 55), -1},
        {Local(2021, 3, 27, 23, 30), Local(2021, 3, 29, 0, 30), 2},
        {Local(2021, 10, 30, 12), Local(2021, 11, 8, 12), 9},
        {Local(2021, 1, 1, 12), Local(2021, 7, 1, 12), 181},
        {Local(2021, 12, 31, 23), Local(2022, 1, 1, 1), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(QelTimeDayDiff(c.a, c.b), c.days) << name;
    // The result is the moment of the made date, so for 00:10 it lies later than the time passed
    // in.
    EXPECT_EQ(QelTimeBOD(Local(2021, 1, 5, 17)), QelDate(Packed(2021, 1, 5))) << name;
    EXPECT_EQ(QelTimeBOD(Local(2021, 7, 5, 0, 10)), QelDate(Packed(2021, 7, 5))) << name;
  }
}

// Where a zone moves its standard time (Nuuk in March 2023, Asuncion in October 2024), two days'
// 01:00:01 standard time lie an hour more or less than a day apart; days still count as days.
TEST(DateDayDiff, CountsCalendarDaysWhereStandardTimeMoves) {
  for (const char* name : datetest::kZones) {
    ZoneScope zone(name);
    const QelPackedDate first = Packed(2022, 1, 1);
    const int64_t start = QelDateDayNumber(first);
    // 3 * 366 = 1098 steps cover the 1096 days of 2022 to 2024 and run two days into 2025, so each
    // neighbouring pair in those years is tried.
    for (int64_t day = start; day < start + 3 * 366; ++day) {
      int year, month, dayOfMonth;
      QelDateUnMake(QelDayNumberDate(static_cast<uint32_t>(day)), &year, &month, &dayOfMonth);
      const time_t noon = Local(year, month, dayOfMonth, 12);
      // On the last day of a month this passes day 32 or the like and relies on Local to carry it
      // over.
      const time_t nextNoon = Local(year, month, dayOfMonth + 1, 12);
      ASSERT_EQ(QelTimeDayDiff(noon, nextNoon), 1)
          << name << " " << year << "-" << month << "-" << dayOfMonth;
      ASSERT_EQ(QelTimeDayDiff(nextNoon, noon), -1) << name;
    }
    EXPECT_EQ(QelTimeDayDiff(Local(2022, 1, 1, 12), Local(2025, 1, 1, 0, 30)), 1096) << name;
  }
  EXPECT_EQ(QelDateDayNumber(Packed(1970, 1, 1)), 0);
  EXPECT_EQ(QelDateDayNumber(Packed(2021, 9, 18)), 18888);
  EXPECT_EQ(QelDayNumberDate(18888), Packed(2021, 9, 18));
}

// Microseconds decide only between equal seconds, so 9.999999 comes before 10.0. In the last case
// the difference of the seconds does not fit 64 bits, so an order found by subtraction would be
// wrong.
TEST(DateTimeCompare, OrdersBySecondsThenMicroseconds) {
  struct Case {
    timeval a, b;
    int order;
  } cases[] = {
      {{10, 5}, {10, 5}, 0},      {{10, 4}, {10, 5}, -1},
      {{10, 6}, {10, 5}, 1},      {{9, 999999}, {10, 0}, -1},
      {{11, 0}, {10, 999999}, 1}, {{0x7FFFFFFFFFFFFFFF, 0}, {-0x7FFFFFFFFFFFFFFF, 0}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(QelTimeCompare(&c.a, &c.b), c.order);
  timeval now{};
  EXPECT_EQ(QelTimeTOD(&now), 1);
  EXPECT_GT(now.tv_sec, 1600000000);
}

TEST(DateTexts, TimeAndDateFormatting) {
  ZoneScope zone("Europe/London");
  char buffer[128];
  time_t moment = Local(2021, 9, 18, 14, 5, 9);
  EXPECT_STREQ(QelTimeAsStringR(moment, buffer, sizeof buffer),
               "Saturday, September 18, 2021 - 14:05:09");
  EXPECT_STREQ(QelTimeAsStringR(moment, buffer, sizeof buffer, "%Y-%m-%d %Z"), "2021-09-18 BST");
  EXPECT_STREQ(QelTimeAsStringR(0, buffer, sizeof buffer), "Not-Set");
  // The fixed text is cut to the buffer, three characters and the terminator, whereas a formatted
  // time that does not fit gives an empty text.
  EXPECT_STREQ(QelTimeAsStringR(0, buffer, 4), "Not");
  EXPECT_STREQ(QelTimeAsStringR(moment, buffer, 5, "%Y-%m-%d"), "");  // does not fit
  EXPECT_STREQ(QelTimeAsStringR64(static_cast<int64_t>(moment), buffer, sizeof buffer, "%H:%M"),
               "14:05");
  EXPECT_EQ(QelTimeAsString(moment, "%d/%m/%Y"), "18/09/2021");
  EXPECT_EQ(QelTimeAsString64(0, "%d/%m/%Y"), "Not-Set");
  // Two texts in one message do not overwrite each other.
  std::string both = QelTimeAsString(moment, "%H") + QelTimeAsString(moment + 3600, "%H");
  EXPECT_EQ(both, "1415");

  EXPECT_EQ(QelDateAsString(Packed(2021, 9, 18)), "Saturday, September 18, 2021");
  EXPECT_EQ(QelDateAsString(Packed(2021, 9, 18), "%Y-%m-%d %H:%M:%S"), "2021-09-18 02:00:01");
  EXPECT_EQ(QelDateAsString(Packed(2021, 12, 18), "%Y-%m-%d %H:%M:%S"), "2021-12-18 01:00:01");
  {
    // West of Greenwich the time 0 still falls on 31 December 1969, so the expected text needs a
    // fixed zone.
    ZoneScope utc("UTC");
    // The zero word is formatted as the time 0; only time texts say "Not-Set".
    EXPECT_EQ(QelDateAsString(0), "Thursday, January 01, 1970");
  }
  EXPECT_STREQ(QelDateAsStringR(Packed(2021, 9, 18), buffer, 8, "%Y-%m-%d"), "");
}

// 90061 is 86400 + 3600 + 60 + 1, one of each unit. The largest 32-bit value checks that the day
// count is not wrapped into weeks or years. A short buffer keeps the first nine characters.
TEST(DateTexts, SecondsAsDuration) {
  EXPECT_EQ(QelSecondsAsString(0), "0 days, 0 hours, 0 minutes, 0 seconds");
  EXPECT_EQ(QelSecondsAsString(90061), "1 days, 1 hours, 1 minutes, 1 seconds");
  EXPECT_EQ(QelSecondsAsString(4294967295u), "49710 days, 6 hours, 28 minutes, 15 seconds");
  char buffer[10];
  EXPECT_STREQ(QelSecondsAsStringR(59, buffer, sizeof buffer), "0 days, 0");
}

// The mask names the days to skip, bit 0 for Sunday up to bit 6 for Saturday, and the result is
// how many calendar days to move. From Friday, six working days take Monday to Friday and the next
// Monday, so 10. With all seven bits set no day could count, and the mask then acts as if empty.
TEST(DateWeekdays, SkipsDaysThatDoNotCount) {
  ZoneScope zone("Europe/London");
  const unsigned weekend = 0x41;  // Sunday and Saturday
  time_t friday = Local(2021, 9, 17), monday = Local(2021, 9, 20), saturday = Local(2021, 9, 18);
  struct Case {
    time_t from;
    int count;
    unsigned mask;
    int days;
  } cases[] = {
      {friday, 1, weekend, 3},
      {friday, 5, weekend, 7},
      {friday, 6, weekend, 10},
      {monday, 1, weekend, 1},
      {monday, 5, weekend, 7},
      {saturday, 1, weekend, 2},
      {friday, 0, weekend, 0},
      {friday, 4, 0, 4},
      {friday, 4, 0x7F, 4},
      {monday, 1, 0x3E, 5},             // only the weekend counts
      {friday, 2, 0x180 | weekend, 4},  // bits above Saturday are ignored
  };
  for (const Case& c : cases)
    EXPECT_EQ(QelTimeWeekdays2Days(c.from, c.count, c.mask), c.days) << c.count << " " << c.mask;
}

}  // namespace

// Here the calendar itself decides, unlike packing, which takes month 0 or day 0. Century years
// need a multiple of 400 to be leap, so 29 February exists in 2000 but not in 1900.
TEST(DateRoutines, DayExistsFollowsTheGregorianCalendar) {
  struct Case {
    int year, month, day;
    bool exists;
  } cases[] = {
      {2021, 4, 30, true},  {2021, 4, 31, false}, {2021, 1, 31, true},  {2021, 12, 31, true},
      {2023, 2, 28, true},  {2023, 2, 29, false}, {2024, 2, 29, true},  {2024, 2, 30, false},
      {1900, 2, 29, false}, {2000, 2, 29, true},  {2021, 0, 10, false}, {2021, 13, 1, false},
      {2021, 6, 0, false},  {2021, 6, -1, false}, {2021, 7, 32, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day));
    EXPECT_EQ(QelDateDayExists(c.year, c.month, c.day), c.exists);
  }
}
