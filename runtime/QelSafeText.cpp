/*
 * Makes outside text fit to print, in two ways. One turns each non-printable byte into two bare
 * hex digits; the other writes control characters as C escapes, either into a new string or within
 * the caller's buffer. Bytes from 0x80 up pass through both unchanged.
 */
#include "QelSafeText.h"

#include <cstring>

#include "QelUtilities.h"

size_t QelSafeTextLength(const char* text, size_t length) {
  return text ? strnlen(text, length) : 0;
}

// The worst case doubles every byte, hence room for 2n + 1; a newline comes out as 0A.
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

namespace {

// The C escape of a control character into out (room for 4); returns its length.
size_t ControlEscape(unsigned char c, char* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out[0] = '\\';
  switch (c) {
    case '\n':
      out[1] = 'n';
      return 2;
    case '\r':
      out[1] = 'r';
      return 2;
    case '\t':
      out[1] = 't';
      return 2;
    default:
      out[1] = 'x';
      out[2] = kHex[c >> 4];
      out[3] = kHex[c & 0xF];
      return 4;
  }
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string QelLogSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!IsControl(c)) {
      out += ch;
      continue;
    }
    char escape[4];
    out.append(escape, ControlEscape(c, escape));
  }
  return out;
}

size_t QelLogSafeLine(char* text, size_t length, size_t size) {
  size_t first = 0;
  while (first < length &&
         (!IsControl(static_cast<unsigned char>(text[first])) || text[first] == '\t'))
    ++first;
  if (first == length) return length;
  // Escapes are longer than what they replace, so writing in place would overwrite bytes not yet
  // read; the tail is copied first.
  std::string rest(text + first, length - first);
  size_t at = first;
  for (const char ch : rest) {
    const auto c = static_cast<unsigned char>(ch);
    char escape[4];
    const size_t n = IsControl(c) && c != '\t' ? ControlEscape(c, escape) : (escape[0] = ch, 1);
    // With size 8, "ab", a newline and "cdef" give ab\ncde: seven bytes are used and f no longer
    // fits.
    if (at + n > size - 1) break;
    std::memcpy(text + at, escape, n);
    at += n;
  }
  text[at] = '\0';
  return at;
}
