// Whole-file gzip compression (level 9) and expansion in 10,240-byte blocks.
#pragma once

#include <cstdint>
#include <functional>

struct QelBatchControl;

struct QelZipFile {
  char outputFileName[256] = {};
  uint64_t bytesProcessed = 0;  // uncompressed bytes read (Compress) or written (DeCompress)
  uint64_t inputSize = 0;       // of the input file
  uint64_t outputSize = 0;      // of the gzip file written by Compress
  uint32_t blockCount = 0;
  uint32_t crc32 = 0;  // of the uncompressed bytes
  QelBatchControl* batch = nullptr;
  int savedErrno = 0;        // of the failed open, read or write
  bool inputFailed = false;  // Compress: the input could not be opened or read
  // Called for every block read, and once more at the end; may be empty.
  std::function<int(QelZipFile*)> progress;
  // A new temporary file name, or nullptr. The name stays valid until the next call.
  std::function<const char*()> GetTempFileName;

  // Compresses inputPath into outputName (or a new temporary file when none); 1 or 0. A read
  // or write error also gives 0, so a cut gzip file is never reported as complete.
  [[nodiscard]] int Compress(const char* inputPath, const char* outputName);
  // Expands gzipPath into outputPath, which must not exist yet; 1 or 0.
  [[nodiscard]] int DeCompress(const char* gzipPath, const char* outputPath);
  int Term() { return 1; }
};

void QelZipFile_Init(QelZipFile& zip);
// A new empty file (mode 0600) "QEL" + six characters in the temporary directory (TMPDIR, else
// /tmp), created so that no other process can take the name; its name or nullptr.
const char* QelZipFile_GetTempFileName();
