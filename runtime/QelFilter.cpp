#include "QelFilter.h"

#include <fnmatch.h>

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
