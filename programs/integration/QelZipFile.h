// Whole-file gzip compression (level 9) with the CRC-32 of the uncompressed bytes.
#pragma once

#include <cstdint>
#include <functional>

struct QelBatchControl;

struct QelZipFile {
  char outputName[256] = {};
  uint32_t bytesProcessed = 0;
  uint32_t inputSize = 0;
  uint32_t outputSize = 0;
  uint32_t blockCount = 0;
  uint32_t crc32 = 0;  // of the uncompressed bytes
  QelBatchControl* batch = nullptr;
  int outputErrno = 0;
  std::function<int(QelZipFile& zip, const char* inputPath, const char* outputName)> Compress;
  std::function<int(QelZipFile& zip)> Term;
  std::function<int(QelZipFile& zip)> progress;  // called for every block read; may be empty
  std::function<const char*()> GetTempFileName;
};

void QelZipFile_Init(QelZipFile* zip);
// Compresses inputPath into outputName (none: a new temporary name); 1 or 0.
int QelZipFile_Compress(QelZipFile& zip, const char* inputPath, const char* outputName);
// A new name in the system's temporary directory with the prefix "QEL" (a process-wide buffer),
// or nullptr.
const char* QelZipFile_GetTempFileName();
