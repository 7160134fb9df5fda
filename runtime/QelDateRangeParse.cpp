// Date expressions and low:high number pairs.
#include <fnmatch.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QelDateRange.h"

namespace {

// Numbers beyond this cannot name a date that packs; they end the parse.
constexpr long kNumberLimit = 100000000;

// Reads a signed decimal number as far as it goes, cut toward zero; a missing or
// unreadable number is 0 and leaves *end at text. false when it is out of range.
bool ReadNumber(const char* text, const char** end, int* value) {
  const char* p = text;
  while (isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  const char* digits = p;
  long number = 0;
  for (; isdigit(static_cast<unsigned char>(*p)); ++p) {
    number = number * 10 + (*p - '0');
    if (number > kNumberLimit) return false;
  }
  bool any = p != digits;
  if (*p == '.') {
    const char* fraction = p + 1;
    while (isdigit(static_cast<unsigned char>(*fraction))) ++fraction;
    if (any || fraction != p + 1) {
      any = true;
      p = fraction;
    }
  }
  if (!any) {
    *end = text;
    *value = 0;
    return true;
  }
  *end = p;
  *value = static_cast<int>(negative ? -number : number);
  return true;
}

bool Matches(const char* pattern, const char* text) { return fnmatch(pattern, text, 0) == 0; }

// The date of year-month-day moved by the day offset read from rest.
int PackWithOffset(const char* rest, int year, int month, int day, QelPackedDate* date) {
  int offset;
  const char* end;
  if (!ReadNumber(rest, &end, &offset)) return 0;
  return QelDateFromCalendar(date, year, month, day + offset) ? 1 : 0;
}

}  // namespace

int QelParseDate(const char* text, QelPackedDate* date, uint32_t* kind) {
  return QelParseDateAt(text, time(nullptr), date, kind);
}

int QelParseDateAt(const char* text, time_t now, QelPackedDate* date, uint32_t* kind) {
  if (text == nullptr) return 0;
  if (kind != nullptr && (strcmp(text, "P") == 0 || strcmp(text, "F") == 0)) {
    *kind = text[0] == 'P' ? QEL_DATE_KIND_PAST : QEL_DATE_KIND_FUTURE;
    return 1;
  }
  int result = 0;
  uint32_t found = QEL_DATE_KIND_DATE;
  if (Matches("????\\-??\\-??*", text)) {
    int year, month, day;
    const char* end;
    QelPackedDate packed;
    // The fields must pack as they are; the C library then normalises the day. A field
    // that runs past its "-" (blanks, a fraction) leaves no separator and no date.
    auto separator = [&end] { return *end == '-' ? ++end, true : false; };
    if (ReadNumber(text, &end, &year) && separator() && ReadNumber(end, &end, &month) &&
        separator() && ReadNumber(end, &end, &day) && QelDateMake(&packed, year, month, day))
      result = PackWithOffset(end, year, month, day, date);
  } else if (Matches("[12][0-9][0-9][0-9]", text)) {
    result = QelDateMake(date, atoi(text), 1, 1) ? 1 : 0;
    found = QEL_DATE_KIND_YEAR;
  } else if (Matches("[MmYyW][-+]*", text)) {
    struct tm current {};
    int n;
    const char* end;
    if (localtime_r(&now, &current) != nullptr && ReadNumber(text + 1, &end, &n)) {
      int year = current.tm_year + 1900;
      int month = current.tm_mon + 1;
      switch (text[0]) {
        case 'M':  // first day of the month n months on
          result = PackWithOffset(end, year, month + n, 1, date);
          break;
        case 'm':  // last day of that month
          result = PackWithOffset(end, year, month + n + 1, 0, date);
          break;
        case 'Y':  // 1 January, n years on
          result = PackWithOffset(end, year + n, 1, 1, date);
          break;
        case 'y':  // 31 December, n years on
          result = PackWithOffset(end, year + n + 1, 1, 0, date);
          break;
        default:  // 'W': Sunday of the current week, n weeks on
          result =
              PackWithOffset(end, year, month, current.tm_mday - current.tm_wday + 7 * n, date);
          break;
      }
    }
  } else if (text[0] == '*') {
    // The day of the moment one hour before now, moved by n days.
    time_t moment = now - 3600;
    struct tm day {};
    if (localtime_r(&moment, &day) != nullptr)
      result = PackWithOffset(text + 1, day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, date);
  }
  if (result != 0 && kind != nullptr) *kind = found;
  return result;
}

int QelParseRange(const char* text, int* low, int* high) {
  if (text == nullptr) return 0;
  std::string copy(text);
  auto read = [](const std::string& part, int* value) {
    if (part.empty()) return;
    long number = strtol(part.c_str(), nullptr, 10);
    *value = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<int>(number);
  };
  size_t colon = copy.find(':');
  read(copy.substr(0, colon), low);
  if (colon != std::string::npos) read(copy.substr(colon + 1), high);
  return 1;
}
