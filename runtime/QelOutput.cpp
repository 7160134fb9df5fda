#include "QelOutput.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "QelBatch.h"

namespace {

// The reason of the first failed write of a stream, by QelOutput_Write.
struct WriteFailure {
  FILE* stream;
  int error;
};
WriteFailure writeFailures[8];

int RememberedError(FILE* stream) {
  for (WriteFailure& failure : writeFailures) {
    if (failure.stream == stream) return failure.error;
  }
  return 0;
}

void Remember(FILE* stream, int error) {
  if (error == 0 || RememberedError(stream) != 0) return;
  for (WriteFailure& failure : writeFailures) {
    if (failure.stream == nullptr) {
      failure = {stream, error};
      return;
    }
  }
}

void Forget(FILE* stream) {
  for (WriteFailure& failure : writeFailures) {
    if (failure.stream == stream) failure = {nullptr, 0};
  }
}

bool anyFailed = false;
bool exiting = false;
bool reporting = false;

// Logs the failure; the run ends with 1.
void Log(const char* name, int error) {
  anyFailed = true;
  if (reporting) return;
  reporting = true;
  QelBatch_LogWriteFailure(name, error);
  reporting = false;
}

// After a logged failure: ends the run through Exit(1) unless the run is already ending.
bool EndRun() {
  if (reporting || exiting) return false;
  return QelBatch_EndOnWriteFailure(exiting);
}

// Logs the failure and ends the run.
bool Fail(const char* name, int error) {
  if (reporting) {  // the failure of the log line that reports a failure
    anyFailed = true;
    return false;
  }
  Log(name, error);
  return EndRun();
}

// The error of a stream whose error flag is set: a failed buffer flush does not keep errno,
// so the flush is tried once more to learn it; with nothing left to flush, the reason a write
// kept stands.
int StreamError(FILE* stream) {
  errno = 0;
  std::fflush(stream);
  return errno != 0 ? errno : RememberedError(stream);
}

}  // namespace

bool QelOutput_Write(FILE* stream, const void* data, size_t size) {
  errno = 0;
  if (std::fwrite(data, 1, size, stream) == size && !ferror_unlocked(stream)) return true;
  Remember(stream, errno);
  return false;
}

bool QelOutput_Puts(const char* text, FILE* stream) {
  return QelOutput_Write(stream, text, std::strlen(text));
}

bool QelOutput_Printf(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char small[512];
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  bool written = true;
  if (length < 0) {
    written = false;
  } else if (static_cast<size_t>(length) < sizeof small) {
    written = QelOutput_Write(stream, small, static_cast<size_t>(length));
  } else {
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    written = QelOutput_Write(stream, text.data(), static_cast<size_t>(length));
  }
  va_end(again);
  return written;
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
  return QelOutput_CloseFile(stream, name) || EndRun();
}

bool QelOutput_Fail(const char* name, int error) { return Fail(name, error); }

bool QelOutput_Failed(const char* name, int error) {
  Log(name, error);
  return false;
}

bool QelOutput_CloseFile(FILE* stream, const char* name) {
  if (stream == nullptr) return true;
  bool sound = !std::ferror(stream);
  int error = sound ? 0 : StreamError(stream);
  Forget(stream);
  errno = 0;
  if (std::fclose(stream) != 0 && sound) {
    sound = false;
    error = errno;
  }
  return sound || QelOutput_Failed(name, error);
}

void QelOutput_RunFailed() { anyFailed = true; }

void QelOutput_CheckStandardOutput() {
  if (exiting || reporting || !ferror_unlocked(stdout)) return;
  Fail(kQelStandardOutput, StreamError(stdout));
}

void QelOutput_Reset() {
  anyFailed = exiting = reporting = false;
  for (WriteFailure& failure : writeFailures) failure = {nullptr, 0};
}

bool QelOutput_ExitFailed() {
  const bool wasExiting = exiting;
  exiting = true;
  if (!wasExiting || !anyFailed) QelOutput_Flush(stdout, kQelStandardOutput);
  return anyFailed;
}
