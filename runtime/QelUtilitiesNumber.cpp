// Numbers, truth values, durations and hashes as texts.
#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "QelUtilities.h"

// Builds the digits backwards at the end of a local array, then copies them to buffer: 1234567
// gives "1,234,567". The longest value has 20 digits and 6 commas, which fits in 32 bytes. A small
// buffer receives the leading characters only, always terminated, and the result is the length
// written without the terminator.
size_t QelInt2Text(uint64_t value, char* buffer, size_t size, int flags) {
  if (buffer == nullptr || size == 0) return 0;
  // Digits from the right, a comma after every third unless plain.
  char text[32];
  char* begin = text + sizeof text;
  // The digit loop writes nothing for zero, so it is handled here: '0' without flags, a blank with
  // any flag set.
  if (value == 0) {
    *--begin = flags == 0 ? '0' : ' ';
  }
  const int group = (flags & QEL_INT2STRING_PLAIN) ? 0 : 3;
  for (int inGroup = 0; value != 0; value /= 10) {
    // The test for group is needed because inGroup is also 0 on the first pass, which would put a
    // comma behind the last digit in plain mode.
    if (inGroup == group && group != 0) {
      *--begin = ',';
      inGroup = 0;
    }
    *--begin = static_cast<char>('0' + value % 10);
    ++inGroup;
  }
  const size_t length = std::min(static_cast<size_t>(text + sizeof text - begin), size - 1);
  memcpy(buffer, begin, length);
  buffer[length] = '\0';
  return length;
}

char* QelInt2StringR(uint64_t value, char* buffer, size_t size, int flags) {
  QelInt2Text(value, buffer, size, flags);
  return buffer;
}

std::string QelInt2String(uint64_t value, int flags) {
  char buffer[128];
  return QelInt2StringR(value, buffer, sizeof buffer, flags);
}

const char* QelBool2String(int value) { return value ? "true" : "false"; }

int QelString2Bool(const char* text) {
  static const QelMapString2Int kTruth[] = {
      {"1", 1, 0},  {"TRUE", 1, 0}, {"YES", 1, 0},      {"0", 0, 0},         {"FALSE", 0, 0},
      {"NO", 0, 0}, {"-1", -1, 0},  {"UNKNOWN", -1, 0}, {"!Bypass!", -1, 0}, {nullptr, 0, 0},
  };
  // The first element starts as -1, the value the table also gives to "UNKNOWN", and is what the
  // function returns after the lookup.
  int out[2] = {-1, 0};
  QelMap_String2Int_Get(kTruth, text, out, QELMAP_NOCASE);
  return out[0];
}

// The letter names the largest unit in use, and the units below it have two digits: 93784 seconds
// give "D1:02:03:04", 65 give "M1:05" and 0 gives "S0".
std::string QelInt2Duration(uint64_t seconds) {
  const uint64_t days = seconds / 86400;
  const unsigned hours = static_cast<unsigned>(seconds / 3600 % 24);
  const unsigned minutes = static_cast<unsigned>(seconds / 60 % 60);
  const unsigned rest = static_cast<unsigned>(seconds % 60);
  char text[64];
  if (seconds >= 86400) {
    snprintf(text, sizeof text, "D%" PRIu64 ":%.2u:%.2u:%.2u", days, hours, minutes, rest);
  } else if (seconds >= 3600) {
    snprintf(text, sizeof text, "H%u:%.2u:%.2u", hours, minutes, rest);
  } else if (seconds >= 60) {
    snprintf(text, sizeof text, "M%u:%.2u", minutes, rest);
  } else {
    snprintf(text, sizeof text, "S%u", rest);
  }
  return text;
}

// Formats the CRC-32 of the text as "X-" and eight hexadecimal digits. A null or empty text leaves
// the start value and gives "X-00000000". QelStrWildReplace uses this for the pattern "#".
std::string QelString2Hash(const char* text, size_t length) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes the length as uInt: feed long texts in blocks of at most 1 GiB.
  while (text != nullptr && length != 0) {
    const uInt chunk = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(text), chunk);
    text += chunk;
    length -= chunk;
  }
  char hash[16];
  snprintf(hash, sizeof hash, "X-%08lX", crc);
  return hash;
}

// Accepts an optional sign followed by digits only; an empty text, a lone sign and blanks are
// refused. Both bounds are inclusive, and value is written only on success, so a caller can preset
// a default.
bool QelParseDecimal(std::string_view text, int64_t low, int64_t high, int64_t& value) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '+' || negative)) text.remove_prefix(1);
  if (text.empty()) return false;
  uint64_t magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, because unsigned arithmetic would wrap silently and let an
    // overlong number pass as a small one.
    if (magnitude > (UINT64_MAX - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  // INT64_MIN has no positive counterpart: compare magnitudes before negating.
  int64_t number;
  if (negative) {
    if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return false;
    number = magnitude == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN
                                                               : -static_cast<int64_t>(magnitude);
  } else {
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
    number = static_cast<int64_t>(magnitude);
  }
  if (number < low || number > high) return false;
  value = number;
  return true;
}
