// The stand-in's own small log: one line per event on standard error, "vellamorn-standin: ...".
#pragma once

namespace standin {

enum class LogLevel { kError = 0, kInfo = 1, kDebug = 2 };

void SetLogLevel(LogLevel level);
void Log(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace standin
