// Edit patterns of translation rules.
#include <cstring>
#include <vector>

#include "QelUtilities.h"

namespace {

// Non-empty parts of text between "."; at most limit parts are kept.
std::vector<std::string_view> SplitParts(std::string_view text, size_t limit) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Empty parts are dropped and do not count towards limit, so "a..b" gives "a" and "b". A start
  // beyond the end of the text finishes the loop.
  while (start <= text.size() && parts.size() < limit) {
    size_t end = text.find('.', start);
    if (end == text.npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

// Builds a text from pattern: '*' inserts the whole source, '~' copies the source character at the
// current position, '^' skips one, and "#" alone gives the hash. Source "ABCD" with "^~X*" gives
// "BXABCD".
std::string QelStrWildReplace(std::string_view source, std::string_view pattern) {
  source = source.substr(0, source.find('\0'));
  if (pattern == "#") return QelString2Hash(source.data(), source.size());
  if (pattern.find_first_of("*\\~^") == pattern.npos) return std::string(pattern);

  std::string out;
  size_t position = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    const bool escaped = i > 0 && pattern[i - 1] == '\\';
    if (!escaped && c == '*') {
      out += source;
    } else if (!escaped && c == '~') {
      // Past the end of source a '?' stands in, so each active '~' yields exactly one character.
      out += position < source.size() ? source[position] : '?';
      ++position;
    } else if (!escaped && c == '^') {
      ++position;
    } else if (i == 0 && c == '\\') {
      // Escapes the next character only.
    } else {
      out += c;
      // A literal character sends the position back to the start of source, so "~~-~" on "ABCD"
      // gives "AB-A".
      position = 0;
    }
  }
  return out;
}

// Applies QelStrWildReplace part by part and stops at the shorter list: "A.B.C" with "*.X" gives
// "A.X". At most ten source parts take part.
std::string QelStrWildReplaceToken(std::string_view source, std::string_view pattern) {
  const auto sourceParts = SplitParts(source, 10);
  const auto patternParts = SplitParts(pattern, 13);
  std::string out;
  for (size_t i = 0; i < sourceParts.size() && i < patternParts.size(); ++i) {
    if (i != 0) out += '.';
    out += QelStrWildReplace(sourceParts[i], patternParts[i]);
  }
  return out;
}

// Items are counted from 1, and each is cut to 31 characters. For "a,b,c" and n = 2 the search
// starts behind the first comma and returns "b". Too few commas, a null text or n below 1 give an
// empty string.
std::string QelStrCommaItem(const char* text, int n) {
  if (text == nullptr || n < 1) return {};
  const char* start = text;
  if (n == 1) {
    if (*start == '"') ++start;
  } else {
    for (int commas = 0; commas < n - 1; ++commas) {
      start = strchr(start, ',');
      if (start == nullptr) return {};
      ++start;
    }
  }
  std::string item(start, strnlen(start, 31));
  // Cut at the first comma or quote that follows another character.
  for (size_t i = 1; i < item.size(); ++i) {
    const bool separator = item[i] == ',' || item[i] == '"';
    const bool afterSeparator = item[i - 1] == ',' || item[i - 1] == '"';
    if (separator && !afterSeparator) {
      item.resize(i);
      break;
    }
  }
  return item;
}
