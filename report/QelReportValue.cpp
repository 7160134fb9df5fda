// Views of a value: the numeric view and the HTML-escaped view.
#include <cctype>
#include <cstdint>
#include <cstring>

#include "QelReportRender.h"
#include "QelUtilities.h"

namespace {
constexpr size_t kNumberDigits = 32;  // characters read as the number
constexpr size_t kEscapedMax = 505;   // escaping stops once this many bytes are written
}  // namespace

std::string_view QelReport_FormatIntR(std::string_view value, const QelReportColumn& column,
                                      char* buffer, size_t size) {
  if (!value.empty() && value[0] == '?') {
    return value;
  }
  // The first 32 characters as a signed decimal number: leading blanks, a sign, digits.
  std::string_view digits = value.substr(0, kNumberDigits);
  size_t at = 0;
  while (at < digits.size() && std::isspace(static_cast<unsigned char>(digits[at]))) {
    ++at;
  }
  bool negative = false;
  if (at < digits.size() && (digits[at] == '-' || digits[at] == '+')) {
    negative = digits[at] == '-';
    ++at;
  }
  uint64_t magnitude = 0;
  for (; at < digits.size() && digits[at] >= '0' && digits[at] <= '9'; ++at) {
    const uint64_t digit = static_cast<uint64_t>(digits[at] - '0');
    magnitude = magnitude > (UINT64_MAX - digit) / 10 ? UINT64_MAX : magnitude * 10 + digit;
  }
  const int mode = (column.flags & QELCOLUMN_NOGROUP) ? 2 : 0;
  if (negative && magnitude != 0) {
    // Negative values: a minus sign before the magnitude in the same grouping.
    buffer[0] = '-';
    return std::string_view(buffer, 1 + QelInt2Text(magnitude, buffer + 1, size - 1, mode));
  }
  return std::string_view(buffer, QelInt2Text(magnitude, buffer, size, mode));
}

std::string QelReport_FormatInt(std::string_view value, const QelReportColumn* column) {
  char buffer[kNumberDigits];
  return std::string(QelReport_FormatIntR(value, *column, buffer, sizeof buffer));
}

std::string QelReport_HTMLEscape(std::string_view text) {
  return QelStrXmlEscape(text.substr(0, text.find('\0')), kEscapedMax);
}
