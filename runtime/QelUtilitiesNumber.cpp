// Numbers, truth values, durations and hashes as texts.
#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "QelUtilities.h"

char* QelInt2StringR(uint64_t value, char* buffer, size_t size, int flags) {
  if (buffer == nullptr || size == 0) return buffer;
  memset(buffer, 0, size);
  char text[32];
  if (value == 0) {
    strcpy(text, flags == 0 ? "0" : " ");
  } else if (flags & QEL_INT2STRING_PLAIN) {
    snprintf(text, sizeof text, "%" PRIu64, value);
  } else {
    // Digits from the right, a comma after every third.
    char reversed[32];
    size_t n = 0;
    for (int digits = 0; value != 0; ++digits, value /= 10) {
      if (digits != 0 && digits % 3 == 0) reversed[n++] = ',';
      reversed[n++] = static_cast<char>('0' + value % 10);
    }
    for (size_t i = 0; i < n; ++i) text[i] = reversed[n - 1 - i];
    text[n] = '\0';
  }
  strncpy(buffer, text, size - 1);
  return buffer;
}

std::string QelInt2String(uint64_t value, int flags) {
  char buffer[128];
  return QelInt2StringR(value, buffer, sizeof buffer, flags);
}
