#include "QelBatch.h"

#include <fcntl.h>
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "QelBatchFrame.h"
#include "QelBatchNotice.h"
#include "QelLogSignature.h"
#include "QelOutput.h"
#include "QelOwnFile.h"
#include "QelSafeText.h"

namespace {
// The one record of the process (QelBatch_Init), for what cannot be handed one: the interrupt
// handler and the output check. Everything else is passed the record.
QelBatchControl* QelBatchControlPointer = nullptr;

void SystemLog(int priority, const char* text) { syslog(priority, "%s", text); }

// Ends the run with 1 the way its program ends it: through the frame that owns the run, or
// through the record in a program without one.
[[noreturn]] void EndRunWithOne(QelBatchControl* ctl) {
  if (ctl->frame != nullptr) ctl->frame->Exit(1);
  ctl->Exit(1);
}
}  // namespace

void (*QelBatch_SyslogWriter)(int priority, const char* text) = SystemLog;

namespace {

// The handler of SIGINT, SIGTERM and SIGHUP only sets interruptPending; the run acts on it at
// its next safe point (QelBatch_SafePoint: every Print, request, progress click and input
// line). A run that reaches none within the grace period (blocked in a read, busy in a library)
// is ended by the SIGALRM handler, which does async-signal-safe work only.
constexpr unsigned kInterruptGraceSeconds = 2;
volatile sig_atomic_t interruptPending = 0;
volatile sig_atomic_t interruptSignal = 0;
volatile sig_atomic_t interrupting = 0;
// A step that sent a change to the server is open: the interrupt waits for its end.
volatile sig_atomic_t changeHeld = 0;
// The grace period ran out while a change was held: its reply is awaited no longer.
volatile sig_atomic_t graceExpired = 0;
// Exit is writing the closing lines: an interrupt lets them finish.
volatile sig_atomic_t closing = 0;
unsigned stepDepth = 0;
// UTC offset of the last local time Print formatted: lets the grace handler stamp its line
// without localtime.
volatile long clockOffset = 0;

void QelBatch_ForegroundCtrlRoutine(int signal) {
  if (interruptPending) return;
  interruptSignal = signal;
  interruptPending = 1;
  alarm(kInterruptGraceSeconds);
}

// The interrupt line's text for the signal that ended the run, with its newline.
const char* InterruptText(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM Received Program Terminating\n";
    case SIGHUP:
      return "SIGHUP Received Program Terminating\n";
    default:
      return "Control-C Entered Program Terminating\n";
  }
}

// Writes the interrupt line and ends the process; signal context, so no stdio, no locale, no
// allocation. Output the run still buffers is lost: it never reached a point where it was whole.
void QelBatch_InterruptGraceRoutine(int) {
  if (!interruptPending || closing) return;
  if ((changeHeld || interrupting) && !graceExpired) {
    // The run waits for the reply of a change, or its closers wait: the wait gives up now and
    // the run goes on to its end; one more second, and it is ended here.
    graceExpired = 1;
    alarm(1);
    return;
  }
  if (interrupting) {  // a closer is stuck; its interrupt line is logged already
    QelOwnFile_RemoveAll();
    _exit(1);
  }
  interrupting = 1;
  QelBatchControl* ctl = QelBatchControlPointer;
  if (ctl != nullptr && !(ctl->flags & QELBATCH_QUIET) && ctl->messageStream != nullptr) {
    const int descriptor = fileno(ctl->messageStream);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    long seconds = static_cast<long>((now.tv_sec + clockOffset) % 86400);
    if (seconds < 0) seconds += 86400;
    char line[80];
    size_t length = strnlen(ctl->messagePrefix, 5);
    std::memcpy(line, ctl->messagePrefix, length);
    std::memcpy(line + length, "001", 3);
    length += 3;
    line[length++] = ctl->levelLetters[QEL_INFO];
    line[length++] = '-';
    for (long part : {seconds / 3600, seconds / 60 % 60, seconds % 60}) {
      line[length++] = static_cast<char>('0' + part / 10);
      line[length++] = static_cast<char>('0' + part % 10);
      line[length++] = ':';
    }
    line[length - 1] = ' ';
    const char* text = InterruptText(interruptSignal);
    const size_t textLength = strlen(text);
    std::memcpy(line + length, text, textLength);
    length += textLength;
    if (descriptor >= 0) {
      const ssize_t written = write(descriptor, line, length);
      (void)written;  // nothing is left to do about a log that cannot be written
    }
  }
  QelOwnFile_RemoveAll();
  _exit(1);
}

// Ends the run on the pending interrupt: the interrupt line, the frame's closers, then for
// Ctrl-C the end with 1 (no closing lines), for a scheduler's SIGTERM or SIGHUP Exit(1), so that
// the log ends with its closing lines and verifies.
[[noreturn]] void EndOnInterrupt() {
  interrupting = 1;
  QelBatchControl* ctl = QelBatchControlPointer;
  if (ctl != nullptr) {
    const char* text = InterruptText(interruptSignal);
    ctl->Print(QEL_INFO, 1, "%.*s", static_cast<int>(strlen(text) - 1), text);
    // The closers run within what is left of the grace period: one that waits on a server that
    // no longer answers gives up when it runs out (QelBatch_AwaitReply).
    if (ctl->frame != nullptr) ctl->frame->CloseAll();
    alarm(0);
    if (interruptSignal != SIGINT) EndRunWithOne(ctl);
    // Ctrl-C writes no closing lines, but the notice it is configured for goes out.
    if (std::getenv("KRVOSLACKURL") != nullptr) {
      QelBatchNotice_AtEnd(ctl, 1, QelBatch_ElapsedSeconds(ctl));
    }
  }
  alarm(0);
  // Safe points lie between output lines: what stdout holds is whole lines.
  QelOutput_Flush(stdout, kQelStandardOutput);
  if (ctl != nullptr && ctl->messageStream != nullptr) std::fflush(ctl->messageStream);
  // The run was stopped in the middle of its work: no exit handlers, no static destructors;
  // only the files it was making go.
  QelOwnFile_RemoveAll();
  _exit(1);
}

}  // namespace

bool QelBatch_InterruptPending() { return interruptPending != 0; }

void QelBatch_SafePoint() {
  if (interrupting) return;
  if (interruptPending && !changeHeld && !closing) EndOnInterrupt();
  QelOutput_CheckStandardOutput();
}

bool QelBatch_AwaitReply() {
  if (!interruptPending || closing) return true;
  if (!changeHeld && !interrupting) EndOnInterrupt();
  return !graceExpired;
}

QelBatchStep::QelBatchStep(bool change) {
  if (change) {
    QelBatch_SafePoint();  // an interrupt that came first ends the run before the change
    changeHeld = 1;
  }
  ++stepDepth;
}

QelBatchStep::~QelBatchStep() {
  if (--stepDepth != 0) return;
  changeHeld = 0;
  QelBatch_SafePoint();
}

bool QelBatch_Ending() { return interrupting != 0; }

void QelBatch_Closing() { closing = 1; }

void QelBatch_OpenStandardDescriptors() {
  // Going upwards, open() returns the lowest free descriptor: the closed one.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", O_RDWR);
    if (opened > 2) close(opened);
  }
}

namespace {
// Before any static record of a program can open a file or a socket.
[[gnu::constructor(101)]] void OpenStandardDescriptorsAtLoad() {
  QelBatch_OpenStandardDescriptors();
}
}  // namespace

QelBatchControl::QelBatchControl() { QelBatch_Init(this); }

void QelBatch_LogWriteFailure(const char* name, int error) {
  QelBatchControl* ctl = QelBatchControlPointer;
  if (ctl == nullptr) return;
  ctl->Print(QEL_ERROR, 0, "Write to %s failed (%s)", name != nullptr ? name : "",
             std::strerror(error != 0 ? error : EIO));
}

bool QelBatch_EndOnWriteFailure(bool& exiting) {
  QelBatchControl* ctl = QelBatchControlPointer;
  if (ctl == nullptr || ctl->ending || QelBatch_Ending()) return false;
  exiting = true;
  EndRunWithOne(ctl);
}

void QelBatch_EndOnOutOfMemory() {
  QelBatchControl* ctl = QelBatchControlPointer;
  if (ctl == nullptr) return;
  ctl->Print(QEL_ERROR, 0, "Out of memory");
  EndRunWithOne(ctl);
}

QelBatchControl::~QelBatchControl() {
  if (QelBatchControlPointer == this) QelBatchControlPointer = nullptr;
}

int QelBatch_Init(QelBatchControl* ctl) {
  QelBatch_OpenStandardDescriptors();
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
  ctl->argumentErrors = 0;
  ctl->flags = 0;
  ctl->syslogFacility = LOG_LOCAL0;
  ctl->messageFilters.clear();
  ctl->configurationLoaded = 0;
  QelBatchProgress_Init(&ctl->progress, ctl, 60);
  ctl->messageStream = stderr;
  ctl->displayFlags = 0;
  ctl->frame = nullptr;
  ctl->valueStoreUsed = 0;
  ctl->cgiValues.clear();
  ctl->runFile.reset();
  ctl->runFileName.clear();
  std::memset(ctl->failures, 0, sizeof ctl->failures);
  ctl->failuresLogged = false;
  ctl->messageLogFailed = false;
  ctl->messageLogError = 0;
  ctl->ending = false;
  ctl->noticeGiven = false;
  ctl->clockSecond = -1;
  std::memset(ctl->clockText, 0, sizeof ctl->clockText);
  ctl->secrets.clear();

  QelOutput_Reset();
  QelBatchControlPointer = ctl;
  struct sigaction action = {};
  action.sa_handler = QelBatch_ForegroundCtrlRoutine;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the run's reads and writes go on until its next safe point
  sigaction(SIGINT, &action, nullptr);
  // A scheduler's time-out (SIGTERM) and a closed terminal (SIGHUP) end the run the same way.
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  action.sa_handler = QelBatch_InterruptGraceRoutine;
  sigaction(SIGALRM, &action, nullptr);
  // A file-size limit fails the write (EFBIG) instead of killing the process, so that the
  // output rules end the run with its cause logged and nothing half-made left behind.
  signal(SIGXFSZ, SIG_IGN);
  QelBatch_OnOutOfMemory();
  return 1;
}

int QelBatchControl::Print(int level, int number, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int written = VPrint(level, number, format, args);
  va_end(args);
  return written;
}

namespace {

// Writes the line head "%s%3.3d%c-%s " (prefix, number, level letter, time) into out
// (room for 40 bytes) and returns its length.
size_t LineHead(char* out, const char* prefix, int number, char letter, const char* clock) {
  size_t length = strnlen(prefix, 5);
  std::memcpy(out, prefix, length);
  if (number >= 0 && number <= 999) {
    out[length++] = static_cast<char>('0' + number / 100);
    out[length++] = static_cast<char>('0' + number / 10 % 10);
    out[length++] = static_cast<char>('0' + number % 10);
  } else {
    length += static_cast<size_t>(std::snprintf(out + length, 16, "%3.3d", number));
  }
  out[length++] = letter;
  out[length++] = '-';
  std::memcpy(out + length, clock, 8);
  length += 8;
  out[length++] = ' ';
  return length;
}

}  // namespace

int QelBatchControl::VPrint(int level, int number, const char* format, va_list args) {
  QelBatch_SafePoint();
  if (flags & QELBATCH_QUIET) return 0;
  if (level > QEL_DEBUG) level = QEL_DEBUG;
  if (level < QEL_ERROR) level = QEL_ERROR;
  ++recordsWritten;

  const time_t now = time(nullptr);
  if (now != clockSecond) {
    struct tm local;
    localtime_r(&now, &local);
    strftime(clockText, sizeof clockText, "%H:%M:%S", &local);
    clockSecond = now;
    clockOffset = local.tm_gmtoff;
  }

  // The text is formatted once, straight after the line head; it keeps at most 511 characters.
  char line[600];
  const size_t head = LineHead(line, messagePrefix, number, levelLetters[level], clockText);
  char* text = line + head;
  int formatted = std::vsnprintf(text, 512, format, args);
  size_t length = formatted < 0 ? 0 : std::min<size_t>(static_cast<size_t>(formatted), 511);
  text[length] = '\0';
  length = QelBatch_MaskSecrets(this, text, length, 512);
  // Filters see the text as written by the program (a non-printable byte as hex digits).
  const bool filtered = !messageFilters.empty() && QelBatch_Filtered(this, text, length);
  // One message is one line: a value from outside (a server reply, a file) cannot end it or
  // add a line of its own to the signed log.
  length = QelLogSafeLine(text, length, 512);

  if (level == QEL_ERROR && runSummary[0] == '\0') {
    std::strncpy(runSummary, text, sizeof runSummary - 1);
    runSummary[sizeof runSummary - 1] = '\0';
  }
  if (filtered) return 0;
  if (flags & QELBATCH_SYSLOG) QelBatch_SyslogWriter(syslogPriorities[level], text);

  // One write per line: with colour on, the escapes travel in the same write as the line
  // (the stream is then a terminal); they are never part of the CRC or the byte count.
  const bool colour = (displayFlags & 1) != 0;
  const bool colourInLine = colour && messageStream == stderr;
  if (colour && !colourInLine) std::fprintf(stderr, "\033[0;3%cm", colourDigits[level]);
  text[length] = '\n';
  const size_t lineLength = head + length + 1;
  sessionCRC = QelLogSignature_Crc(sessionCRC, line, lineLength);
  bool whole;
  if (colourInLine) {
    char painted[sizeof line + 16] = {'\033', '[', '0', ';', '3', colourDigits[level], 'm'};
    std::memcpy(painted + 7, line, lineLength);
    std::memcpy(painted + 7 + lineLength, "\033[0;37m", 7);
    whole = fwrite_unlocked(painted, 1, lineLength + 14, messageStream) == lineLength + 14;
  } else {
    whole = fwrite_unlocked(line, 1, lineLength, messageStream) == lineLength;
  }
  // The stream is unbuffered or line-buffered: a line that did not reach the log failed here.
  if ((!whole || ferror_unlocked(messageStream)) && !messageLogFailed) {
    const int error = errno;
    messageLogFailed = true;
    messageLogError = error;
    // A log that cannot be written fails the run like any other output; the reason goes to the
    // system log when copies go there (this Print's own line cannot reach the log either).
    QelOutput_Fail("message log", error);
  }
  if (colour && !colourInLine) std::fputs("\033[0;37m", stderr);
  bytesWritten += static_cast<uint32_t>(lineLength);
  return static_cast<int>(lineLength);
}

int QelBatchControl::SetMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = vsnprintf(runSummary, 255, format, args);
  va_end(args);
  QelBatch_MaskSecrets(this, runSummary, strnlen(runSummary, 255), 256);
  return result;
}
