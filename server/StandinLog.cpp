#include "StandinLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace standin {

static std::atomic<int> gLevel{static_cast<int>(LogLevel::kInfo)};

void SetLogLevel(LogLevel level) { gLevel = static_cast<int>(level); }

void Log(LogLevel level, const char* format, ...) {
  if (static_cast<int>(level) > gLevel) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // One write per line, so lines of concurrent connections do not interleave.
  std::fprintf(stderr, "vellamorn-standin: %s\n", text);
}

}  // namespace standin
