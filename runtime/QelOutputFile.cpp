#include "QelOutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "QelBatch.h"
#include "QelFormat.h"

namespace {

constexpr size_t kTemporaryStem = 200;  // of the path's last part, in the temporary name

// The reason of a failure; errno is left as the failure's.
std::string Failure(const char* what, const std::string& path, int error) {
  std::string text = QelFormat("cannot %s %s: %s", what, path.c_str(), std::strerror(error));
  errno = error;
  return text;
}

FILE* StreamOf(int fd) {
  FILE* stream = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (stream == nullptr && fd >= 0) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return stream;
}

bool UnderDescriptors(const std::string& folder) {
  for (const char* root : {"/dev", "/proc"}) {
    const size_t n = std::strlen(root);
    if (folder.compare(0, n, root) == 0 && (folder.size() == n || folder[n] == '/')) return true;
  }
  return false;
}

// path with its folder resolved, "" when the folder cannot be resolved or lies under /dev or
// /proc, where a name stands for a descriptor of the run (/dev/stdout, /dev/fd/1).
std::string InRealFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (base.empty() || base == "." || base == "..") return "";
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::unique_ptr<char, decltype(&std::free)> real(realpath(folder.c_str(), nullptr), &std::free);
  if (!real || UnderDescriptors(real.get())) return "";
  const std::string resolved = real.get();
  return resolved == "/" ? "/" + base : resolved + "/" + base;
}

// The file that the symbolic link at path leads to (it may not exist yet), "" when the chain
// cannot be followed or passes through /dev or /proc.
std::string LinkedFile(const std::string& link) {
  std::string path = InRealFolder(link);
  for (int hop = 0; hop < 40 && !path.empty(); ++hop) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? path : "";
    if (!S_ISLNK(info.st_mode)) return path;
    std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return "";
    std::string next(target.data(), static_cast<size_t>(n));
    if (next[0] != '/') next = path.substr(0, path.rfind('/') + 1) + next;
    path = InRealFolder(next);
  }
  return "";
}

}  // namespace

bool QelOutputFile::Open(const std::string& path, mode_t mode, unsigned flags, std::string& error) {
  Abandon();
  path_ = path;
  if (path.empty()) {
    error = "no file name";
    return false;
  }
  if (flags & QELOUTPUT_NEW) {
    if (!own_.CreateNew(path, mode, !(flags & QELOUTPUT_EXACT))) {
      error = Failure("create", path, errno);
      return false;
    }
    path_ = own_.name();
    place_ = path_;
    if (flags & QELOUTPUT_BY_NAME) (void)own_.Close();  // empty: the library writes by name
    open_ = true;
    return true;
  }
  struct stat info;
  bool exists = lstat(path.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) {
    error = Failure("write", path, errno);
    return false;
  }
  // A link to a file (a "current report" link) is followed: the file it leads to is replaced
  // whole like any other, and the link stays as it is.
  place_ = path;
  if (exists && S_ISLNK(info.st_mode) && !(flags & QELOUTPUT_OWN_NAME)) {
    const std::string file = LinkedFile(path);
    struct stat linked;
    const bool found = !file.empty() && lstat(file.c_str(), &linked) == 0;
    if (found && S_ISREG(linked.st_mode)) {
      place_ = file;
      info = linked;
    } else if (!file.empty() && !found && errno == ENOENT) {
      place_ = file;  // the link's file is made
      exists = false;
    }
  }
  if (exists && S_ISDIR(info.st_mode)) {
    error = Failure("write", path, EISDIR);
    return false;
  }
  const bool regular = exists && S_ISREG(info.st_mode);
  if (exists && !regular && !(flags & QELOUTPUT_OWN_NAME)) {
    // Written through: a device, a FIFO, or a link whose file may be another's descriptor.
    if (!(flags & QELOUTPUT_BY_NAME)) {
      direct_ = StreamOf(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
      if (direct_ == nullptr) {
        error = Failure("write", path, errno);
        return false;
      }
    }
    open_ = true;
    return true;
  }
  // A file this run may not write is not replaced behind its back. A name of the suite's own
  // keeps nothing of what was planted there.
  const bool replacing = regular && !(flags & QELOUTPUT_OWN_NAME);
  int inPlace = -1;
  if (replacing) {
    inPlace = open(place_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (inPlace < 0) {
      error = Failure("write", path, errno);
      return false;
    }
  }
  const size_t slash = place_.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : place_.substr(0, slash + 1);
  const std::string base = place_.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::string prefix = "." + base.substr(0, kTemporaryStem) + "-";
  // In a sticky folder (/tmp) another user's file cannot be renamed over: it is written in
  // place, as before.
  struct stat folder;
  const bool sticky = replacing && info.st_uid != geteuid() &&
                      stat(directory.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) &&
                      folder.st_uid != geteuid();
  if (sticky || !own_.CreateTemporary(directory, prefix, replacing ? 0600 : mode)) {
    const int cause = sticky ? EPERM : errno;
    if (inPlace >= 0 && (cause == EACCES || cause == EPERM)) {
      // The folder takes no new file, the file itself may be written: in place, as before.
      if (flags & QELOUTPUT_BY_NAME) {
        close(inPlace);
      } else if (ftruncate(inPlace, 0) != 0) {
        error = Failure("write", path, errno);
        close(inPlace);
        return false;
      } else if ((direct_ = StreamOf(inPlace)) == nullptr) {  // closes it
        error = Failure("write", path, errno);
        return false;
      }
      open_ = true;
      return true;
    }
    if (inPlace >= 0) close(inPlace);
    error = Failure("write", path, cause);
    errno = cause;
    return false;
  }
  if (inPlace >= 0) close(inPlace);
  if (replacing) {
    // The new file takes the place of the old one with its owner (when this run may) and mode.
    const int fd = fileno(own_.stream());
    if (fchown(fd, info.st_uid, info.st_gid) != 0) {
      // Kept with this run's owner; set-id bits are not carried over to another owner.
      info.st_mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    }
    fchmod(fd, info.st_mode & 07777);
  }
  if (flags & QELOUTPUT_BY_NAME) (void)own_.Close();  // empty: the library writes by name
  open_ = true;
  return true;
}

bool QelOutputFile::Commit(std::string& error) {
  if (!open_) {
    error = Failure("write", path_, EBADF);
    return false;
  }
  if (QelBatch_Ending()) {  // an interrupted run's output is not whole: the path keeps its file
    Abandon();
    error = Failure("write", path_, EINTR);
    errno = EINTR;
    return false;
  }
  open_ = false;
  if (direct_ != nullptr) {
    FILE* closing = direct_;
    direct_ = nullptr;
    if (!QelCloseStream(closing)) {
      error = Failure("write", path_, errno);
      return false;
    }
    return true;
  }
  if (!own_.created()) return true;  // written through by name
  if (!own_.Close() ||
      (own_.name() != place_ && std::rename(own_.name().c_str(), place_.c_str()) != 0)) {
    error = Failure("write", path_, errno);
    own_.Remove();  // keeps errno
    return false;
  }
  own_.Keep();
  return true;
}

void QelOutputFile::Abandon() {
  open_ = false;
  if (direct_ != nullptr) std::fclose(direct_);
  direct_ = nullptr;
  own_.Remove();
}

bool QelOutputFile_WriteWhole(std::string& path, const void* data, size_t size, mode_t mode,
                              unsigned flags, std::string& error) {
  QelOutputFile file;
  if (!file.Open(path, mode, flags & ~QELOUTPUT_BY_NAME, error)) return false;
  path = file.path();
  if (size != 0 && std::fwrite(data, 1, size, file.stream()) != size) {
    error = Failure("write", path, errno);
    return false;
  }
  return file.Commit(error);
}
