#include "QelSafeText.h"

#include <cstring>

#include "QelUtilities.h"

size_t QelSafeTextLength(const char* text, size_t length) {
  return text ? strnlen(text, length) : 0;
}

size_t QelSafeTextCopy(const char* text, size_t n, char* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char* p = out;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (QelIsPrintable(static_cast<char>(c))) {
      *p++ = static_cast<char>(c);
    } else {
      *p++ = kHex[c >> 4];
      *p++ = kHex[c & 0xF];
    }
  }
  *p = '\0';
  return static_cast<size_t>(p - out);
}

std::string QelLogSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7F) {
      out += ch;
      continue;
    }
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
    }
  }
  return out;
}
