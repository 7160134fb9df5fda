// Sends a file to, or fetches one from, the vault provider's SFTP server: the newest inventory
// file (or the one of a given date) to standard output, or standard input as an upload.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KRVO10SFTP_Transfer.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRange.h"
#include "QelDateRoutines.h"
#include "QelSFTP_Helper.h"

namespace {

// The provider's SFTP host of this installation.
constexpr const char* kProviderHost = "localhost";

struct Options {
  const char* host = kProviderHost;
  const char* user = "";
  const char* password = "";
  const char* date = "?";
  const char* file = "";
  const char* folder = "archive";
  const char* pattern = "inventory_*";
  int upload = 0;
  int skipEmpty = 0;
  int statsOnly = 0;

  std::vector<QelBatchArg> Table() {
    return {
        QelTextEntry('F', "FTP Address", host),
        QelTextEntry('u', "FTP User-ID", user, QELBATCHARG_REQUIRED),
        QelTextEntry('p', "FTP Password", password, QELBATCHARG_REQUIRED | QELBATCHARG_HIDDEN),
        QelTextEntry('D', "Date for download", date),
        QelSwitchEntry('U', "Upload file (rather than download)", upload),
        QelTextEntry('f', "Name of file when uploading", file),
        QelTextEntry('i', "Download/Upload Folder", folder),
        QelTextEntry('P', "Download file search pattern", pattern),
        QelSwitchEntry('N', "Skip upload if stdin empty", skipEmpty),
        QelSwitchEntry('O', "Only show the stats", statsOnly),
    };
  }
};

// Scrubs the password when it goes out of scope.
struct PasswordBuffer {
  char text[1024] = {};
  ~PasswordBuffer() { explicit_bzero(text, sizeof text); }
};

// True for an input without a byte; an input that cannot be read is not empty (the upload
// reports it before it touches the server).
bool StandardInputEmpty() {
  const int c = std::fgetc(stdin);
  if (c == EOF) return !std::ferror(stdin);
  std::ungetc(c, stdin);
  return false;
}

int Transfer(QelSFTPHelper* helper, const Options& options) {
  QelBatchControl* ctl = helper->batch;
  if (options.statsOnly) {
    // The listing is the run; its failure is logged, and the run code of O is 0 in any case.
    (void)FTPListDirectory(helper, options.folder, options.pattern, nullptr);
    return 0;
  }
  if (options.upload) {
    if (StandardInputEmpty()) {
      ctl->Print(QEL_NOTICE, 0, "Input file is empty");
      if (options.skipEmpty) {
        ctl->Print(QEL_INFO, 0, "Skipping upload due to empty file");
        return 0;
      }
    }
    return FTPUpload(helper, options.file, options.folder) ? 0 : 1;
  }
  std::string fileName;
  if (std::strcmp(options.date, "?") != 0) {
    QelPackedDate date = 0;
    if (!QelParseDate(options.date, &date)) {
      ctl->Print(QEL_ERROR, 0, "Failed to parse date");
      return 1;
    }
    fileName = QelTimeAsString(QelDate(date), "inventory_%Y%m%d.txt");
  }
  return FTPDownload(helper, fileName.c_str(), options.folder, options.pattern) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10SFTP",
                      "this program will send or receive files from an Iron Mountain Secure FTP "
                      "server");
  QelBatchControl* ctl = frame.ctl;

  QelSFTPHelper helper;
  if (!QELSFTP_Helper_Init(&helper, ctl)) frame.Exit(1);
  frame.Close(helper);
  // The password comes from a file or the terminal, never from the command line.
  if (options.password[0] == '-') {
    ctl->Print(QEL_ERROR, 0, "FTP Password must name a password file or be '+'");
    frame.Exit(1);
  }
  int runCode = 1;
  {
    PasswordBuffer password;
    if (ctl->GetPassword(options.user, options.password, "sftp", password.text) != nullptr &&
        helper.Connect(options.host, options.user, password.text)) {
      explicit_bzero(password.text, sizeof password.text);
      runCode = Transfer(&helper, options);
    }
  }
  frame.Exit(runCode);
}
