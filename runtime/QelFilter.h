// The wildcard matcher used by every filter option, configuration rule and pattern key.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Matches text against a shell wildcard pattern with the extended forms (fnmatch with
// FNM_EXTMATCH), case-sensitively, over printable-safe copies (QelStrSafe) of at most
// patternLength and textLength bytes. Both lengths 0 is a match.
bool QelFilter(const char* pattern, const char* text, size_t patternLength, size_t textLength);

// The longest prefixes of one text that match one pattern as QelFilter matches them. Only
// lengths that can match are tried: a match starts with the pattern's fixed first characters,
// ends with its fixed last characters and holds the longest fixed run outside brackets and
// parentheses; so finding the groups of a line takes time about linear in its length for
// most patterns. The text counts up to its first NUL.
class QelFilterPrefix {
 public:
  explicit QelFilterPrefix(const char* pattern);
  void SetText(const char* text, size_t length);
  // Length of the longest prefix (at least 1) of the text from position at that matches; 0 when
  // none does. Positions are asked in increasing order.
  size_t Longest(size_t at);

 private:
  bool EndsWithTail(size_t safeEnd) const;

  std::string pattern_;               // printable-safe copy
  std::string head_, tail_, needed_;  // fixed first characters, last characters, longest run
  size_t maximum_ = 0;                // most characters a match can have (npos: no bound)
  std::string safe_;                  // printable-safe copy of the text
  std::vector<size_t> offset_;  // offset_[i]: position in safe_ of text byte i, i up to length
  size_t length_ = 0;           // bytes of the text before its first NUL
  size_t neededAt_ = 0;         // an occurrence of needed_ in safe_, the first after the last start
};
