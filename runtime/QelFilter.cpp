#include "QelFilter.h"

#include <fnmatch.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "QelSafeText.h"

namespace {

// True when every byte of text[0, n) lies in 0x20-0x7E; eight bytes at a time.
bool Printable(const char* text, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x;
    std::memcpy(&x, text + i, 8);
    // A byte below 0x20 borrows into its high bit, 0x7F carries into it, 0x80-0xFF has it.
    if (((x - 0x20 * kOnes) | (x + kOnes) | x) & kHigh) return false;
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// A printable-safe copy that lives on the stack when it is short.
class SafeCopy {
 public:
  SafeCopy(const char* text, size_t length) {
    const size_t n = QelSafeTextLength(text, length);
    // Printable text whose terminator lies within length already is its own safe copy.
    if (n < length && Printable(text, n)) {
      text_ = text;
      return;
    }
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
