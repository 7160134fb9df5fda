/*
 * Creates and fills the output files of reports with POSIX and stdio calls. One function claims a
 * free name by creating an empty file there, the other replaces a file's contents in one go, and
 * both explain a failure in the error text.
 */
#include "QelReportFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "QelFormat.h"

namespace {
constexpr unsigned kMaxSuffix = 9999;
}

std::string QelReport_ReserveFile(const std::string& path, std::string& error) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "out.d/report" has no extension, so its
  // first alternative is "out.d/report-1".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    dot = path.size();
  }
  const std::string stem = path.substr(0, dot);
  const std::string extension = path.substr(dot);
  for (unsigned n = 0; n <= kMaxSuffix; ++n) {
    std::string name = n == 0 ? path : QelFormat("%s-%u%s", stem.c_str(), n, extension.c_str());
    // O_EXCL makes test and creation one step, so two processes cannot both get the same name.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      return name;
    }
    if (errno != EEXIST) {
      error = QelFormat("cannot create %s: %s", name.c_str(), std::strerror(errno));
      return {};
    }
  }
  error =
      QelFormat("cannot create %s: every name up to suffix %u is taken", path.c_str(), kMaxSuffix);
  return {};
}

bool QelReport_WriteWholeFile(const char* path, const void* data, size_t size, std::string& error) {
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    error = QelFormat("cannot open %s: %s", path, std::strerror(errno));
    return false;
  }
  bool written = std::fwrite(data, 1, size, file) == size;
  int savedErrno = errno;
  // fclose flushes what stdio still buffers, so a full disk may show up here first.
  if (std::fclose(file) != 0 && written) {
    written = false;
    savedErrno = errno;
  }
  if (!written) {
    error = QelFormat("cannot write %s: %s", path, std::strerror(savedErrno));
    unlink(path);
    return false;
  }
  return true;
}
