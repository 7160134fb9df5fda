/*
 * Opens, describes, loads and closes one file at a time, logging the steps when a batch record is
 * set. fopen picks the source by name and mode: standard input, an output file put in place only
 * at close, or a plain stdio stream. It keeps the stream, path, write flag and status that
 * PrintFSTAT, LoadToStorage and fclose rely on, so an open has to come first. A separate function
 * turns a socket's peer address into text.
 */
#include "QelFile.h"

#include <fcntl.h>
#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "QelBatch.h"
#include "QelCgiForm.h"
#include "QelDateRoutines.h"
#include "QelOutput.h"
#include "QelSafeText.h"
#include "QelUtilities.h"

// Discards first, so a stream still open in a reused record is closed and an uncommitted output is
// dropped. The record therefore has to be a constructed object, not raw memory.
void QELFILE_Init(QelFile& file, QelBatchControl* ctl) {
  file.Discard();
  file.batch = ctl;
  file.fileStatus = {};
  file.owner = 0;
  file.description[0] = '\0';
}

QelFile::~QelFile() {
  if (!output && stream != nullptr && stream != stdin) ::fclose(stream);
}

void QelFile::Discard() {
  if (output) {
    output.reset();
  } else if (stream != nullptr && stream != stdin) {
    ::fclose(stream);
  }
  stream = nullptr;
}

FILE* QelFile::fopen(const char* name, const char* mode, const char* kind) {
  // A stream still open is given up for the new one; an output's failure ends the run there.
  if (stream != nullptr) (void)fclose();
  if (name == nullptr) name = "";
  if (kind == nullptr) kind = "";
  if (batch) batch->Print(QEL_NOTICE, 1, "Opening %s file: %s", kind, QelLogSafe(name).c_str());
  FILE* opened = nullptr;
  if (strcasecmp(name, "stdin") == 0) {
    opened = stdin;
  } else if (mode != nullptr && mode[0] == 'w') {
    auto file = std::make_unique<QelOutputFile>();
    std::string error;
    // A web request never replaces a file: what it writes is created new under its own name.
    const unsigned flags = QelCgi_Active() ? QELOUTPUT_NEW | QELOUTPUT_EXACT : 0;
    if (file->Open(name, 0666, flags, error)) {
      opened = file->stream();
      output = std::move(file);
    }
  } else {
    opened = ::fopen(name, mode);
  }
  if (opened == nullptr) {
    if (batch) batch->Print(QEL_ERROR, 1, "Error opening file: %s", strerror(errno));
    return nullptr;
  }
  stream = opened;
  path = name;
  // Wider than the test for 'w' above: "a" and "r+" open a plain stdio stream, yet their writes
  // are checked at close too.
  writing = std::strpbrk(mode != nullptr ? mode : "", "wa+") != nullptr;
  snprintf(description, sizeof description, "%s", kind);
  // The status is kept also without a batch record, so that LoadToStorage knows the size.
  fileStatus = {};
  // Standard streams keep the zeroed status, so LoadToStorage sees size 0 and reads nothing from
  // standard input.
  if (stream != stdin && stream != stdout && stream != stderr) fstat(fileno(stream), &fileStatus);
  PrintFSTAT();
  return stream;
}

int QelFile::fclose() {
  if (stream == nullptr || stream == stdin) return 0;
  if (batch) batch->Print(QEL_NOTICE, 1, "Closing file: %s", description);
  FILE* closing = stream;
  // Cleared before the close can fail, so neither the destructor nor a later Discard closes the
  // same stream again.
  stream = nullptr;
  if (output) {
    std::unique_ptr<QelOutputFile> file = std::move(output);
    std::string error;
    if (file->Commit(error)) return 0;
    if (batch != nullptr) (void)QelOutput_Failed(path.c_str(), errno);  // EOF says it
    return EOF;
  }
  if (writing && batch != nullptr) return QelOutput_CloseFile(closing, path.c_str()) ? 0 : EOF;
  // The error flag has to be read before the close, which frees the stream. It reports an earlier
  // failed write even when the close itself succeeds.
  const bool failed = writing && std::ferror(closing);
  const int result = ::fclose(closing);
  return failed ? EOF : result;
}

void QelFile::PrintFSTAT() {
  if (batch == nullptr) return;
  batch->Print(QEL_NOTICE, 1, "File Information for: %s", description);
  if (stream == stdin) {
    batch->Print(QEL_NOTICE, 1, "\tFile is STDIN");
  } else if (stream == stdout) {
    batch->Print(QEL_NOTICE, 1, "\tFile is STDOUT");
  } else if (stream == stderr) {
    batch->Print(QEL_NOTICE, 1, "\tFile is STDERR");
  } else if (stream == nullptr || fstat(fileno(stream), &fileStatus) != 0) {
    batch->Print(QEL_INFO, 1, "Failed to obtain file information");
  } else {
    batch->Print(QEL_NOTICE, 1, "\tFile Size: %s",
                 QelInt2String(static_cast<uint64_t>(fileStatus.st_size)).c_str());
    batch->Print(QEL_NOTICE, 1, "\tFile Created: %s", QelTimeAsString(fileStatus.st_ctime).c_str());
    batch->Print(QEL_NOTICE, 1, "\tFile Last Accessed: %s",
                 QelTimeAsString(fileStatus.st_atime).c_str());
  }
}

size_t QelFile::LoadToStorage(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  memset(buffer, 0, size);
  if (stream == nullptr || fileStatus.st_size <= 0) return 0;
  const auto fileSize = static_cast<uint64_t>(fileStatus.st_size);
  // One byte stays zero as the terminator: with size 10, a 100-byte file gives at most 9 bytes and
  // a 4-byte file at most 4.
  const size_t wanted = fileSize < size - 1 ? static_cast<size_t>(fileSize) : size - 1;
  return fread(buffer, 1, wanted, stream);
}

std::string QELFILE_GetConnectionFromFile(int descriptor) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
    return std::string("getpeername(") + strerror(errno) + ")";
  }
  if (peer.ss_family != AF_INET && peer.ss_family != AF_INET6) return {};
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  const int result = getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, host, sizeof host,
                                 service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
  if (result != 0) return std::string("getnameinfo(") + gai_strerror(result) + ")";
  // An IPv6 address holds colons itself, so brackets set the port apart, as in [::1]:80.
  const char* format = peer.ss_family == AF_INET ? "%s:%s" : "[%s]:%s";
  char text[256];
  snprintf(text, sizeof text, format, host, service);
  return text;
}
