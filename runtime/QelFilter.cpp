#include "QelFilter.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "QelSafeText.h"
#include "QelUtilities.h"

namespace {

// The printable-safe form of at most length bytes of text. A printable text is used as it is
// when it ends within length, or copied onto the stack in one pass when it is short; anything
// else goes through the general copy.
class SafeCopy {
 public:
  SafeCopy(const char* text, size_t length) {
    text_ = local_;
    if (text == nullptr) {
      local_[0] = '\0';
      return;
    }
    const size_t limit = length < sizeof local_ ? length : sizeof local_ - 1;
    size_t n = 0;
    for (; n < limit; ++n) {
      const char c = text[n];
      if (!QelIsPrintable(c)) break;  // NUL or not printable
      local_[n] = c;
    }
    if (n < length && text[n] == '\0') {
      text_ = text;  // printable and terminated within length: its own safe copy
      return;
    }
    if (n == length) {
      local_[n] = '\0';
      return;
    }
    Copy(text, length);
  }
  SafeCopy(const SafeCopy&) = delete;
  SafeCopy& operator=(const SafeCopy&) = delete;
  const char* c_str() const { return text_; }

 private:
  void Copy(const char* text, size_t length) {
    const size_t n = QelSafeTextLength(text, length);
    char* out = local_;
    if (2 * n + 1 > sizeof local_) {
      heap_.resize(2 * n + 1);
      out = heap_.data();
    }
    QelSafeTextCopy(text, n, out);
    text_ = out;
  }

  char local_[256];
  std::string heap_;
  const char* text_;
};

}  // namespace

bool QelFilter(const char* pattern, const char* text, size_t patternLength, size_t textLength) {
  if (patternLength == 0 && textLength == 0) return true;
  const SafeCopy safePattern(pattern, patternLength);
  const SafeCopy safeText(text, textLength);
  // Only 0 is a match: FNM_NOMATCH and an error (-1) are not.
  return fnmatch(safePattern.c_str(), safeText.c_str(), FNM_EXTMATCH) == 0;
}

namespace {

// Characters that may not stand for themselves in a pattern.
bool Special(char c) { return std::strchr("*?[]\\()|+@!", c) != nullptr; }

// The longest run of plain characters outside brackets and parentheses.
std::string LongestPlainRun(const std::string& pattern) {
  std::string best;
  int depth = 0;
  size_t run = std::string::npos;
  for (size_t i = 0; i <= pattern.size(); ++i) {
    const char c = i < pattern.size() ? pattern[i] : '\0';
    if (c != '\0' && !Special(c) && depth == 0) {
      if (run == std::string::npos) run = i;
      continue;
    }
    if (run != std::string::npos && i - run > best.size()) best = pattern.substr(run, i - run);
    run = std::string::npos;
    if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if (c == '[' || c == '\\') {
      return best;  // the rest is not looked at
    }
  }
  return best;
}

// The most characters a pattern without "*" and parentheses matches (each of its items matches
// one); npos for every other pattern.
size_t MaximumLength(const std::string& pattern) {
  if (pattern.find_first_of("*(") != std::string::npos) return std::string::npos;
  size_t items = 0;
  for (size_t i = 0; i < pattern.size(); ++i, ++items) {
    if (pattern[i] == '\\') {
      ++i;
    } else if (pattern[i] == '[') {
      size_t close = i + 1;
      if (close < pattern.size() && (pattern[close] == '!' || pattern[close] == '^')) ++close;
      if (close < pattern.size() && pattern[close] == ']') ++close;
      // A backslash quotes the next character inside brackets too: "[\]" has no end, and
      // fnmatch then reads its "[" as a plain character. A class ("[:alpha:]") leaves no bound.
      for (; close < pattern.size() && pattern[close] != ']'; ++close) {
        if (pattern[close] == '\\') {
          ++close;
        } else if (pattern[close] == '[' && close + 1 < pattern.size() &&
                   std::strchr(":=.", pattern[close + 1]) != nullptr) {
          return std::string::npos;
        }
      }
      if (close >= pattern.size()) return std::string::npos;
      i = close;
    }
  }
  return items;
}

}  // namespace

QelFilterPrefix::QelFilterPrefix(const char* pattern) {
  const size_t length = QelSafeTextLength(pattern, std::string::npos);
  pattern_.resize(2 * length + 1);
  pattern_.resize(QelSafeTextCopy(pattern, length, pattern_.data()));
  size_t head = 0;
  while (head < pattern_.size() && !Special(pattern_[head])) ++head;
  head_ = pattern_.substr(0, head);
  size_t tail = pattern_.size();
  while (tail > 0 && !Special(pattern_[tail - 1])) --tail;
  tail_ = pattern_.substr(tail);
  needed_ = LongestPlainRun(pattern_);
  maximum_ = MaximumLength(pattern_);
}

void QelFilterPrefix::SetText(const char* text, size_t length) {
  length_ = QelSafeTextLength(text, length);
  safe_.assign(2 * length_ + 1, '\0');
  offset_.resize(length_ + 1);
  char* out = safe_.data();
  for (size_t i = 0; i < length_; ++i) {
    offset_[i] = static_cast<size_t>(out - safe_.data());
    out += QelSafeTextCopy(text + i, 1, out);
  }
  offset_[length_] = static_cast<size_t>(out - safe_.data());
  safe_.resize(offset_[length_]);
  neededAt_ = safe_.find(needed_);
}

bool QelFilterPrefix::EndsWithTail(size_t safeEnd) const {
  return safeEnd >= tail_.size() && safe_.compare(safeEnd - tail_.size(), tail_.size(), tail_) == 0;
}

size_t QelFilterPrefix::Longest(size_t at) {
  if (at >= length_) return 0;
  const size_t start = offset_[at];
  if (safe_.compare(start, head_.size(), head_) != 0) return 0;
  if (neededAt_ != std::string::npos && neededAt_ < start) neededAt_ = safe_.find(needed_, start);
  if (neededAt_ == std::string::npos) return 0;
  const size_t minimumEnd = std::max(neededAt_ + needed_.size(), start + head_.size());
  // A text byte is at least one safe character: no end beyond at + maximum can match.
  const size_t last = maximum_ < length_ - at ? at + maximum_ : length_;
  for (size_t end = last; end > at; --end) {
    const size_t safeEnd = offset_[end];
    if (safeEnd < minimumEnd) break;
    if (safeEnd - start > maximum_) continue;
    if (safeEnd - start < tail_.size() || !EndsWithTail(safeEnd)) continue;
    const char saved = safe_[safeEnd];
    safe_[safeEnd] = '\0';
    const bool match = fnmatch(pattern_.c_str(), safe_.c_str() + start, FNM_EXTMATCH) == 0;
    safe_[safeEnd] = saved;
    if (match) return end - at;
  }
  return 0;
}
