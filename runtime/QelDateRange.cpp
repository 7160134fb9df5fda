// The from-to date range of date-range options.
#include "QelDateRange.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QelBatch.h"
#include "QelSafeText.h"
#include "QelTextInput.h"
#include "QelUtilities.h"

namespace {

constexpr size_t kExpressionLimit = 128;
constexpr size_t kOffsetLineLimit = 127;
constexpr int kDayLimit = 100000000;  // far beyond the last year a date can hold

// For these kinds the clock decides, not the stored date, which the parse leaves untouched.
bool IsSpecial(uint32_t kind) { return kind == QEL_DATE_KIND_PAST || kind == QEL_DATE_KIND_FUTURE; }

// 31 December of the date's year.
void EndOfYear(QelPackedDate* date) {
  int year, month, day;
  QelDateUnMake(*date, &year, &month, &day);
  QelDateMake(date, year, 12, 31);
}

// Seconds from the start of from to the end of to: whole days of 86400 seconds. Two dates are
// counted on the calendar, since where a zone moves its standard time their moments lie an
// hour more or less than whole days apart.
uint32_t Span(const QelDateRange& range) {
  // Both end days count: 2024-03-01 to 2024-03-03 is (2 + 1) * 86400 = 259200.
  if ((range.from & QEL_DATE_MADE) != 0 && (range.to & QEL_DATE_MADE) != 0)
    return static_cast<uint32_t>((QelDateDayNumber(range.to) - QelDateDayNumber(range.from) + 1) *
                                 86400);
  // Reached when a bound holds no packed calendar day, as after PAST or FUTURE on a fresh range.
  return static_cast<uint32_t>(QelDate(range.to) - QelDate(range.from) + 86400);
}

void LogBound(const QelDateRange& range, const char* which, QelPackedDate date, uint32_t kind) {
  if (range.batch == nullptr) return;
  if (kind == QEL_DATE_KIND_PAST)
    range.batch->Print(QEL_NOTICE, 0, "%s date interpreted as: PAST", which);
  else if (kind == QEL_DATE_KIND_FUTURE)
    range.batch->Print(QEL_NOTICE, 0, "%s date interpreted as: FUTURE", which);
  else
    range.batch->Print(QEL_NOTICE, 0, "%s date interpreted as: %s", which,
                       QelDateAsString(date).c_str());
}

// Moves a date bound by a number of calendar days; PAST and FUTURE stay.
bool Shift(QelPackedDate* date, uint32_t kind, int days) {
  if (IsSpecial(kind)) return true;
  // The limit keeps day + days below from overflowing an int.
  if (days < -kDayLimit || days > kDayLimit) return false;
  int year, month, day;
  QelDateUnMake(*date, &year, &month, &day);
  // mktime carries the days over month and year ends: 2024-01-30 moved by 3 becomes 2024-02-02.
  return QelDateFromCalendar(date, year, month, day + days);
}

}  // namespace

bool QelDateRange_Init(QelDateRange* range, QelBatchControl* ctl) {
  *range = QelDateRange{};
  range->batch = ctl;
  // Until Set clears this flag, TestDate and TestTime accept everything.
  range->flags = QEL_DATE_RANGE_UNSET;
  return true;
}

// Parses the bounds, widens years, computes the span and last applies the offset file. A failure
// part way can leave from or both bounds already changed, so callers must go by the result.
int QelDateRange::Set(const char* text) {
  if (text == nullptr || text[0] == 0) {
    if (batch != nullptr) batch->Print(QEL_ERROR, 0, "Empty Date Range String passed");
    // Cleared on failure too: a range that was asked for but not understood must not accept every
    // date as an unset one does.
    flags &= ~QEL_DATE_RANGE_UNSET;
    return 0;
  }
  flags &= ~QEL_DATE_RANGE_UNSET;
  // The text comes from an option, a web form or a script: a line end in it must not start a
  // line of the log.
  if (batch != nullptr)
    batch->Print(QEL_NOTICE, 0, "Explicit date range requested as: %s", QelLogSafe(text).c_str());

  std::string copy(text, strnlen(text, kExpressionLimit));
  std::vector<std::string> parts;
  // Empty pieces are dropped, so ":2024-01-05" gives one part and means that single day. Parts
  // after the second are ignored.
  for (size_t start = 0; start <= copy.size();) {
    size_t colon = copy.find(':', start);
    if (colon == std::string::npos) colon = copy.size();
    if (colon > start) parts.push_back(copy.substr(start, colon - start));
    start = colon + 1;
  }

  fromKind = toKind = QEL_DATE_KIND_DATE;
  if (parts.empty()) {
    // Text of colons alone means today: QelTime2Date reads 0 as the current moment.
    QelTime2Date(&from, 0);
    to = from;
  } else {
    if (!QelParseDate(parts[0].c_str(), &from, &fromKind)) {
      if (batch != nullptr)
        batch->Print(QEL_ERROR, 0, "Unable to parse From Date: %s", QelLogSafe(parts[0]).c_str());
      return 0;
    }
    if (parts.size() > 1) {
      if (!QelParseDate(parts[1].c_str(), &to, &toKind)) {
        if (batch != nullptr)
          batch->Print(QEL_ERROR, 0, "Unable to parse To Date: %s", QelLogSafe(parts[1]).c_str());
        return 0;
      }
      // A year parses as its 1 January. "2021:2022" therefore ends on 2022-12-31, but
      // "2021-03-05:2022" ends on 2022-01-01, since only a pair of years is widened.
      if (fromKind == QEL_DATE_KIND_YEAR && toKind == QEL_DATE_KIND_YEAR) EndOfYear(&to);
    } else {
      // One part serves as both bounds: "2021" runs from 2021-01-01 to 2021-12-31.
      to = from;
      toKind = fromKind;
      if (toKind == QEL_DATE_KIND_YEAR) EndOfYear(&to);
    }
  }
  span = Span(*this);

  LogBound(*this, "Start", from, fromKind);
  LogBound(*this, "End", to, toKind);
  if (batch != nullptr) {
    if (fromKind == QEL_DATE_KIND_DATE && toKind == QEL_DATE_KIND_DATE)
      batch->Print(QEL_NOTICE, 0, "Days apart: %u", span / 86400);
    batch->Print(QEL_NOTICE, 0, "Checking for Environment Variable 'QELDATERANGEOFFSETFILE'");
  }
  const char* offsetFile = getenv("QELDATERANGEOFFSETFILE");
  // An offset file that cannot be used fails the range rather than leave it unshifted.
  if (offsetFile != nullptr && !LoadOffsetFile(offsetFile)) return 0;
  return 1;
}

int QelDateRange::TestDate(QelPackedDate date) const {
  if ((flags & QEL_DATE_RANGE_UNSET) != 0) return 1;
  if ((date & QEL_DATE_MADE) == 0) return 0;
  // QelDate puts packed dates at 01:00:01 standard time, so dates compare by whole day and both
  // end days are in the range.
  time_t moment = QelDate(date);
  bool lower = fromKind == QEL_DATE_KIND_PAST     ? true
               : fromKind == QEL_DATE_KIND_FUTURE ? QelDateRange_TestSpecial(date, fromKind) == 1
                                                  : moment >= QelDate(from);
  bool upper =
      IsSpecial(toKind) ? QelDateRange_TestSpecial(date, toKind) == 1 : moment <= QelDate(to);
  return lower && upper ? 1 : 0;
}

int QelDateRange::TestTime(time_t time) const {
  if ((flags & QEL_DATE_RANGE_UNSET) != 0) return 1;
  QelPackedDate date;
  // 0 is refused first because QelTime2Date would read it as the current moment.
  if (time == 0 || !QelTime2Date(&date, time)) return 0;
  return TestDate(date);
}

// Uses the first line of the file as low:high day offsets, low for the start and high for the end.
int QelDateRange::LoadOffsetFile(const char* fileName) {
  if (fileName == nullptr || fileName[0] == 0) {
    if (batch != nullptr) batch->Print(QEL_ERROR, 0, "No date offset file passed");
    return 0;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(fileName, "r"), &fclose);
  if (!file) {
    // Saved before the calls below can change errno.
    int error = errno;
    if (batch != nullptr)
      batch->Print(QEL_ERROR, 0, "Failed to open date offset file(%s): %s",
                   QelLogSafe(fileName).c_str(), strerror(error));
    return 0;
  }
  QelTextInput input(batch, file.get(), kOffsetLineLimit, nullptr);
  if (!input.Next() && input.failed()) return 0;
  input.StripNonPrintable();
  char* line = QelStrTrim(input.line());
  if (line[0] == 0) {
    if (batch != nullptr) batch->Print(QEL_ERROR, 0, "Length of data in date offset file is 0");
    return 0;
  }
  // QelParseRange leaves a side that is not given alone, so ":5" moves only the end and "3" only
  // the start.
  int low = 0, high = 0;
  QelParseRange(line, &low, &high);
  if (batch != nullptr)
    batch->Print(QEL_NOTICE, 0, "Offset values set to: Low(%d) High(%d)", low, high);
  // Both shifts run on copies, so a failure in either leaves the range as it was.
  QelPackedDate newFrom = from, newTo = to;
  if (!Shift(&newFrom, fromKind, low) || !Shift(&newTo, toKind, high)) {
    if (batch != nullptr)
      batch->Print(QEL_ERROR, 0, "Unable to apply date offsets: Low(%d) High(%d)", low, high);
    return 0;
  }
  from = newFrom;
  to = newTo;
  span = Span(*this);
  LogBound(*this, "Start", from, fromKind);
  LogBound(*this, "End", to, toKind);
  return 1;
}

int QelDateRange_TestSpecial(QelPackedDate date, uint32_t kind) {
  if (!IsSpecial(kind)) return -1;
  time_t moment = QelDate(date);
  // Read at each call, so answers change as time passes: today's date turns PAST once 01:00:01
  // standard time has gone by.
  time_t now = time(nullptr);
  return (kind == QEL_DATE_KIND_PAST ? moment < now : moment > now) ? 1 : 0;
}
