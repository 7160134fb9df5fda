// Files a run makes for itself: always created new, and removed only while they are its own.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

// Highest number a fresh name ("<stem>-<n><extension>") takes.
inline constexpr unsigned kQelFreshNames = 9999;

// Creates name new for writing with O_CREAT|O_EXCL|O_NOFOLLOW and mode (less the umask): an
// existing name, a symbolic link, a FIFO or a device is never opened. With fresh, a clash tries
// "<stem>-1<extension>", "-2", ... and name becomes the one created. Returns the descriptor, or
// -1 with errno set (EEXIST when every name was taken).
[[nodiscard]] int QelCreateNew(std::string& name, mode_t mode, bool fresh);
// The same as a stream; nullptr with errno set.
[[nodiscard]] FILE* QelCreateNewStream(std::string& name, mode_t mode, bool fresh);
// Flushes and closes stream; false with errno set when a write or the close failed.
[[nodiscard]] bool QelCloseStream(FILE* stream);
// The temporary directory: TMPDIR when set and not empty, else /tmp.
std::string QelTemporaryDirectory();

// A file this run created. Until Keep it is removed when the object goes, when the run ends
// through exit() and when an interrupt ends it; and only while its name still holds the
// regular file this run made (a name taken over since is left alone).
class QelOwnFile {
 public:
  QelOwnFile() = default;
  ~QelOwnFile() { Remove(); }
  QelOwnFile(const QelOwnFile&) = delete;
  QelOwnFile& operator=(const QelOwnFile&) = delete;

  // Creates the file as QelCreateNew does; false with errno set.
  [[nodiscard]] bool CreateNew(const std::string& name, mode_t mode, bool fresh);
  // Creates "<directory>/<prefix>" and six random letters or digits, new as above.
  [[nodiscard]] bool CreateTemporary(const std::string& directory, const std::string& prefix,
                                     mode_t mode);

  // Takes over a regular file this run has just created under name by other means (no
  // stream); false with errno set when name holds no regular file.
  [[nodiscard]] bool Claim(const std::string& name);

  bool created() const { return slot_ >= 0; }
  const std::string& name() const { return name_; }
  // The open file as a stream, owned by this object (nullptr once closed).
  FILE* stream() const { return stream_; }
  // Closes the stream; false with errno when a write or the close failed.
  [[nodiscard]] bool Close();
  // The file stays where it is: it is no longer this run's to remove.
  void Keep();
  // Closes and removes the file (only while the name still holds it).
  void Remove();

 private:
  [[nodiscard]] bool Adopt(int fd, const std::string& name);

  std::string name_;
  FILE* stream_ = nullptr;
  int slot_ = -1;  // in the table of files removed on every exit path
};

// Removes every file of the run that was not kept. Async-signal-safe: the interrupt paths call
// it before _exit; exit() calls it through atexit.
void QelOwnFile_RemoveAll();
