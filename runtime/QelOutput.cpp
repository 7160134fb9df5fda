#include "QelOutput.h"

#include <cerrno>
#include <cstring>

#include "QelBatch.h"

namespace {

bool anyFailed = false;
bool exiting = false;
bool reporting = false;

// Logs the failure and ends the run through Exit(1) unless the run is already ending.
bool Fail(const char* name, int error) {
  anyFailed = true;
  QelBatchControl* ctl = QelBatchControlPointer;
  if (reporting) return false;
  reporting = true;
  if (ctl != nullptr) {
    ctl->Print(QEL_ERROR, 0, "Write to %s failed (%s)", name != nullptr ? name : "",
               std::strerror(error != 0 ? error : EIO));
  }
  reporting = false;
  if (ctl == nullptr || exiting || QelBatch_Ending()) return false;
  exiting = true;
  ctl->Exit(1);
}

// The error of a stream whose error flag is set: a failed buffer flush does not keep errno,
// so the flush is tried once more to learn it.
int StreamError(FILE* stream) {
  errno = 0;
  std::fflush(stream);
  return errno;
}

}  // namespace

bool QelOutput_Check(FILE* stream, const char* name) {
  if (stream == nullptr || !ferror_unlocked(stream)) return true;
  return Fail(name, StreamError(stream));
}

bool QelOutput_Flush(FILE* stream, const char* name) {
  if (stream == nullptr) return true;
  errno = 0;
  if (std::fflush(stream) != 0 || std::ferror(stream)) {
    const int error = errno != 0 ? errno : StreamError(stream);
    return Fail(name, error);
  }
  return true;
}

bool QelOutput_Close(FILE* stream, const char* name) {
  if (stream == nullptr) return true;
  bool sound = !std::ferror(stream);
  int error = sound ? 0 : StreamError(stream);
  errno = 0;
  if (std::fclose(stream) != 0 && sound) {
    sound = false;
    error = errno;
  }
  return sound || Fail(name, error);
}

bool QelOutput_Fail(const char* name, int error) { return Fail(name, error); }

void QelOutput_RunFailed() { anyFailed = true; }

void QelOutput_CheckStandardOutput() {
  if (exiting || reporting || !ferror_unlocked(stdout)) return;
  Fail(kQelStandardOutput, StreamError(stdout));
}

void QelOutput_Reset() { anyFailed = exiting = reporting = false; }

bool QelOutput_ExitFailed() {
  const bool wasExiting = exiting;
  exiting = true;
  if (!wasExiting || !anyFailed) QelOutput_Flush(stdout, kQelStandardOutput);
  return anyFailed;
}
