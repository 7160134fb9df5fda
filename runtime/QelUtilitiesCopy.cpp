// Copies of texts: printable, stripped, printable-safe, fixed-width, hexadecimal.
#include <cstdio>
#include <cstring>

#include "QelSafeText.h"
#include "QelUtilities.h"

namespace {

bool IsPrintable(char c) { return QelIsPrintable(c); }

// Returns the digit's value, 0 to 15 with either letter case accepted, or -1 so that QelStrHex2Bin
// can spot a bad character by its sign.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Copies the characters of text that keep() accepts; out may be text itself.
template <typename Keep>
char* CopyIf(const char* text, char* out, Keep keep) {
  // With a null text the buffer is left as it was, without even a terminator, so its old content
  // stays visible to the caller.
  if (text == nullptr || out == nullptr) return out;
  char* p = out;
  for (const char* in = text; *in != '\0'; ++in) {
    // The write position never gets ahead of the read position, which is what lets out be text
    // itself. A separate buffer needs strlen(text) + 1 bytes for the case that everything is kept.
    if (keep(*in)) *p++ = *in;
  }
  *p = '\0';
  return out;
}

template <typename Keep>
std::string CopyIf(std::string_view text, Keep keep) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (keep(c)) out += c;
  }
  return out;
}

}  // namespace

char* QelStrPrintable(const char* text, char* buffer) { return CopyIf(text, buffer, IsPrintable); }

std::string QelStrPrintable(std::string_view text) { return CopyIf(text, IsPrintable); }

char* QelStrStrip(const char* text, char* buffer, const char* characters) {
  // A null set counts as an empty one, in which nothing is found, so the text is copied unchanged.
  const std::string_view set = characters ? characters : "";
  return CopyIf(text, buffer, [set](char c) { return set.find(c) == set.npos; });
}

std::string QelStrStrip(std::string_view text, std::string_view characters) {
  return CopyIf(text, [characters](char c) { return characters.find(c) == characters.npos; });
}

std::string QelStrSafe(const char* text, size_t length) {
  const size_t n = QelSafeTextLength(text, length);
  // The buffer has two bytes for each input byte plus one more, and is then cut to the length that
  // QelSafeTextCopy returns.
  std::string out(2 * n + 1, '\0');
  out.resize(QelSafeTextCopy(text, n, out.data()));
  return out;
}

std::string QelFixedToChar(const char* field, size_t width) {
  if (field == nullptr) return {};
  // The field needs no terminator: reading ends at the first null byte, at width or at 255 bytes,
  // whichever comes first.
  return std::string(field, strnlen(field, width < 255 ? width : 255));
}

// Searches items of the form name=value separated by semicolons and returns the first match. In
// "a=1;b=x=y" the name b gives "x=y", because only the first equals sign divides an item. Items
// without one are skipped, and names must match exactly, blanks and case included.
std::optional<std::string> QelGetValue(std::string_view text, std::string_view name) {
  while (true) {
    const size_t end = text.find(';');
    const std::string_view item = text.substr(0, end);
    const size_t equals = item.find('=');
    if (equals != item.npos && item.substr(0, equals) == name) {
      return std::string(item.substr(equals + 1));
    }
    if (end == text.npos) return std::nullopt;
    text.remove_prefix(end + 1);
  }
}

std::optional<std::vector<unsigned char>> QelStrHex2Bin(const char* hex, size_t length) {
  if (hex == nullptr || length < 2 || length % 2 != 0) return std::nullopt;
  std::vector<unsigned char> out(length / 2, 0);
  for (size_t i = 0; i < out.size(); ++i) {
    const int high = HexValue(hex[2 * i]);
    // A bad digit ends the conversion but not the call: the result keeps its length / 2 bytes,
    // zero from this pair on. "4AZZ" gives 4A 00.
    if (high < 0) break;
    const int low = HexValue(hex[2 * i + 1]);
    if (low < 0) break;
    out[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return out;
}

size_t QelStrDiff(const char* a, const char* b, size_t length) {
  size_t differences = 0;
  for (size_t i = 0; i < length; ++i) {
    if (a[i] != b[i]) {
      printf("Diff: Offset(%zu) %c - %c\n", i, a[i], b[i]);
      ++differences;
    }
  }
  return differences;
}

// Adds up the positions of the characters in kCode39 and returns the character at the sum modulo
// 43. "AB1" gives 10 + 11 + 1 = 22, which is 'M'. Characters outside the set, such as lower-case
// letters, add nothing, and a null or empty text gives '0'.
char QelStrnModulo43(const char* text, size_t length) {
  static constexpr std::string_view kCode39 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
  unsigned sum = 0;
  for (size_t i = 0; text != nullptr && i < length && text[i] != '\0'; ++i) {
    const size_t position = kCode39.find(text[i]);
    if (position != kCode39.npos) sum += static_cast<unsigned>(position);
  }
  return kCode39[sum % 43];
}
