// The owning frame of a program's run: it starts the run from the program's options, owns what
// the run opens, closes it once (the last opened first) and ends the run with its code.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "QelBatch.h"
#include "QelServerArgs.h"
#include "QelVersion.h"

// The logon string a server option stands for until a value is given: "batch@127.0.0.1:5000".
inline constexpr const char* kQelDefaultUser = "batch";
inline constexpr const char* kQelDefaultHost = "127.0.0.1";
inline constexpr const char* kQelDefaultPort = "5000";

// The start of a run from an argument table: Init, Set, the logon and date range records of
// the table set to their defaults, Start (the options parsed, the configuration file of the
// entry flagged QELBATCHARG_CONFIG read). table ends with an entry whose letter is 0. Returns
// Start's result. flags go to the record before Start (QELBATCH_NOFORM).
int QelBatch_StartTable(QelBatchControl* ctl, int argc, char** argv, QelBatchArg* table,
                        const char* programName, const char* description, const char* buildDate,
                        const char* buildTime, uint32_t flags = 0);

// The members behind those entries, which most options structs share: derive from it.
struct QelServerOptions {
  QelServerArgs server;
  const char* serverText = "";
  const char* configFile = "";
};

// The two entries most tables share. -S: the logon string, whose default the frame sets.
inline QelBatchArg QelServerEntry(const char** text, QelServerArgs* server) {
  return {'S', "Server", text, QELBATCHARG_SERVER, {}, server};
}
// -c: the configuration file the frame reads; flags add to QELBATCHARG_CONFIG.
inline QelBatchArg QelConfigEntry(const char** file, uint32_t flags = QELBATCHARG_FILE,
                                  const char* caption = "Configuration File") {
  return {'c', caption, file, flags | QELBATCHARG_CONFIG, {}, nullptr};
}

class QelBatchFrame {
 public:
  // How a run that cannot start (argument errors, no session, no traversal) ends: with the
  // closing lines (Exit), or without them (Quit) in a program whose every end goes without.
  enum StartFailure { kExitOnStartFailure, kQuitOnStartFailure };

  // Starts the run (QelBatch_StartTable) with the table of the program's options struct, which
  // gives it as `std::vector<QelBatchArg> Table()` with entries that point into the struct (the
  // frame adds the end entry). Argument errors end the run here (StartFailed). The build date and
  // time default to those of the calling program (default arguments expand where it calls).
  // Options read from the form of a web request, unless the struct declares
  // `static constexpr bool kReadsNoForm = true;` (a filter of standard input, which under a web
  // server would be the request body): such a program refuses web requests.
  template <class Options>
  QelBatchFrame(int argc, char** argv, Options& options, const char* programName,
                const char* description, StartFailure onStartFailure = kExitOnStartFailure,
                const char* buildDate = __DATE__, const char* buildTime = __TIME__)
      : table_(options.Table()), onStartFailure_(onStartFailure), readsForm_(ReadsForm<Options>()) {
    Start(argc, argv, programName, description, buildDate, buildTime);
  }
  // A program without options: no table, so no option is parsed or listed, and no web request
  // is served.
  QelBatchFrame(int argc, char** argv, const char* programName, const char* description,
                StartFailure onStartFailure = kExitOnStartFailure, const char* buildDate = __DATE__,
                const char* buildTime = __TIME__)
      : onStartFailure_(onStartFailure), readsForm_(false) {
    Start(argc, argv, programName, description, buildDate, buildTime);
  }
  ~QelBatchFrame();
  QelBatchFrame(const QelBatchFrame&) = delete;
  QelBatchFrame& operator=(const QelBatchFrame&) = delete;

  QelBatchControl batch;
  QelBatchControl* const ctl = &batch;

  // From now on the frame ends `record` (its Term, which is safe to call twice) when the run
  // ends, the last registered first. The record must live until then: a local of main, a member
  // of a record of main, or one the frame owns.
  template <class Record>
  Record& Close(Record& record) {
    AtEnd([&record] { record.Term(); });
    return record;
  }
  // The same for a closing step that is no record's Term (a database environment, a flush).
  void AtEnd(std::function<void()> closer) { closers_.push_back(std::move(closer)); }
  // Closes now what the frame closes, for a last step that must follow the closing (a footer
  // written after the session's statistics); the end then finds nothing left to close. Every end
  // of the run calls it first (Exit, a failed output, an interrupt): each closer runs once, and
  // one that ends the run itself leaves the rest to that end.
  void CloseAll();
  // A record the frame creates and keeps for the whole run (not yet closed: see Close).
  template <class Record>
  Record& Own() {
    auto owned = std::make_shared<Record>();
    owned_.push_back(owned);
    return *owned;
  }

  // Ends the run: what the frame closes is closed, then the closing lines and the code (Exit).
  [[noreturn]] void Exit(int code);
  // Closes what the frame closes and returns the run's code (ExitCode) for main to return: a run
  // that ends without the closing lines, but with the end-of-run notice when KRVOSLACKURL is set
  // (as Quit).
  [[nodiscard]] int End(int code);
  // Closes what the frame closes and ends the process with code as it is, without the closing
  // lines; only a 0 goes through ExitCode, so that a recorded failure still ends with 1.
  [[noreturn]] void Quit(int code);
  // The run could not start (argument errors, no session, no traversal): ends it with 1, through
  // Exit or Quit as the frame was made.
  [[noreturn]] void StartFailed();

 private:
  template <class Options>
  static constexpr bool ReadsForm() {
    if constexpr (requires { Options::kReadsNoForm; }) {
      return !Options::kReadsNoForm;
    } else {
      return true;
    }
  }
  void Start(int argc, char** argv, const char* programName, const char* description,
             const char* buildDate, const char* buildTime);
  void Notice(int code);

  std::vector<QelBatchArg> table_;
  StartFailure onStartFailure_;
  bool readsForm_;
  std::vector<std::function<void()>> closers_;
  std::vector<std::shared_ptr<void>> owned_;
};
