// Views of a value: the numeric view and the HTML-escaped view.
#include <cstdlib>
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
  char digits[kNumberDigits + 1];
  size_t length = std::min(value.size(), kNumberDigits);
  std::memcpy(digits, value.data(), length);
  digits[length] = '\0';
  long long number = std::strtoll(digits, nullptr, 10);
  const int mode = (column.flags & QELCOLUMN_NOGROUP) ? 2 : 0;
  if (number < 0) {
    // Negative values: a minus sign before the magnitude in the same grouping.
    buffer[0] = '-';
    QelInt2StringR(0ULL - static_cast<unsigned long long>(number), buffer + 1, size - 1, mode);
  } else {
    QelInt2StringR(static_cast<uint64_t>(number), buffer, size, mode);
  }
  return std::string_view(buffer, strnlen(buffer, size));
}

std::string QelReport_FormatInt(std::string_view value, const QelReportColumn* column) {
  char buffer[kNumberDigits];
  return std::string(QelReport_FormatIntR(value, *column, buffer, sizeof buffer));
}

std::string QelReport_HTMLEscape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '\0' || escaped.size() >= kEscapedMax) {
      break;
    }
    switch (c) {
      case '"':
        escaped += "&quot;";
        break;
      case '&':
        escaped += "&amp;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
        break;
    }
  }
  return escaped;
}
