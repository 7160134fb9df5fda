#include "QelDBUsers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

namespace {

bool AllDigits(const char* name) {
  if (*name == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

struct CloseDirectory {
  void operator()(DIR* dir) const { closedir(dir); }
};
using Directory = std::unique_ptr<DIR, CloseDirectory>;

// A process other than this one maps one of the region files of the home directory (__db.001,
// ...), or its mappings cannot be read (another user's process, when this run is not root).
bool ProcessMapsRegions(const char* process, const std::string& regions) {
  const int fd = open(("/proc/" + std::string(process) + "/maps").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno != ENOENT && errno != ESRCH;
  std::string maps;
  char buffer[8192];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) maps.append(buffer, static_cast<size_t>(got));
  const int error = got < 0 ? errno : 0;
  close(fd);
  if (error != 0) return error != ENOENT && error != ESRCH;
  for (size_t at = maps.find(regions); at != std::string::npos; at = maps.find(regions, at + 1))
    if (at > 0 && maps[at - 1] == ' ') return true;
  return false;
}

bool ProcessesMapRegions(const std::string& regions) {
  Directory proc(opendir("/proc"));
  if (!proc) return true;
  const std::string self = std::to_string(getpid());
  while (const dirent* entry = readdir(proc.get()))
    if (AllDigits(entry->d_name) && self != entry->d_name &&
        ProcessMapsRegions(entry->d_name, regions))
      return true;
  return false;
}

enum class Use { kNo, kYes, kUnknown };

// A write lease is granted only while no other process has the file open or mapped, whoever
// it is; it is given back at once.
Use RegionFileInUse(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? Use::kNo : Use::kUnknown;
  Use use = Use::kNo;
  if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0)
    (void)fcntl(fd, F_SETLEASE, F_UNLCK);
  else
    use = errno == EAGAIN ? Use::kYes : Use::kUnknown;
  close(fd);
  return use;
}

// The region files of the environment: the home's "__db.0NN" files.
std::vector<std::string> RegionFiles(const std::string& prefix) {
  std::vector<std::string> files;
  Directory dir(opendir(prefix.c_str()));
  if (!dir) return files;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name.size() == 8 && name.starts_with("__db.0") && AllDigits(entry->d_name + 5))
      files.push_back(prefix + entry->d_name);
  }
  return files;
}

}  // namespace

QelDBHomeLock::~QelDBHomeLock() {
  if (fd_ >= 0) close(fd_);
}

int QelDBHomeLock::Take(const char* home, unsigned waitSeconds) {
  fd_ = open(home, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return errno;
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    exclusive_ = true;
    return 0;
  }
  // Another run holds it: shared as soon as no run is opening the environment.
  for (unsigned tick = 0; tick < waitSeconds * 20; ++tick) {
    if (flock(fd_, LOCK_SH | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK) return errno;
    const timespec pause{0, 50 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return EWOULDBLOCK;
}

void QelDBHomeLock::Share() {
  if (exclusive_ && flock(fd_, LOCK_SH) == 0) exclusive_ = false;
}

bool QelDBOthersUse(const std::string& home) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(home.c_str(), nullptr), &std::free);
  if (!real) return true;
  const std::string prefix = std::string(real.get()) + "/";
  // Where leases cannot be had (a file system without them, a file of another owner), the
  // mappings of the processes this run may read tell.
  bool unknown = false;
  for (const std::string& file : RegionFiles(prefix)) {
    const Use use = RegionFileInUse(file);
    if (use == Use::kYes) return true;
    unknown = unknown || use == Use::kUnknown;
  }
  return unknown && ProcessesMapRegions(prefix + "__db.");
}
