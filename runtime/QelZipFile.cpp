/*
 * Streams a whole file through zlib in fixed blocks, into a gzip file or out of one. Both
 * directions use the object's counters, savedErrno and progress callback, so one object serves one
 * transfer at a time. Compress asks GetTempFileName for a name when the caller gives none, which
 * is why QelZipFile_Init sets that member.
 */
#include "QelZipFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "QelOwnFile.h"

namespace {

constexpr size_t kBlockSize = 10240;

// Closes the stream on every return path but drops the result of fclose, so DeCompress closes its
// output itself to see a late write error.
struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

// Gives 0 for a file that cannot be examined as well as for an empty one.
uint64_t FileSize(const char* path) {
  struct stat status {};
  return stat(path, &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

void CallProgress(QelZipFile& zip) {
  if (zip.progress) zip.progress(&zip);
}

}  // namespace

// The assignment also clears the callbacks, so progress and batch have to be set after this call.
void QelZipFile_Init(QelZipFile& zip) {
  zip = QelZipFile{};
  zip.GetTempFileName = QelZipFile_GetTempFileName;
}

const char* QelZipFile_GetTempFileName() {
  static char name[4097];
  QelOwnFile file;
  if (!file.CreateTemporary(QelTemporaryDirectory(), "QEL", 0600)) return nullptr;
  if (file.name().size() >= sizeof name) return nullptr;
  std::memcpy(name, file.name().c_str(), file.name().size() + 1);
  file.Keep();
  return name;
}

int QelZipFile::Compress(const char* inputPath, const char* outputName) {
  inputFailed = false;
  savedErrno = 0;
  FilePtr input(std::fopen(inputPath, "rb"));
  if (!input) {
    savedErrno = errno;
    inputFailed = true;
    return 0;
  }
  // Taken from the open descriptor, so the size belongs to the file being read even if the path is
  // replaced meanwhile.
  struct stat status {};
  inputSize = fstat(fileno(input.get()), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
  if (outputName == nullptr) outputName = GetTempFileName ? GetTempFileName() : nullptr;
  // A name of 256 characters or more is refused, because a cut name would mean another file.
  if (outputName == nullptr || std::strlen(outputName) >= sizeof outputFileName) return 0;
  std::snprintf(outputFileName, sizeof outputFileName, "%s", outputName);
  gzFile output = gzopen(outputFileName, "wb9");
  if (output == nullptr) {
    savedErrno = errno;
    return 0;
  }
  // The "::" reaches zlib's function, which the member of the same name hides.
  crc32 = static_cast<uint32_t>(::crc32(0L, Z_NULL, 0));
  bytesProcessed = 0;
  outputSize = 0;
  bool ok = true;
  char block[kBlockSize];
  for (;;) {
    // Counts the read that finds the end too: 25,000 bytes are read as 10,240, 10,240, 4,520 and
    // 0, adding 4.
    ++blockCount;
    const size_t n = std::fread(block, 1, sizeof block, input.get());
    if (n == 0 && std::ferror(input.get())) {
      savedErrno = errno;
      inputFailed = true;
      ok = false;
      break;
    }
    CallProgress(*this);
    if (n == 0) break;
    crc32 = static_cast<uint32_t>(
        ::crc32(crc32, reinterpret_cast<const Bytef*>(block), static_cast<uInt>(n)));
    if (gzwrite(output, block, static_cast<unsigned>(n)) != static_cast<int>(n)) {
      savedErrno = errno;
      ok = false;
      break;
    }
    bytesProcessed += n;
  }
  // Closing writes what zlib still holds, so it can fail by itself. It stands before "&& ok" so
  // that it runs after an earlier error too, whose errno is then kept.
  if (gzclose(output) != Z_OK && ok) {
    savedErrno = errno;
    ok = false;
  }
  outputSize = FileSize(outputFileName);
  return ok ? 1 : 0;
}

int QelZipFile::DeCompress(const char* gzipPath, const char* outputPath) {
  struct stat status {};
  if (stat(gzipPath, &status) != 0 || stat(outputPath, &status) == 0) return 0;
  inputSize = FileSize(gzipPath);
  gzFile input = gzopen(gzipPath, "rb");
  if (input == nullptr) return 0;
  // The output must not exist: create it new, so it cannot be a file put there since.
  std::string name = outputPath;
  const int fd = QelCreateNew(name, 0666, false);
  FilePtr output(fd >= 0 ? fdopen(fd, "wb") : nullptr);
  if (!output) {
    savedErrno = errno;
    // A failed fdopen has not taken over the descriptor. errno is saved first because close may
    // change it.
    if (fd >= 0) close(fd);
    gzclose(input);
    return 0;
  }
  bool ok = true;
  char block[kBlockSize];
  for (;;) {
    ++blockCount;
    const int n = gzread(input, block, sizeof block);
    CallProgress(*this);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (std::fwrite(block, 1, static_cast<size_t>(n), output.get()) != static_cast<size_t>(n)) {
      ok = false;
      break;
    }
    bytesProcessed += static_cast<uint64_t>(n);
  }
  // A gzip file that ends inside its stream is reported by the close.
  if (gzclose(input) != Z_OK) ok = false;
  // release() keeps the deleter from closing the stream twice.
  if (std::fclose(output.release()) != 0) ok = false;
  return ok ? 1 : 0;
}
