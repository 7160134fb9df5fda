#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <ctime>

#include "KRVO10API.h"
#include "KRVO10LogonData.h"
#include "QelFormat.h"
#include "QelOwnFile.h"

namespace {
constexpr size_t kLongestPath = 4095;
}

void KRVO10API_APILog(FILE* file, const char* format, ...) {
  if (!file) return;
  time_t now = time(nullptr);
  tm local{};
  char clock[16] = "00:00:00";
  if (localtime_r(&now, &local)) strftime(clock, sizeof clock, "%H:%M:%S", &local);
  std::fprintf(file, "%s: ", clock);
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
}

// The trace file "<dir>/KRVOAPILOG-<pid>.txt", created new and private to the user: a file,
// link or FIFO planted under the coming name is never opened, the trace takes a fresh name
// instead. A file that cannot be created means no tracing.
void KRVO10API_OpenTrace(KRVO10API* api) {
  const char* dir = std::getenv("KRVOAPILOGDIR");
  if (!dir) return;
  std::string path = QelFormat("%s/KRVOAPILOG-%6.6u.txt", dir, static_cast<unsigned>(getpid()));
  if (path.size() > kLongestPath) return;
  FILE* file = QelCreateNewStream(path, 0600, true);
  if (!file) return;
  setvbuf(file, nullptr, _IOLBF, 0);
  api->traceFile.reset(file);
  KRVO10API_APILog(file, "%s (API Version=%s %s)\n", "KRVO10API_Init", KRVO10API_BuildDate(),
                   KRVO10API_BuildTime());
}
