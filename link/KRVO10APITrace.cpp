#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <ctime>

#include "KRVO10API.h"
#include "KRVO10LogonData.h"
#include "QelFormat.h"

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

// The trace file "<dir>/KRVOAPILOG-<pid>.txt", created anew and private to the user; a link
// planted in its place is not followed. A file that does not open means no tracing.
void KRVO10API_OpenTrace(KRVO10API* api) {
  const char* dir = std::getenv("KRVOAPILOGDIR");
  if (!dir) return;
  std::string path = QelFormat("%s/KRVOAPILOG-%6.6u.txt", dir, static_cast<unsigned>(getpid()));
  if (path.size() > kLongestPath) return;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  FILE* file = fdopen(fd, "w");
  if (!file) {
    close(fd);
    return;
  }
  setvbuf(file, nullptr, _IOLBF, 0);
  api->traceFile.reset(file);
  KRVO10API_APILog(file, "%s (API Version=%s %s)\n", "KRVO10API_Init", KRVO10API_BuildDate(),
                   KRVO10API_BuildTime());
}
