// One input or output file opened with logging.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "QelOutputFile.h"

struct QelBatchControl;

struct QelFile {
  FILE* stream = nullptr;
  QelBatchControl* batch = nullptr;       // none = silent
  struct stat fileStatus {};              // of the open file
  uint32_t owner = 0;                     // the caller's own word
  char description[128] = {};             // the file's kind, for example "Import File"
  std::string path;                       // as opened; names the file in a write failure
  bool writing = false;                   // opened for output: closing checks every write
  std::unique_ptr<QelOutputFile> output;  // mode "w": the file put in place by fclose

  QelFile() = default;
  ~QelFile();  // closes an open stream without logging; an output not closed is dropped
  QelFile(const QelFile&) = delete;
  QelFile& operator=(const QelFile&) = delete;

  // Logs the file's kind, size and times (with a batch record only).
  void PrintFSTAT();
  // Zeroes buffer and reads at most size - 1 bytes (no more than the file's size at open);
  // returns the number of bytes read.
  size_t LoadToStorage(char* buffer, size_t size);
  // Opens name ("stdin" in any case is standard input); returns the stream or nullptr. Mode
  // "w" writes the file as QelOutputFile does: the name keeps what it held until fclose.
  [[nodiscard]] FILE* fopen(const char* name, const char* mode, const char* description);
  // Closes the stream; nothing for no stream or standard input. For an output file a failed
  // write or close is logged (QelOutput_Failed) and the result is EOF: the caller says what it
  // could not write and ends the run, which ends with 1 in any case. A file of mode "w" is put
  // in place here.
  [[nodiscard]] int fclose();
  // Closes the stream without logging; a file of mode "w" is not put in place, so the name keeps
  // what it held.
  void Discard();
};

void QELFILE_Init(QelFile& file, QelBatchControl* ctl);
// The peer of a connected socket: "host:service" (IPv4), "[host]:service" (IPv6), "" for other
// families, or "getpeername(...)"/"getnameinfo(...)" with the error text.
std::string QELFILE_GetConnectionFromFile(int descriptor);
