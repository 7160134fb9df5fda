/*
 * Packs calendar days into 32-bit values and converts them to and from moments, day counts and
 * text. A value with QEL_DATE_MADE set holds year, month and day in bit fields; without it,
 * QelDate reads the value as a plain time. Days that may run past a month or year go through
 * mktime before they are packed. Moments follow the local zone, while day numbers are counted in
 * UTC.
 */
#include "QelDateRoutines.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kTimeFormat = "%A, %B %d, %Y - %H:%M:%S";
constexpr const char* kDateFormat = "%A, %B %d, %Y";
constexpr size_t kTextSize = 128;

// Copies text into buffer, cut to size - 1 characters and always terminated.
char* CopyText(const char* text, char* buffer, size_t size) {
  if (size == 0) return buffer;
  snprintf(buffer, size, "%s", text);
  return buffer;
}

// 0 stands for the current moment, so the epoch itself cannot be passed.
time_t Now(time_t time) { return time != 0 ? time : ::time(nullptr); }

// The local day of tm at 01:00:01 with the given summer-time flag.
time_t DayStart(struct tm day, int isdst) {
  day.tm_hour = 1;
  day.tm_min = 0;
  day.tm_sec = 1;
  // Flag 0 in summer makes mktime read 01:00:01 as standard time, 02:00:01 on a clock one hour
  // ahead: still the same day.
  day.tm_isdst = isdst;
  return mktime(&day);
}

}  // namespace

bool QelDateMake(QelPackedDate* out, int year, int month, int day) {
  // Only the field widths are checked, so 2021-02-31 packs. 2021-09-18 gives 0x120907E5 plus the
  // flags: day 0x12, month 9, year 0x07E5.
  if (year < 0 || year > 0xFFFF || month < 0 || month > 0xF || day < 0 || day > 0x3F) return false;
  *out = QEL_DATE_MADE | QEL_DATE_NOT_PERMANENT | (static_cast<uint32_t>(day) << 24) |
         (static_cast<uint32_t>(month) << 16) | static_cast<uint32_t>(year);
  return true;
}

bool QelDateFromCalendar(QelPackedDate* out, int year, int month, int day) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  // Noon keeps a clock change from moving the result to another day. mktime normalises the fields:
  // year 2021, month 14, day 0 becomes 2022-01-31.
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  if (mktime(&tm) == static_cast<time_t>(-1)) return false;
  return QelDateMake(out, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

void QelDateUnMake(QelPackedDate date, int* year, int* month, int* day) {
  *year = static_cast<int>(date & 0xFFFF);
  *month = static_cast<int>((date >> 16) & 0xF);
  *day = static_cast<int>((date >> 24) & 0x3F);
}

int QelDate_IsValid(QelPackedDate date) { return (date & QEL_DATE_MADE) != 0 ? 1 : 0; }

time_t QelDate(QelPackedDate date) {
  if (date == 0) return 0;
  struct tm tm {};
  time_t result;
  if ((date & QEL_DATE_MADE) == 0) {
    // Without the flag the value is a moment, moved to 01:00:01 of its own local day.
    time_t time = static_cast<time_t>(date);
    if (localtime_r(&time, &tm) == nullptr) return 0;
    result = DayStart(tm, tm.tm_isdst);
  } else {
    int year, month, day;
    QelDateUnMake(date, &year, &month, &day);
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    result = DayStart(tm, 0);
  }
  return result == static_cast<time_t>(-1) ? 0 : result;
}

QelPackedDate QelDayNumberDate(uint32_t day) {
  // Reverse of QelDateDayNumber: day 59 gives 1970-03-01.
  const time_t midnight = static_cast<time_t>(day) * 86400;
  struct tm tm {};
  QelPackedDate date = 0;
  if (gmtime_r(&midnight, &tm) != nullptr)
    QelDateMake(&date, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return date;
}

namespace {

// Days since 1970-01-01 of a calendar day, counted in UTC so that no zone's offsets take part.
int64_t CivilDayNumber(int year, int month, int day) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  const int64_t noon = timegm(&tm);
  // Taking noon back to midnight leaves a multiple of 86400, so days before 1970 divide exactly:
  // 1969-12-31 gives -86400 / 86400 = -1.
  return (noon - 12 * 3600) / 86400;
}

}  // namespace

// Needs a packed day: callers must test QEL_DATE_MADE first, as Span does.
int64_t QelDateDayNumber(QelPackedDate date) {
  int year, month, day;
  QelDateUnMake(date, &year, &month, &day);
  return CivilDayNumber(year, month, day);
}

time_t QelDateLastSecond(QelPackedDate date) {
  if ((date & QEL_DATE_MADE) == 0) return 0;
  int year, month, day;
  QelDateUnMake(date, &year, &month, &day);
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 23;
  tm.tm_min = 59;
  tm.tm_sec = 59;
  // Lets mktime find out whether summer time applies, since the moment the day ends depends on it.
  tm.tm_isdst = -1;
  const time_t result = mktime(&tm);
  return result == static_cast<time_t>(-1) ? 0 : result;
}

int QelTime2Date(QelPackedDate* out, time_t time) {
  time = Now(time);
  struct tm tm {};
  if (localtime_r(&time, &tm) == nullptr) return 0;
  return QelDateMake(out, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) ? 1 : 0;
}

time_t QelTimeBOD(time_t time) {
  time = Now(time);
  struct tm tm {};
  if (localtime_r(&time, &tm) == nullptr) return time;
  // 01:00:01 standard time, not midnight, which agrees with QelDate for a packed day.
  time_t result = DayStart(tm, 0);
  return result == static_cast<time_t>(-1) ? time : result;
}

int QelTimeDayDiff(time_t a, time_t b) {
  // Counted on the calendar: where a zone moves its standard time, two days' 01:00:01 standard
  // time lie an hour more or less than a day apart.
  a = Now(a);
  b = Now(b);
  struct tm dayA {};
  struct tm dayB {};
  if (localtime_r(&a, &dayA) == nullptr || localtime_r(&b, &dayB) == nullptr)
    return static_cast<int>((QelTimeBOD(b) - QelTimeBOD(a)) / 86400);
  // Positive when b is later: 23:59 to 00:01 the next day is 1, though only two minutes apart.
  return static_cast<int>(CivilDayNumber(dayB.tm_year + 1900, dayB.tm_mon + 1, dayB.tm_mday) -
                          CivilDayNumber(dayA.tm_year + 1900, dayA.tm_mon + 1, dayA.tm_mday));
}

int QelTimeTOD(struct timeval* tv) {
  gettimeofday(tv, nullptr);
  return 1;
}

int QelTimeCompare(const struct timeval* a, const struct timeval* b) {
  if (a->tv_sec != b->tv_sec) return a->tv_sec < b->tv_sec ? -1 : 1;
  if (a->tv_usec != b->tv_usec) return a->tv_usec < b->tv_usec ? -1 : 1;
  return 0;
}

char* QelTimeAsStringR(time_t time, char* buffer, size_t size, const char* format) {
  if (time == 0) return CopyText("Not-Set", buffer, size);
  struct tm tm {};
  if (localtime_r(&time, &tm) == nullptr) return CopyText("**ERROR**", buffer, size);
  if (size == 0) return buffer;
  // strftime returns 0 when the text does not fit and leaves the buffer contents unspecified, so
  // it is emptied.
  if (strftime(buffer, size, format != nullptr ? format : kTimeFormat, &tm) == 0) buffer[0] = 0;
  return buffer;
}

char* QelTimeAsStringR64(int64_t time, char* buffer, size_t size, const char* format) {
  return QelTimeAsStringR(static_cast<time_t>(time), buffer, size, format);
}

std::string QelTimeAsString(time_t time, const char* format) {
  char buffer[kTextSize];
  return QelTimeAsStringR(time, buffer, sizeof buffer, format);
}

std::string QelTimeAsString64(int64_t time, const char* format) {
  char buffer[kTextSize];
  return QelTimeAsStringR64(time, buffer, sizeof buffer, format);
}

char* QelDateAsStringR(QelPackedDate date, char* buffer, size_t size, const char* format) {
  // A format with hours shows the time of day QelDate sets, as a packed date holds none.
  time_t time = QelDate(date);
  struct tm tm {};
  if (localtime_r(&time, &tm) == nullptr)
    return CopyText("Unable to form a propper date", buffer, size);
  if (size == 0) return buffer;
  if (strftime(buffer, size, format != nullptr ? format : kDateFormat, &tm) == 0) buffer[0] = 0;
  return buffer;
}

std::string QelDateAsString(QelPackedDate date, const char* format) {
  char buffer[kTextSize];
  return QelDateAsStringR(date, buffer, sizeof buffer, format);
}

char* QelSecondsAsStringR(uint32_t seconds, char* buffer, size_t size) {
  if (size == 0) return buffer;
  snprintf(buffer, size, "%u days, %u hours, %u minutes, %u seconds", seconds / 86400,
           seconds % 86400 / 3600, seconds % 3600 / 60, seconds % 60);
  return buffer;
}

std::string QelSecondsAsString(uint32_t seconds) {
  char buffer[kTextSize];
  return QelSecondsAsStringR(seconds, buffer, sizeof buffer);
}

int QelTimeWeekdays2Days(time_t time, int count, unsigned mask) {
  if (count == 0) return 0;
  mask &= 0x7F;
  // With all seven days masked the loop below would find no day to end on.
  if (mask == 0 || mask == 0x7F) return count;
  struct tm tm {};
  if (localtime_r(&time, &tm) == nullptr) return count;
  long long days = count;  // wide: a count near INT_MAX grows past it
  // Bit 0 of mask is Sunday. Each masked day met pushes the end one day on. From a Friday with
  // count 2 and mask 0x41, Saturday and Sunday raise days to 4, and day 4, a Tuesday, ends the
  // loop.
  for (long long day = 1;; ++day) {
    if ((mask & (1u << ((tm.tm_wday + day) % 7))) != 0)
      ++days;
    else if (day >= days)
      return days > INT_MAX ? INT_MAX : static_cast<int>(days);
  }
}

bool QelDateDayExists(int year, int month, int day) {
  // February has 29 here; the return below refuses it outside leap years, so 1900-02-29 fails and
  // 2000-02-29 passes.
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month != 2 || day < 29 || leap;
}
