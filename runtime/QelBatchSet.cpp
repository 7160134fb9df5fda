/*
 * Gives the control record its identity and, when the environment asks for it, sends the message
 * log to a file of its own. Set fixes the prefix first and opens the run file next, so that later
 * messages already go there with that prefix.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "QelBatch.h"
#include "QelFile.h"
#include "QelFormat.h"
#include "QelOwnFile.h"

namespace {

// Each failure is logged and leaves the message stream as it was, so the run goes on without its
// own file.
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
  // The stamp has 14 digits, down to the second, so two runs of a program started within the same
  // second arrive at the same name.
  strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  std::string name = QelFormat("%s/%s-%s", directory, programName ? programName : "", stamp);
  if (name.size() > 4097) name.resize(4097);
  // Created new, never a file, link or FIFO planted under the coming name: a taken name gets
  // a fresh one.
  FILE* file = QelCreateNewStream(name, 0640, true);
  if (file == nullptr) {
    ctl->Print(QEL_ERROR, 0, "Variable KRVOSTDERRDIR set. Unable to open '%s' for stderr (%s)",
               name.c_str(), std::strerror(errno));
    return;
  }
  // Line buffering passes each finished line on at once, so little is lost if the process dies.
  setvbuf(file, nullptr, _IOLBF, 0);
  // runFile owns the stream and messageStream only borrows it; the flag tells Finish to switch
  // back to standard error and close the file.
  ctl->runFile.reset(file);
  ctl->runFileName = name;
  ctl->messageStream = file;
  ctl->flags |= QELBATCH_RUNFILE;
  // Written to stderr directly, because Print now goes to the file and the terminal would not
  // learn where the log is.
  std::fprintf(stderr, "Variable KRVOSTDERRDIR set. Writing to '%s'\n", name.c_str());
}

}  // namespace

int QelBatchControl::Set(const char* buildDateText, const char* buildTimeText,
                         const char* bannerText, const char* name, const char* prefix,
                         const char* descriptionText) {
  // The prefix comes first: the lines logged before the banner are log lines like the rest.
  if (prefix != nullptr) {
    std::memset(messagePrefix, 0, sizeof messagePrefix);
    // At most five characters are kept: "ABCDEFG" becomes "ABCDE".
    std::strncpy(messagePrefix, prefix, 5);
  }
  // Takes the name from the parameter, as programName is not set until further down.
  if (const char* directory = std::getenv("KRVOSTDERRDIR")) OpenRunFile(this, directory, name);
  if (std::getenv("KRVOINETD") != nullptr) {
    // inetd hands the connection to the program as descriptor 0.
    Print(QEL_INFO, 0, "Running under inetd. Connection from %s",
          QELFILE_GetConnectionFromFile(0).c_str());
  }
  // The record keeps these pointers and the end-of-run notice still reads them, so the texts must
  // live as long as the run.
  buildDate = buildDateText;
  buildTime = buildTimeText;
  banner = bannerText;
  programName = name;
  description = descriptionText;
  // Comes last because it is given the record, whose descriptive fields are filled by now.
  if (std::getenv("DOCBOOK") != nullptr) QELBATCH_WriteDocBook(this);
  return 1;
}
