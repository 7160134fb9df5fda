#include <limits.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <syslog.h>
#include <unistd.h>

#include <bit>
#include <cstring>

#include "QelBatch.h"

namespace {

void LogBuildLines(QelBatchControl* ctl) {
  if constexpr (std::endian::native == std::endian::little) {
    ctl->Print(QEL_NOTICE, 0, "Host is Little Endian");
  } else {
    ctl->Print(QEL_NOTICE, 0, "Host is Big Endian");
  }
  if constexpr ('A' == 0x41) {
    ctl->Print(QEL_NOTICE, 0, "Host is ASCII");
  } else {
    ctl->Print(QEL_NOTICE, 0, "Host is EBCDIC");
  }
  ctl->Print(QEL_NOTICE, 0, "Binary is %u bit", static_cast<unsigned>(sizeof(void*) * CHAR_BIT));
}

void LogBanner(QelBatchControl* ctl) {
  auto text = [](const char* s) { return s ? s : ""; };
  ctl->Print(QEL_NOTICE, 1, "%s %s", text(ctl->programName), text(ctl->banner));
  ctl->Print(QEL_NOTICE, 2, "Compiled %s at %s", text(ctl->buildDate), text(ctl->buildTime));
  ctl->Print(QEL_INFO, 10, "%s", text(ctl->description));
  struct utsname system;
  if (uname(&system) == 0) {
    ctl->Print(QEL_NOTICE, 6, "Running Under %s (%s %s) on platform %s", system.sysname,
               system.release, system.version, system.machine);
  }
  LogBuildLines(ctl);
  char directory[256];
  if (getcwd(directory, sizeof directory) != nullptr) {
    ctl->Print(QEL_NOTICE, 0, "Current Working Directory is %s", directory);
  }
  char link[64];
  std::snprintf(link, sizeof link, "/proc/%u/exe", static_cast<unsigned>(getpid()));
  char module[PATH_MAX];
  ssize_t length = readlink(link, module, sizeof module - 1);
  if (length >= 0) {
    module[length] = '\0';
    ctl->Print(QEL_NOTICE, 0, "Executing Module is %s", module);
  }
  struct tm local;
  localtime_r(&ctl->startTime, &local);
  char today[128];
  strftime(today, sizeof today, "%A, %B %d, %Y", &local);
  ctl->Print(QEL_NOTICE, 4, "Today is %s", today);
  char host[256];
  if (gethostname(host, sizeof host) == 0) {
    host[sizeof host - 1] = '\0';
    ctl->Print(QEL_NOTICE, 5, "Running on %s", host);
  }
  ctl->Print(QEL_NOTICE, 6, "Process ID %d", static_cast<int>(getpid()));
}

}  // namespace

int QelBatchControl::Start(const char** configFileValue) {
  // Before the banner and the form: cgicc would read the request body from standard input.
  if ((flags & QELBATCH_NOFORM) && QelBatch_RefuseWebRequest(this, programName)) {
    ++argumentErrors;
    return 0;
  }
  // Colour only for a person at a terminal: a log captured through a pipe must verify.
  if (isatty(fileno(messageStream))) displayFlags |= 1;
  LogBanner(this);
  if (argumentTable != nullptr) QELBATCH_ParseArgs(this);
  if (configFileValue != nullptr && *configFileValue != nullptr && **configFileValue != '\0') {
    // A configuration that cannot be read would drop the rules (skip, filters) that limit what
    // a run may change: it counts as an argument error, so the run ends before any server contact.
    if (QelBatch_ReadConfig(this, *configFileValue) == 0) {
      ++argumentErrors;
      return 0;
    }
  }
  return 1;
}
