/*
 * Creates files only under names that are not taken and deletes them again unless they are
 * explicitly kept. A new descriptor is wrapped in a stream and its file listed, by name, device
 * and inode, in a fixed table shared by the whole process. Closing ends the writing but leaves the
 * file listed; Keep takes it off the list, while Remove deletes it. What is still listed when the
 * process exits is deleted by QelOwnFile_RemoveAll, so a finished file must be kept before then.
 */
#include "QelOwnFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "QelFormat.h"

namespace {

// The files not kept yet, in fixed storage so that a signal handler can walk the table.
constexpr int kSlots = 64;
// Includes the terminator: the longest name that can be listed has 4096 characters.
constexpr size_t kNameSize = 4097;
struct Slot {
  volatile sig_atomic_t used;
  pid_t process;  // a child made by fork, ending through exit(), leaves its parent's files
  dev_t device;
  ino_t inode;
  char name[kNameSize];
};
Slot slots[kSlots];
bool exitHandlerSet = false;

// Removes the slot's file while its name still holds the regular file this run made.
void RemoveSlot(Slot& slot) {
  struct stat info;
  // lstat looks at a link itself, not its target. Device and inode together identify the file, so
  // another file that has since taken the name is left alone.
  if (slot.process == getpid() && lstat(slot.name, &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_dev == slot.device && info.st_ino == slot.inode) {
    unlink(slot.name);
  }
  slot.used = 0;
}

// Returns the slot's index, or -1 when the name is too long or all slots are in use. The first
// name that fits also installs the removal at exit.
int Register(const struct stat& info, const std::string& name) {
  if (name.size() >= kNameSize) return -1;
  if (!exitHandlerSet) {
    exitHandlerSet = true;
    std::atexit(QelOwnFile_RemoveAll);
  }
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = slots[i];
    if (slot.used) continue;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.process = getpid();
    slot.device = info.st_dev;
    slot.inode = info.st_ino;
    slot.used = 1;  // last: a handler sees the slot only when it is whole
    return i;
  }
  return -1;
}

// O_EXCL makes the existence check and the creation one step and refuses a symbolic link too, even
// a dangling one, with EEXIST.
int OpenNew(const std::string& name, mode_t mode) {
  return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

std::string RandomLetters() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  // GRND_NONBLOCK may fail rather than wait for the system's random source; time, process and a
  // counter then stand in. Uniqueness does not rest on the letters: OpenNew refuses a taken name
  // and CreateTemporary draws again.
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned counter = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long seed = static_cast<unsigned long>(now.tv_nsec) ^
                         (static_cast<unsigned long>(getpid()) << 16) ^ ++counter * 2654435761u;
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(seed);
      seed = seed * 6364136223846793005ul + 1442695040888963407ul;
      byte ^= static_cast<unsigned char>(seed >> 33);
    }
  }
  std::string letters;
  // The remainder by 62 picks the letter, leaving out the terminator: byte 200 gives index 14,
  // "O".
  for (unsigned char byte : bytes) letters += kLetters[byte % (sizeof kLetters - 1)];
  return letters;
}

}  // namespace

// Returns the descriptor, or -1 with errno set. name changes only when a numbered name was
// created, so callers must use it afterwards instead of the one they asked for.
int QelCreateNew(std::string& name, mode_t mode, bool fresh) {
  int fd = OpenNew(name, mode);
  if (fd >= 0 || errno != EEXIST || !fresh) return fd;
  const size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  // The number goes before the extension of the last path part: "out/log.txt" becomes
  // "out/log-1.txt", "a.d/log" becomes "a.d/log-1" and ".cfg" becomes ".cfg-1".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1)) {
    dot = name.size();  // no extension (a leading dot starts a hidden name)
  }
  const std::string stem = name.substr(0, dot);
  const std::string extension = name.substr(dot);
  for (unsigned n = 1; n <= kQelFreshNames; ++n) {
    std::string candidate = QelFormat("%s-%u%s", stem.c_str(), n, extension.c_str());
    fd = OpenNew(candidate, mode);
    if (fd >= 0) {
      name = candidate;
      return fd;
    }
    // Another name would not cure any other error, such as a folder that refuses new files.
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

namespace {

// A stream on fd, a file just created as name; when none can be made the file goes (errno kept).
FILE* StreamOrRemove(int fd, const std::string& name) {
  FILE* file = fdopen(fd, "w");
  if (file == nullptr) {
    const int error = errno;
    unlink(name.c_str());
    close(fd);
    errno = error;
  }
  return file;
}

}  // namespace

FILE* QelCreateNewStream(std::string& name, mode_t mode, bool fresh) {
  const int fd = QelCreateNew(name, mode, fresh);
  if (fd < 0) return nullptr;
  return StreamOrRemove(fd, name);
}

// The stream is closed whatever the result and must not be used again. An earlier write error has
// lost its reason and is reported as EIO, unless the flush fails again and supplies one.
bool QelCloseStream(FILE* stream) {
  bool sound = !std::ferror(stream);
  int error = sound ? 0 : EIO;
  errno = 0;
  if (std::fflush(stream) != 0) {
    sound = false;
    error = errno != 0 ? errno : EIO;
  }
  if (std::fclose(stream) != 0 && sound) {
    sound = false;
    error = errno;
  }
  if (!sound) errno = error;
  return sound;
}

std::string QelTemporaryDirectory() {
  const char* directory = std::getenv("TMPDIR");
  return directory != nullptr && *directory != '\0' ? directory : "/tmp";
}

// Takes over fd: on failure the descriptor is closed and the file removed. A negative fd passes
// through with the errno of the failed creation.
bool QelOwnFile::Adopt(int fd, const std::string& name) {
  if (fd < 0) return false;
  FILE* file = StreamOrRemove(fd, name);
  if (file == nullptr) return false;
  struct stat info;
  slot_ = fstat(fd, &info) == 0 ? Register(info, name) : -1;
  if (slot_ < 0) {  // a file that could not be listed for removal is not made at all
    std::fclose(file);
    unlink(name.c_str());
    errno = ENAMETOOLONG;
    return false;
  }
  name_ = name;
  stream_ = file;
  return true;
}

bool QelOwnFile::CreateNew(const std::string& name, mode_t mode, bool fresh) {
  Remove();
  std::string chosen = name;
  const int fd = QelCreateNew(chosen, mode, fresh);
  return Adopt(fd, chosen);
}

bool QelOwnFile::CreateTemporary(const std::string& directory, const std::string& prefix,
                                 mode_t mode) {
  // One object holds one file at a time: an earlier one not yet kept is deleted here.
  Remove();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = directory + "/" + prefix + RandomLetters();
    const int fd = OpenNew(name, mode);
    if (fd >= 0) return Adopt(fd, name);
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// Takes charge of an existing file without opening a stream. The inode is recorded now, so if the
// file is later replaced under the same name, the replacement is not deleted.
bool QelOwnFile::Claim(const std::string& name) {
  Remove();
  struct stat info;
  if (lstat(name.c_str(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return false;
  }
  slot_ = Register(info, name);
  if (slot_ < 0) {
    errno = ENAMETOOLONG;
    return false;
  }
  name_ = name;
  return true;
}

bool QelOwnFile::Close() {
  if (stream_ == nullptr) return true;
  FILE* closing = stream_;
  // Cleared before closing, so that a later Remove cannot close the same stream twice.
  stream_ = nullptr;
  return QelCloseStream(closing);
}

// QelOutputFile::Commit calls this after its rename. In between, the listed name no longer exists,
// so a removal at that moment does not touch the renamed file.
void QelOwnFile::Keep() {
  if (slot_ >= 0) slots[slot_].used = 0;
  slot_ = -1;
}

// Keeps errno, so a caller can clean up first and still report why it failed.
void QelOwnFile::Remove() {
  const int error = errno;
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (slot_ >= 0) RemoveSlot(slots[slot_]);
  slot_ = -1;
  errno = error;
}

void QelOwnFile_RemoveAll() {
  const int error = errno;
  for (Slot& slot : slots) {
    if (slot.used) RemoveSlot(slot);
  }
  errno = error;
}
