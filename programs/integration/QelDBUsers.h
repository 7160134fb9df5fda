// Whether other processes use a Berkeley DB environment, so that a run recovers it only when it
// is alone in it.
#pragma once

#include <string>

// Keeps runs of this suite from joining an environment while one of them may recover it: a
// flock on the home directory, exclusive while a run checks and opens, shared while it works.
class QelDBHomeLock {
 public:
  QelDBHomeLock() = default;
  ~QelDBHomeLock();
  QelDBHomeLock(const QelDBHomeLock&) = delete;
  QelDBHomeLock& operator=(const QelDBHomeLock&) = delete;

  // Takes the lock on home: exclusive when no other run holds it, else shared, waiting at most
  // waitSeconds for a run that is opening the environment. 0, or the errno of the failure.
  [[nodiscard]] int Take(const char* home, unsigned waitSeconds);
  bool exclusive() const { return exclusive_; }
  // Lets other runs join (exclusive becomes shared).
  void Share();

 private:
  int fd_ = -1;
  bool exclusive_ = false;
};

// True when a process other than this one may have the environment in home open: one of its
// region files is open or mapped elsewhere. Where the kernel cannot tell that for a file, a
// process that maps a region file, or whose mappings this run may not read, counts.
[[nodiscard]] bool QelDBOthersUse(const std::string& home);
