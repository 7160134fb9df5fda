// An output file written by name: put in place when whole, or the path keeps what it held.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

#include "QelOwnFile.h"

// Flags of QelOutputFile::Open.
// The path is a name the suite chooses for itself: whatever stands there (a link, a FIFO) is
// replaced by the rename, never opened or followed.
inline constexpr unsigned QELOUTPUT_OWN_NAME = 0x1;
// The caller hands writeName() to a library that opens it itself: no stream is opened, and a
// path that is written through is not opened before the library does.
inline constexpr unsigned QELOUTPUT_BY_NAME = 0x2;
// A name of the suite's choosing that must not replace anything: the file is created new (a
// taken name gets a fresh one, path() tells which) and written in place; it is removed unless
// Commit keeps it.
inline constexpr unsigned QELOUTPUT_NEW = 0x4;
// With QELOUTPUT_NEW: a taken name fails with EEXIST instead of getting a fresh one.
inline constexpr unsigned QELOUTPUT_EXACT = 0x8;

class QelOutputFile {
 public:
  QelOutputFile() = default;
  ~QelOutputFile() { Abandon(); }
  QelOutputFile(const QelOutputFile&) = delete;
  QelOutputFile& operator=(const QelOutputFile&) = delete;

  // Opens path for writing. A new path or a regular file is written under a new temporary
  // name beside it, which Commit renames over the path; until then, and for good when the run
  // fails or is interrupted, the path keeps what it held. The temporary file has the mode of
  // the file it replaces (mode, less the umask, for a new one). A regular file that this run
  // may write but whose folder takes no new file is written in place. A symbolic link, a
  // device or a FIFO at the path is written through as it is (/dev/stdout) and never removed.
  // A symbolic link is followed to its file, which is replaced as above; the link stays. False
  // with the reason in error.
  [[nodiscard]] bool Open(const std::string& path, mode_t mode, unsigned flags, std::string& error);
  bool isOpen() const { return open_; }
  // The stream to write (nullptr with QELOUTPUT_BY_NAME).
  FILE* stream() const { return own_.created() ? own_.stream() : direct_; }
  // Where the bytes go: the temporary file, or the path itself.
  const std::string& writeName() const { return own_.created() ? own_.name() : path_; }
  const std::string& path() const { return path_; }
  // Closes the stream and puts the file in place. False with the reason in error; the path
  // then keeps what it held (a file written through or in place may be cut).
  [[nodiscard]] bool Commit(std::string& error);
  // Closes the stream and removes the temporary file; the path is left as it is.
  void Abandon();

 private:
  std::string path_;
  std::string place_;       // where the file goes: the path, or the file a link at it leads to
  QelOwnFile own_;          // the temporary file, or the new file of QELOUTPUT_NEW
  FILE* direct_ = nullptr;  // the path written through or in place
  bool open_ = false;
};

// Writes size bytes to path as QelOutputFile does with flags; path becomes the name written
// (another with QELOUTPUT_NEW when it was taken). False with the reason in error.
[[nodiscard]] bool QelOutputFile_WriteWhole(std::string& path, const void* data, size_t size,
                                            mode_t mode, unsigned flags, std::string& error);
