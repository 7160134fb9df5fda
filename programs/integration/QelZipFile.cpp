/*
 * Streams a file through gzip in fixed-size blocks, so memory use does not grow with the input.
 * Init clears the structure and installs the functions as its members; Compress asks the
 * GetTempFileName member for a name when the caller gives none. Name, sizes, counters and checksum
 * stay in the structure, where the progress callback can read them during the run.
 */
#include "QelZipFile.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr size_t kBlockSize = 10240;

struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};
struct GzClose {
  void operator()(gzFile_s* f) const { gzclose(f); }
};

}  // namespace

void QelZipFile_Init(QelZipFile* zip) {
  *zip = QelZipFile{};
  zip->Compress = QelZipFile_Compress;
  zip->Term = [](QelZipFile&) { return 1; };
  zip->GetTempFileName = QelZipFile_GetTempFileName;
}

const char* QelZipFile_GetTempFileName() {
  // A unique file made in the temporary directory, so the name cannot be taken by another.
  static char name[4097];
  const char* directory = std::getenv("TMPDIR");
  std::string pattern = std::string(directory && *directory ? directory : "/tmp") + "/QELXXXXXX";
  if (pattern.size() >= sizeof name) return nullptr;
  std::memcpy(name, pattern.c_str(), pattern.size() + 1);
  const int fd = mkstemp(name);
  if (fd < 0) return nullptr;
  // The empty file is left in place to hold the name until Compress opens it for writing.
  close(fd);
  return name;
}

int QelZipFile_Compress(QelZipFile& zip, const char* inputPath, const char* outputName) {
  std::unique_ptr<FILE, FileClose> input(std::fopen(inputPath, "rb"));
  if (!input) return 0;
  struct stat status {};
  if (fstat(fileno(input.get()), &status) == 0)
    zip.inputSize = static_cast<uint32_t>(status.st_size);
  const char* name = outputName ? outputName : zip.GetTempFileName();
  if (name == nullptr) return 0;
  snprintf(zip.outputName, sizeof zip.outputName, "%s", name);
  std::unique_ptr<gzFile_s, GzClose> output(gzopen(zip.outputName, "wb9"));
  if (!output) {
    zip.outputErrno = errno;
    return 0;
  }
  zip.crc32 = static_cast<uint32_t>(::crc32(0L, Z_NULL, 0));
  zip.bytesProcessed = 0;
  zip.outputSize = 0;
  std::unique_ptr<unsigned char[]> block(new unsigned char[kBlockSize]);
  for (;;) {
    ++zip.blockCount;
    const size_t n = std::fread(block.get(), 1, kBlockSize, input.get());
    // Runs before the block is added, so bytesProcessed covers only earlier blocks; the call after
    // the final empty read sees the whole total.
    if (zip.progress) zip.progress(zip);
    if (n == 0) break;
    zip.crc32 = static_cast<uint32_t>(::crc32(zip.crc32, block.get(), static_cast<uInt>(n)));
    if (gzwrite(output.get(), block.get(), static_cast<unsigned>(n)) != static_cast<int>(n))
      return 0;
    zip.bytesProcessed += static_cast<uint32_t>(n);
  }
  if (std::ferror(input.get())) return 0;
  // Closing writes out what zlib still buffers, so a write error may show only here. release()
  // keeps the deleter from closing again, and the output size is final only afterwards.
  if (gzclose(output.release()) != Z_OK) return 0;
  if (stat(zip.outputName, &status) == 0) zip.outputSize = static_cast<uint32_t>(status.st_size);
  return 1;
}
