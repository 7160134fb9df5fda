// Run frame of every program: identity, argument table, configuration, message log, exit.
#pragma once

#include <libconfig.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "QelBatchProgress.h"

struct QelBatchControl;
struct QelBatchArg;
class QelBatchFrame;

// Message levels of Print.
enum : int { QEL_ERROR = 0, QEL_WARNING = 1, QEL_INFO = 2, QEL_NOTICE = 3, QEL_DEBUG = 4 };

// Flags of QelBatchArg.
enum : uint32_t {
  QELBATCHARG_GIVEN = 0x1,          // the flag option was given
  QELBATCHARG_HIDDEN = 0x2,         // listed as "<VALUE HIDDEN>"
  QELBATCHARG_ERROR = 0x4,          // the option has an error
  QELBATCHARG_NOSTORE = 0x8,        // do not store the value in the variable
  QELBATCHARG_REQUIRED = 0x10,      // a non-empty value is required
  QELBATCHARG_CGIVALUE = 0x20,      // the value came from a CGI parameter
  QELBATCHARG_DATERANGE = 0x10000,  // object is a QelDateRange
  QELBATCHARG_SERVER = 0x20000,     // object is a QelServerArgs (logon string)
  QELBATCHARG_FILE = 0x40000,       // the value must name an existing path
  QELBATCHARG_DIRECTORY = 0x80000,  // the value must name an existing directory
  QELBATCHARG_ID4 = 0x100000,       // an identifier of at most 4 characters (customer, media,
                                    // repository): a longer value is an error, never cut
  QELBATCHARG_CONFIG = 0x200000,    // the value names the run's configuration file (QelBatchFrame)
  QELBATCHARG_PATH = 0x400000,      // the value names a file the program reads (a missing file
                                    // is the program's to report)
  QELBATCHARG_NEWFILE = 0x800000,   // the value names a file the program writes
  // a flag option with a bit clears it instead of setting it
  QELBATCHARG_CLEARBIT = 0x1000000,
};

// Entries whose value names a file or directory. In a web request (QELBATCH_CGI) such a value
// may only be a plain name of the working directory (no "/", no leading ".", never "stdin"),
// and a QELBATCHARG_NEWFILE value must not name an existing file: anything else is an
// argument error.
constexpr uint32_t QELBATCHARG_PATHS = QELBATCHARG_FILE | QELBATCHARG_DIRECTORY |
                                       QELBATCHARG_CONFIG | QELBATCHARG_PATH | QELBATCHARG_NEWFILE;

// Flags of QelBatchControl.
enum : uint32_t {
  QELBATCH_QUIET = 0x1,    // Print writes nothing
  QELBATCH_SYSLOG = 0x2,   // every written message also goes to the system log
  QELBATCH_RUNFILE = 0x4,  // the message stream is a per-run file
  QELBATCH_CGI = 0x8,      // options came from CGI parameters
  QELBATCH_NOFORM = 0x10,  // the program reads no form: Start refuses a web request
};

// Failures a run goes on after; any of them makes the run end with 1 (ExitCode).
enum QelBatchFailure : unsigned {
  QELBATCH_LIST_FAILED = 0,      // a list the run depends on failed
  QELBATCH_UPDATE_REFUSED = 1,   // the server refused (or never got) an update
  QELBATCH_CONNECTION_LOST = 2,  // the server connection broke during the run
  QELBATCH_FAILURE_KINDS = 3,
};

using QelBatchArgCallback = std::function<void(QelBatchControl*, QelBatchArg*, const char*)>;

// One option of a program's argument table; a table ends with an entry whose letter is 0.
struct QelBatchArg {
  char letter = 0;
  const char* caption = nullptr;
  const char** value = nullptr;  // holds the default, receives the value; none for a flag option
  uint32_t flags = 0;
  QelBatchArgCallback callback;  // called for every value the option receives
  void* object = nullptr;        // QelDateRange, QelServerArgs, or the int a flag option sets to 1
  uint32_t bit = 0;              // a flag option with a bit sets (or clears) it in that uint32_t
};

// Owner of the libconfig tree.
class QelConfigTree {
 public:
  QelConfigTree() { config_init(&tree_); }
  ~QelConfigTree() { config_destroy(&tree_); }
  QelConfigTree(const QelConfigTree&) = delete;
  QelConfigTree& operator=(const QelConfigTree&) = delete;
  config_t* get() { return &tree_; }
  const config_t* get() const { return &tree_; }
  void Reset() {
    config_destroy(&tree_);
    config_init(&tree_);
  }

 private:
  config_t tree_;
};

struct QelBatchControl {
  QelBatchControl();
  ~QelBatchControl();
  QelBatchControl(const QelBatchControl&) = delete;
  QelBatchControl& operator=(const QelBatchControl&) = delete;

  char valueStore[512];  // option values loaded with "*FI:", packed, each NUL-terminated
  char runSummary[256];  // summary line of the run (SetMessage or the first error)
  QelConfigTree configuration;
  uint32_t sessionCRC;    // zlib CRC-32 over every line written to the message stream
  uint32_t bytesWritten;  // bytes of the lines written to the message stream
  const char* description;
  const char* banner;
  const char* buildDate;
  const char* buildTime;
  const char* programName;
  char messagePrefix[8];
  time_t startTime;
  uint32_t recordsWritten;  // Print calls not suppressed by the quiet flag
  char levelLetters[5];
  int syslogPriorities[5];
  char colourDigits[5];
  uint32_t argumentCount;
  QelBatchArg* argumentTable;
  int argc;
  char** argv;
  uint32_t argumentErrors;
  uint32_t flags;  // QELBATCH_*
  int syslogFacility;
  std::vector<std::string> messageFilters;  // "filter" patterns of "options.filters"
  int configurationLoaded;
  QelBatchProgress progress;  // "Main-Task", every 60 seconds
  FILE* messageStream;        // standard error or the per-run file
  uint32_t displayFlags;      // bit 0: colour escapes on
  // The owning frame of the run (it registers itself): every end of the run, Exit, a failed
  // output or an interrupt, first closes what the frame closes.
  QelBatchFrame* frame;

  // Logs the banner, parses the options and reads the configuration file named by
  // *configFileValue (when given and not empty). Returns the read's result, else 1; a file that
  // cannot be read counts as an argument error. A web request to a program that reads no form
  // (QELBATCH_NOFORM) is refused first: an argument error, 0.
  int Start(const char** configFileValue);
  // Password of `user` from a password source; `buffer` holds 1024 bytes.
  // Returns buffer, or nullptr when no password could be had.
  [[nodiscard]] const char* GetPassword(const char* user, const char* source, const char* name,
                                        char* buffer);
  // GetPassword without the restriction of web requests: for a source that comes from the
  // administrator's environment, never from a request.
  [[nodiscard]] const char* ReadPassword(const char* user, const char* source, char* buffer);
  int Set(const char* buildDate, const char* buildTime, const char* banner, const char* programName,
          const char* prefix, const char* description);
  // Writes one message line; returns the bytes written, 0 when nothing was written.
  int Print(int level, int number, const char* format, ...) __attribute__((format(printf, 4, 5)));
  int VPrint(int level, int number, const char* format, va_list args)
      __attribute__((format(printf, 4, 0)));
  int SetMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A value that is masked from now on in every message line and report row of the run.
  void AddSecret(std::string_view value);
  // 1 when the flag option `letter` was given; valid after Start.
  int GetBoolArg(char letter) const;
  [[noreturn]] void Exit(int returnCode);
  // Exit for a thread other than the one running the program, which is stuck and may still
  // use what destructors and exit handlers would free: the frame's closers and the closing lines
  // as Exit, then the process ends at once.
  [[noreturn]] void Abandon(int returnCode);
  // Counts a failure that the run goes on after.
  void RecordFailure(QelBatchFailure kind);
  // The code the run ends with: returnCode, but 1 instead of 0 after a recorded failure. The
  // first call after failures logs them at level 0. Exit applies it; a program that ends
  // without Exit returns it.
  [[nodiscard]] int ExitCode(int returnCode);

  // Implementation state.
  uint32_t failures[QELBATCH_FAILURE_KINDS];  // RecordFailure counts by kind
  bool failuresLogged;
  bool messageLogFailed;  // a line did not reach the message stream
  int messageLogError;    // why (errno)
  // Exit's work up to the end of the process; the code to end it with.
  int Finish(int returnCode);
  bool ending;       // Exit has begun: a failure in a closer no longer ends the run again
  bool noticeGiven;  // the end-of-run notice was sent or left out (QelBatchNotice_AtEnd)
  uint32_t valueStoreUsed;
  std::list<std::string> cgiValues;  // option values taken from CGI parameters
  std::unique_ptr<FILE, int (*)(FILE*)> runFile{nullptr, &std::fclose};
  std::string runFileName;
  time_t clockSecond;  // second of clockText
  char clockText[16];
  std::vector<std::string> secrets;  // longest first
};

// Replaces every secret of ctl (any case) in text[0, length) by "********", keeping at most
// capacity - 1 characters and the terminator; returns the new length. ctl may be nullptr.
size_t QelBatch_MaskSecrets(const QelBatchControl* ctl, char* text, size_t length, size_t capacity);
std::string QelBatch_MaskSecrets(const QelBatchControl* ctl, std::string_view text);

// Receiver of the system-log copies: the C library's syslog unless replaced.
extern void (*QelBatch_SyslogWriter)(int priority, const char* text);

// The output check's way to the run's record (QelOutput), which a failed write reaches from
// anywhere: logs the failure of the write to name at level 0.
void QelBatch_LogWriteFailure(const char* name, int error);
// Ends the run with 1 after a logged failed write, setting exiting first so that the end's own
// flush of standard output is not reported again. False without a record or when the run is
// ending already.
bool QelBatch_EndOnWriteFailure(bool& exiting);
// The memory rule's way to the run's record (QelBatch_OnOutOfMemory): logs "Out of memory" at
// level 0 and ends the run with 1 through Exit. Returns only when there is no record.
void QelBatch_EndOnOutOfMemory();

// Reopens a closed standard input, output or error on /dev/null, so that no file or socket
// the program opens later can take the place of one of them. Runs before main and in Init.
void QelBatch_OpenStandardDescriptors();
// A program that reads no form does not run from a web request (REQUEST_URI set): its input
// would be the request body and its variables the web server's environment. True, after a
// level-0 message naming programName, when the run must end with 1 before it reads anything or
// connects. A record that was never Set writes the message with the suite's prefix.
[[nodiscard]] bool QelBatch_RefuseWebRequest(QelBatchControl* ctl, const char* programName);

// Resets the record, makes it the process's record (the interrupt handler's and the output
// check's) and installs the interrupt handler (SIGINT, SIGTERM, SIGHUP) and the rule for memory
// that cannot be had (QelBatch_OnOutOfMemory). Returns 1.
int QelBatch_Init(QelBatchControl* ctl);
// The one rule for memory that cannot be had (operator new, nothrow new included, never gives
// up): the process's run ends with 1 and a level-0 message through Exit, so the
// frame's closers and the closing lines still come. Without a run, new throws as usual.
void QelBatch_OnOutOfMemory();
// A point between two steps of the run (a message, a request, a record): after an interrupt
// the run ends here (the interrupt message, the frame's closers, standard output flushed, code 1;
// after SIGTERM or SIGHUP through Exit, with the closing lines), and a failed standard output
// ends it with 1. Inside a step that sent a change (QelBatchStep) the interrupt waits for the
// step's end.
void QelBatch_SafePoint();
// Called while the reply of a request is awaited, after each wake-up. After an interrupt the
// run ends here, unless a step holds a change: then its reply is awaited on (true) until the
// grace period has run out (false: give the reply up; the run ends at the step's end).
[[nodiscard]] bool QelBatch_AwaitReply();
// True from an interrupt until the run ends.
bool QelBatch_InterruptPending();
// True while the run ends on an interrupt.
bool QelBatch_Ending();
// Exit has begun the closing lines: an interrupt no longer cuts them short.
void QelBatch_Closing();

// A step of the run whose changes to the server are finished before an interrupt ends the run
// (a volume's hook, one update with its log line). A step made for a change (change = true)
// first acts on an interrupt that came before it; once it exists, an interrupt waits: the
// change's reply is read (up to the grace period) and its result logged and reported, and the
// run ends when the outermost step ends. Steps nest.
class QelBatchStep {
 public:
  explicit QelBatchStep(bool change = false);
  ~QelBatchStep();
  QelBatchStep(const QelBatchStep&) = delete;
  QelBatchStep& operator=(const QelBatchStep&) = delete;
};
[[nodiscard]] int QelBatch_ReadConfig(QelBatchControl* ctl, const char* fileName);
// Reads a libconfig file into tree, as config_read_file does, after refusing a regular file with
// a line longer than kQelConfigLineLimit (the parser's time grows with the square of a token's
// length, so one huge line would hold the run for hours). False with the error text and line
// as config_error_text and config_error_line give them.
constexpr size_t kQelConfigLineLimit = 65536;
[[nodiscard]] bool QelConfig_ReadFile(config_t* tree, const char* fileName, std::string& error,
                                      int& line);
// Syslog facility of a facility name (any case); local0 for none or an unknown name.
int QelBatch_SyslogFacility(const char* name);
// Prints text to standard output with every "~" as a newline, then a newline.
void QelBatch_PrintTildeText(const char* text);
// Whole seconds since the run's start.
[[nodiscard]] unsigned QelBatch_ElapsedSeconds(const QelBatchControl* ctl);
// True when a message text matches one of the configured message filters.
bool QelBatch_Filtered(const QelBatchControl* ctl, const char* text, size_t length);

// Argument table.
int QELBATCH_ParseArgs(QelBatchControl* ctl);
void QELBATCH_ProcessArg(QelBatchControl* ctl, QelBatchArg* entry, const char* value);
void QELBATCH_Validate_File(QelBatchControl* ctl, QelBatchArg* entry, const char* value);
void QELBATCH_Validate_Directory(QelBatchControl* ctl, QelBatchArg* entry, const char* value);
void QELBATCH_Validate_DateRange(QelBatchControl* ctl, QelBatchArg* entry, const char* value);
void QELBATCH_Validate_Server(QelBatchControl* ctl, QelBatchArg* entry, const char* value);
// Option callback of a number: a decimal number from low to high (QelParseDecimal) goes to
// store; anything else is an argument error.
QelBatchArgCallback QELBATCH_NumberArg(int64_t low, int64_t high,
                                       std::function<void(int64_t)> store);
// The same for a comma-separated list of such numbers; an empty value is an empty list.
QelBatchArgCallback QELBATCH_NumberListArg(int64_t low, int64_t high);
// Option check of a text that fills a request field: a value longer than limit characters is an
// argument error, since a cut text would name another volume or user than the one given.
QelBatchArgCallback QELBATCH_LengthArg(size_t limit);
bool QELBATCH_ParseArgsSort(const QelBatchArg& a, const QelBatchArg& b);
// Writes the three DocBook option fragments into the working directory.
void QELBATCH_WriteDocBook(QelBatchControl* ctl);
