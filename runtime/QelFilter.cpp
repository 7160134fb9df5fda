#include "QelFilter.h"

#include <fnmatch.h>

#include <string>

#include "QelSafeText.h"

namespace {

// A printable-safe copy that lives on the stack when it is short.
class SafeCopy {
 public:
  SafeCopy(const char* text, size_t length) {
    const size_t n = QelSafeTextLength(text, length);
    char* out = local_;
    if (2 * n + 1 > sizeof(local_)) {
      heap_.resize(2 * n + 1);
      out = heap_.data();
    }
    QelSafeTextCopy(text, n, out);
    text_ = out;
  }
  SafeCopy(const SafeCopy&) = delete;
  SafeCopy& operator=(const SafeCopy&) = delete;
  const char* c_str() const { return text_; }

 private:
  char local_[512];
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
