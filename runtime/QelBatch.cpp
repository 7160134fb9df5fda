#include "QelBatch.h"

#include <signal.h>
#include <syslog.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>

QelBatchControl* QelBatchControlPointer = nullptr;

namespace {
void SystemLog(int priority, const char* text) { syslog(priority, "%s", text); }
}  // namespace

void (*QelBatch_SyslogWriter)(int priority, const char* text) = SystemLog;

namespace {

// SIGINT arriving while Print runs is held back until Print leaves, so the handler never
// re-enters Print's buffers, stdio or the CRC in the middle of a line.
volatile sig_atomic_t printDepth = 0;
volatile sig_atomic_t interruptPending = 0;
volatile sig_atomic_t interrupting = 0;

[[noreturn]] void Interrupt() {
  interrupting = 1;
  QelBatchControl* ctl = QelBatchControlPointer;
  if (ctl != nullptr) {
    ctl->Print(QEL_INFO, 1, "Control-C Entered Program Terminating");
    if (ctl->exitCallback) ctl->exitCallback(ctl);
    if (ctl->messageStream != nullptr) std::fflush(ctl->messageStream);
  }
  _exit(1);
}

void QelBatch_ForegroundCtrlRoutine(int) {
  if (interrupting) return;
  if (printDepth > 0) {
    interruptPending = 1;
    return;
  }
  Interrupt();
}

class PrintGuard {
 public:
  PrintGuard() { printDepth = printDepth + 1; }
  ~PrintGuard() {
    printDepth = printDepth - 1;
    if (printDepth == 0 && interruptPending && !interrupting) Interrupt();
  }
  PrintGuard(const PrintGuard&) = delete;
  PrintGuard& operator=(const PrintGuard&) = delete;
};

}  // namespace

QelBatchControl::QelBatchControl() { QelBatch_Init(this); }

QelBatchControl::~QelBatchControl() {
  if (QelBatchControlPointer == this) QelBatchControlPointer = nullptr;
}

int QelBatch_Init(QelBatchControl* ctl) {
  std::memset(ctl->valueStore, 0, sizeof ctl->valueStore);
  std::memset(ctl->runSummary, 0, sizeof ctl->runSummary);
  ctl->configuration.Reset();
  ctl->sessionCRC = 0;
  ctl->bytesWritten = 0;
  ctl->description = nullptr;
  ctl->banner = nullptr;
  ctl->buildDate = nullptr;
  ctl->buildTime = nullptr;
  ctl->programName = nullptr;
  std::memset(ctl->messagePrefix, 0, sizeof ctl->messagePrefix);
  ctl->startTime = time(nullptr);
  ctl->recordsWritten = 0;
  std::memcpy(ctl->levelLetters, "EWIND", 5);
  const int priorities[5] = {LOG_ERR, LOG_WARNING, LOG_NOTICE, LOG_INFO, LOG_DEBUG};
  std::memcpy(ctl->syslogPriorities, priorities, sizeof priorities);
  std::memcpy(ctl->colourDigits, "15726", 5);
  ctl->argumentCount = 0;
  ctl->argumentTable = nullptr;
  ctl->argc = 0;
  ctl->argv = nullptr;
  ctl->user = nullptr;
  ctl->argumentErrors = 0;
  ctl->flags = 0;
  ctl->syslogFacility = LOG_LOCAL0;
  ctl->messageFilters.clear();
  ctl->configurationLoaded = 0;
  QelBatchProgress_Init(&ctl->progress, ctl, 60);
  ctl->messageStream = stderr;
  ctl->displayFlags = 0;
  ctl->exitCallback = nullptr;
  ctl->valueStoreUsed = 0;
  ctl->cgiValues.clear();
  ctl->runFile.reset();
  ctl->runFileName.clear();
  ctl->clockSecond = -1;
  std::memset(ctl->clockText, 0, sizeof ctl->clockText);

  QelBatchControlPointer = ctl;
  struct sigaction action = {};
  action.sa_handler = QelBatch_ForegroundCtrlRoutine;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  return 1;
}

int QelBatchControl::Print(int level, int number, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int written = VPrint(level, number, format, args);
  va_end(args);
  return written;
}

int QelBatchControl::VPrint(int level, int number, const char* format, va_list args) {
  if (flags & QELBATCH_QUIET) return 0;
  PrintGuard guard;
  if (level > QEL_DEBUG) level = QEL_DEBUG;
  if (level < QEL_ERROR) level = QEL_ERROR;
  ++recordsWritten;

  time_t now = time(nullptr);
  if (now != clockSecond) {
    struct tm local;
    localtime_r(&now, &local);
    strftime(clockText, sizeof clockText, "%H:%M:%S", &local);
    clockSecond = now;
  }

  char text[512];
  int length = vsnprintf(text, sizeof text, format, args);
  if (length < 0) {
    text[0] = '\0';
    length = 0;
  } else if (length >= static_cast<int>(sizeof text)) {
    length = sizeof text - 1;
  }

  if (level == QEL_ERROR && runSummary[0] == '\0') {
    std::strncpy(runSummary, text, sizeof runSummary - 1);
    runSummary[sizeof runSummary - 1] = '\0';
  }

  if (QelBatch_Filtered(this, text, static_cast<size_t>(length))) return 0;

  if (flags & QELBATCH_SYSLOG) QelBatch_SyslogWriter(syslogPriorities[level], text);

  const bool colour = (displayFlags & 1) != 0;
  if (colour) std::fprintf(stderr, "\033[0;3%cm", colourDigits[level]);
  char line[600];
  int lineLength = snprintf(line, sizeof line, "%s%3.3d%c-%s %s\n", messagePrefix, number,
                            levelLetters[level], clockText, text);
  if (lineLength < 0) return 0;
  if (lineLength >= static_cast<int>(sizeof line)) lineLength = sizeof line - 1;
  std::fwrite(line, 1, static_cast<size_t>(lineLength), messageStream);
  sessionCRC = static_cast<uint32_t>(
      crc32(sessionCRC, reinterpret_cast<const Bytef*>(line), static_cast<uInt>(lineLength)));
  if (colour) std::fputs("\033[0;37m", stderr);
  bytesWritten += static_cast<uint32_t>(lineLength);
  return lineLength;
}

int QelBatchControl::SetMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = vsnprintf(runSummary, 255, format, args);
  va_end(args);
  return result;
}
