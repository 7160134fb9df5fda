// Sends a file to, or fetches one from, the vault provider's SFTP server: the newest inventory
// file (or the one of a given date) to standard output, or standard input as an upload.
#include <cstdio>
#include <cstring>
#include <string>

#include "KRVO10SFTP_Transfer.h"
#include "QelBatch.h"
#include "QelDateRange.h"
#include "QelDateRoutines.h"
#include "QelSFTP_Helper.h"
#include "QelVersion.h"

namespace {

QelBatchControl oQelBatchControl;

// The provider's SFTP host of this installation.
constexpr const char* kProviderHost = "localhost";

const char* hostValue = kProviderHost;
const char* userValue = "";
const char* passwordValue = "";
const char* dateValue = "?";
const char* fileValue = "";
const char* folderValue = "archive";
const char* patternValue = "inventory_*";
int uploadFlag = 0;
int skipEmptyFlag = 0;
int statsOnlyFlag = 0;

QelBatchArg argumentTable[] = {
    {'F', "FTP Address", &hostValue, 0, {}, nullptr},
    {'u', "FTP User-ID", &userValue, QELBATCHARG_REQUIRED, {}, nullptr},
    {'p', "FTP Password", &passwordValue, QELBATCHARG_REQUIRED | QELBATCHARG_HIDDEN, {}, nullptr},
    {'D', "Date for download", &dateValue, 0, {}, nullptr},
    {'U', "Upload file (rather than download)", nullptr, 0, {}, &uploadFlag},
    {'f', "Name of file when uploading", &fileValue, 0, {}, nullptr},
    {'i', "Download/Upload Folder", &folderValue, 0, {}, nullptr},
    {'P', "Download file search pattern", &patternValue, 0, {}, nullptr},
    {'N', "Skip upload if stdin empty", nullptr, 0, {}, &skipEmptyFlag},
    {'O', "Only show the stats", nullptr, 0, {}, &statsOnlyFlag},
    {0, nullptr, nullptr, 0, {}, nullptr},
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

int Transfer(QelSFTPHelper* helper) {
  QelBatchControl* ctl = helper->batch;
  if (statsOnlyFlag) {
    FTPListDirectory(helper, folderValue, patternValue, nullptr);
    return 0;
  }
  if (uploadFlag) {
    if (StandardInputEmpty()) {
      ctl->Print(QEL_NOTICE, 0, "Input file is empty");
      if (skipEmptyFlag) {
        ctl->Print(QEL_INFO, 0, "Skipping upload due to empty file");
        return 0;
      }
    }
    return FTPUpload(helper, fileValue, folderValue) ? 0 : 1;
  }
  std::string fileName;
  if (std::strcmp(dateValue, "?") != 0) {
    QelPackedDate date = 0;
    if (!QelParseDate(dateValue, &date)) {
      ctl->Print(QEL_ERROR, 0, "Failed to parse date");
      return 1;
    }
    fileName = QelTimeAsString(QelDate(date), "inventory_%Y%m%d.txt");
  }
  return FTPDownload(helper, fileName.c_str(), folderValue, patternValue) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QelBatchControl* ctl = &oQelBatchControl;
  QelBatch_Begin(ctl, argc, argv, argumentTable, "KRVO10SFTP",
                 "this program will send or receive files from an Iron Mountain Secure FTP "
                 "server");
  if (ctl->argumentErrors != 0) ctl->Exit(1);

  QelSFTPHelper helper;
  if (!QELSFTP_Helper_Init(&helper, ctl)) ctl->Exit(1);
  // The password comes from a file or the terminal, never from the command line.
  if (passwordValue[0] == '-') {
    ctl->Print(QEL_ERROR, 0, "FTP Password must name a password file or be '+'");
    ctl->Exit(1);
  }
  int runCode = 1;
  {
    PasswordBuffer password;
    if (ctl->GetPassword(userValue, passwordValue, "sftp", password.text) != nullptr &&
        helper.Connect(hostValue, userValue, password.text)) {
      explicit_bzero(password.text, sizeof password.text);
      runCode = Transfer(&helper);
    }
  }
  helper.Term();
  ctl->Exit(runCode);
}
