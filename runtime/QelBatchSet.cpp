#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "QelBatch.h"
#include "QelFile.h"
#include "QelFormat.h"

namespace {

// Creates the per-run file without following or reusing an existing name: a name that
// already exists gets "-<pid>" appended.
FILE* CreateRunFile(std::string& name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (FILE* file = QELFILE_CreateNew(name, 0640)) return file;
    if (errno != EEXIST || attempt > 0) return nullptr;  // also when fdopen failed
    name += QelFormat("-%d", static_cast<int>(getpid()));
  }
  return nullptr;
}

void OpenRunFile(QelBatchControl* ctl, const char* directory, const char* programName) {
  struct stat info;
  if (stat(directory, &info) != 0) {
    ctl->Print(QEL_ERROR, 0, "Variable KRVOSTDERRDIR set. Directory error '%s' (%s)", directory,
               std::strerror(errno));
    return;
  }
  if (!S_ISDIR(info.st_mode)) {
    ctl->Print(QEL_ERROR, 0, "Variable KRVOSTDERRDIR set. '%s' is not a directory", directory);
    return;
  }
  struct tm local;
  localtime_r(&ctl->startTime, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  std::string name = QelFormat("%s/%s-%s", directory, programName ? programName : "", stamp);
  if (name.size() > 4097) name.resize(4097);
  FILE* file = CreateRunFile(name);
  if (file == nullptr) {
    ctl->Print(QEL_ERROR, 0, "Variable KRVOSTDERRDIR set. Unable to open '%s' for stderr (%s)",
               name.c_str(), std::strerror(errno));
    return;
  }
  setvbuf(file, nullptr, _IOLBF, 0);
  ctl->runFile.reset(file);
  ctl->runFileName = name;
  ctl->messageStream = file;
  ctl->flags |= QELBATCH_RUNFILE;
  std::fprintf(stderr, "Variable KRVOSTDERRDIR set. Writing to '%s'\n", name.c_str());
}

}  // namespace

int QelBatchControl::Set(const char* buildDateText, const char* buildTimeText,
                         const char* bannerText, const char* name, const char* prefix,
                         const char* descriptionText) {
  if (const char* directory = std::getenv("KRVOSTDERRDIR")) OpenRunFile(this, directory, name);
  if (std::getenv("KRVOINETD") != nullptr) {
    Print(QEL_INFO, 0, "Running under inetd. Connection from %s",
          QELFILE_GetConnectionFromFile(0).c_str());
  }
  buildDate = buildDateText;
  buildTime = buildTimeText;
  banner = bannerText;
  programName = name;
  description = descriptionText;
  if (prefix != nullptr) {
    std::memset(messagePrefix, 0, sizeof messagePrefix);
    std::strncpy(messagePrefix, prefix, 5);
  }
  if (std::getenv("DOCBOOK") != nullptr) QELBATCH_WriteDocBook(this);
  return 1;
}
