/*
 * Formats into a stack buffer first and makes a second pass only for results of 256 characters or
 * more.
 */
#include "QelFormat.h"

#include <cstdio>

std::string QelVFormat(const char* format, va_list args) {
  char small[256];
  va_list copy;
  va_copy(copy, args);
  // Formatting uses up the list it is given, so args stays untouched for the second pass.
  int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return std::string();
  if (static_cast<size_t>(length) < sizeof small) return std::string(small, length);
  std::string text(static_cast<size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

std::string QelFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = QelVFormat(format, args);
  va_end(args);
  return text;
}
