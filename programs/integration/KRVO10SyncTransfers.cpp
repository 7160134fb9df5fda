/*
 * Moves single import fields into typed volume values. The flag, integer and string functions read
 * through Value, which turns away undefined or bypassed fields; the time and date functions share
 * ParseField, which also checks the format and records errors. A destination is written only after
 * its value has been accepted, so callers can pass in the stored value and get it back unchanged.
 * The last two functions read a fixed date layout and strip a volume name in place.
 */
#include "KRVO10SyncTransfers.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KRVO10SyncControl.h"
#include "KRVO10VolumeRecord.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatch.h"
#include "QelDateRoutines.h"
#include "QelImport.h"
#include "QelUtilities.h"

namespace {

constexpr size_t kShortWidth = 32;
constexpr size_t kLongWidth = 256;

// The field's value (at most width characters) when it is defined and not bypassed.
bool Value(QelImport& import, const char* field, size_t width, std::string& value) {
  if (!import.IsDefined(field) || import.IsSkipRequired(field)) return false;
  std::string buffer(width + 1, '\0');
  import.Get(field, buffer.data(), width);
  value.assign(buffer.c_str());
  return true;
}

// A signed decimal number; text that is not one reads as 0.
long long Number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

template <typename T>
void SyncInteger(QelImport& import, const char* field, const char* caption, T& value) {
  std::string text;
  if (!Value(import, field, kShortWidth, text)) return;
  // The number is cut to the width of T by keeping its low bits: for an 8-bit value 300 becomes 44
  // and -1 becomes 255. Empty text gives 0.
  value = static_cast<T>(static_cast<unsigned long long>(Number(text)));
  import.Log(QEL_NOTICE, "Setting %s to %u", caption, static_cast<unsigned>(value));
}

bool TwoDigits(const char* text, int& value) {
  // The second character is read only if the first is a digit, so a string ending here is not
  // overrun. The cast is needed because isdigit is undefined for negative char values.
  if (!std::isdigit(static_cast<unsigned char>(text[0])) ||
      !std::isdigit(static_cast<unsigned char>(text[1]))) {
    return false;
  }
  value = (text[0] - '0') * 10 + (text[1] - '0');
  return true;
}

// False for a day its month does not have (31 April): mktime would carry it into the next
// month. A value without a day (a format that reads none) is not judged here.
bool DayInMonth(const struct tm& broken) {
  // A format that reads no day leaves tm_mday at 0 from the cleared structure, which is why
  // out-of-range values pass here.
  if (broken.tm_mday < 1 || broken.tm_mday > 31 || broken.tm_mon < 0 || broken.tm_mon > 11)
    return true;
  return QelDateDayExists(broken.tm_year + 1900, broken.tm_mon + 1, broken.tm_mday);
}

// Reads the value into a local time; false (error recorded, logged) when it cannot.
enum class Parsed { kDone, kNothing, kError };
Parsed ParseField(QelImport& import, const char* field, const char* caption, const char* function,
                  const char* format, unsigned noFormatError, unsigned badValueError,
                  SyncControl& control, struct tm& broken, time_t& moment) {
  if (!import.IsDefined(field)) return Parsed::kNothing;
  // Checked before the bypass test, so a defined field without a format is an error even when it
  // would be skipped.
  if (format[0] == '\0') {
    import.Log(QEL_ERROR, "No %s Format value is set (use %s)", caption, function);
    AddError(control, noFormatError);
    return Parsed::kError;
  }
  if (import.IsSkipRequired(field)) return Parsed::kNothing;
  char value[kLongWidth + 1] = {};
  import.Get(field, value, kLongWidth);
  // strptime sets only what the format names; clearing first makes a format without a time give
  // midnight.
  broken = tm{};
  // The zone's own rule decides summer time; a fixed 0 would move summer values by an hour.
  broken.tm_isdst = -1;
  // The day is checked before mktime, which would turn 31 April into 1 May and hide the bad value.
  // mktime also normalises broken, which SyncDate reads afterwards.
  moment = local_strptime(value, format, &broken) && DayInMonth(broken) ? mktime(&broken)
                                                                        : static_cast<time_t>(-1);
  if (moment == static_cast<time_t>(-1)) {
    import.Log(QEL_ERROR, "Failed to parse %s '%s' with '%.*s'", field, value, 32, format);
    AddError(control, badValueError);
    return Parsed::kError;
  }
  return Parsed::kDone;
}

}  // namespace

// Text that QelString2Bool reads as neither true nor false leaves the stored flag as it is.
void SyncFlag(QelImport& import, const char* field, const char* caption, uint32_t mask,
              KRVO10VolumeBody& body) {
  std::string text;
  if (!Value(import, field, kShortWidth, text)) return;
  switch (QelString2Bool(text.c_str())) {
    case 1:
      KRVO10VolumeHelper_SetFlags(body, mask);
      import.Log(QEL_NOTICE, "Setting %s Flag to true (%s)", caption, text.c_str());
      break;
    case 0:
      KRVO10VolumeHelper_UnSetFlags(body, mask);
      import.Log(QEL_NOTICE, "Setting %s Flag to false (%s)", caption, text.c_str());
      break;
    default:
      import.Log(QEL_NOTICE, "Not setting %s Flag to any value", caption);
      break;
  }
}

// The template is local to this file, so these typed functions are what other files can link to.
void SyncInteger8(QelImport& import, const char* field, const char* caption, uint8_t& value) {
  SyncInteger(import, field, caption, value);
}
void SyncInteger16(QelImport& import, const char* field, const char* caption, uint16_t& value) {
  SyncInteger(import, field, caption, value);
}
void SyncInteger32(QelImport& import, const char* field, const char* caption, uint32_t& value) {
  SyncInteger(import, field, caption, value);
}

void SyncString(QelImport& import, const char* field, const char* caption, char* destination,
                size_t width) {
  std::string text;
  if (!Value(import, field, kLongWidth, text)) return;
  // Clearing first pads a short value with zero bytes. With a width of 4, AB leaves two zeros
  // behind it, while ABCDE is cut to ABCD and has no terminator.
  std::memset(destination, 0, width);
  std::memcpy(destination, text.data(), text.size() < width ? text.size() : width);
  import.Log(QEL_NOTICE, "Setting %s to %.*s", caption, static_cast<int>(width), text.c_str());
}

// Returns 1 when a time was stored, 0 when there was nothing to do and -1 after a recorded error;
// destination changes only with 1.
int SyncTime(QelImport& import, const char* field, const char* caption, const char* function,
             uint32_t& destination, const char* format, unsigned noFormatError,
             unsigned badValueError, SyncControl& control) {
  struct tm broken {};
  time_t moment = 0;
  const Parsed parsed = ParseField(import, field, caption, function, format, noFormatError,
                                   badValueError, control, broken, moment);
  if (parsed != Parsed::kDone) return parsed == Parsed::kNothing ? 0 : -1;
  // The sign is tested first, because a negative moment cast to unsigned would become a huge
  // number.
  if (moment < 0 || static_cast<unsigned long long>(moment) > UINT32_MAX) {
    // Before 1970 or after 2106: not a time the record can hold.
    char value[kLongWidth + 1] = {};
    import.Get(field, value, kLongWidth);
    import.Log(QEL_ERROR, "Failed to parse %s '%s' with '%.*s'", field, value, 32, format);
    AddError(control, badValueError);
    return -1;
  }
  destination = static_cast<uint32_t>(moment);
  import.Log(QEL_NOTICE, "%s interpreted as: %s", caption, QelTimeAsString(moment).c_str());
  return 1;
}

// Same results as SyncTime, but packs the calendar day instead of the seconds, so the 32-bit limit
// on seconds does not apply.
int SyncDate(QelImport& import, const char* field, const char* caption, const char* function,
             uint32_t& destination, const char* format, unsigned noFormatError,
             unsigned badValueError, SyncControl& control) {
  struct tm broken {};
  time_t moment = 0;
  const Parsed parsed = ParseField(import, field, caption, function, format, noFormatError,
                                   badValueError, control, broken, moment);
  if (parsed != Parsed::kDone) return parsed == Parsed::kNothing ? 0 : -1;
  QelPackedDate date = 0;
  // A tm counts years from 1900 and months from 0, while the packed date takes the full year and
  // months from 1.
  if (!QelDateFromCalendar(&date, broken.tm_year + 1900, broken.tm_mon + 1, broken.tm_mday)) {
    char value[kLongWidth + 1] = {};
    import.Get(field, value, kLongWidth);
    import.Log(QEL_ERROR, "Failed to parse %s '%s' with '%.*s'", field, value, 32, format);
    AddError(control, badValueError);
    return -1;
  }
  destination = date;
  import.Log(QEL_NOTICE, "%s interpreted as: %s", caption,
             QelDateAsString(date, "%Y-%m-%d").c_str());
  return 1;
}

// The FYYMMDD layout is read by hand: one century character, then two digits each for year, month
// and day. Characters after the seventh are ignored.
bool local_strptime(const char* text, const char* format, struct tm* broken) {
  if (std::strcmp(format, "FYYMMDD") != 0) return strptime(text, format, broken) != nullptr;
  if (std::strlen(text) < 7) return false;
  int year = 0, month = 0, day = 0;
  if (!TwoDigits(text + 1, year) || !TwoDigits(text + 3, month) || !TwoDigits(text + 5, day)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  // A leading 1 selects the 2000s and anything else the 1900s: 1240315 is 15 March 2024, 0991231
  // is 31 December 1999.
  broken->tm_year = (text[0] == '1' ? 2000 : 1900) + year - 1900;
  broken->tm_mon = month - 1;
  broken->tm_mday = day;
  return true;
}

// Works in place, as kept never passes i. Letters, digits and hyphens after the first position
// remain, so -AB-1 2 becomes AB-12.
void CleanUp(char* text, size_t width) {
  size_t kept = 0;
  for (size_t i = 0; i < width && text[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool alnum = (c < 0x80) && std::isalnum(c);
    if (alnum || (i > 0 && c == '-')) text[kept++] = static_cast<char>(c);
  }
  // Zeroes the rest, so no old characters remain in the fixed-width key. A text that keeps all
  // width characters ends without a terminator.
  std::memset(text + kept, 0, width - kept);
}
