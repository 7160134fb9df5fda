#include "QelCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "QelBatch.h"
#include "QelCgiForm.h"
#include "QelSafeText.h"

extern char** environ;

namespace {

// Polls between checks whether the command has ended: a command that leaves a background
// process holding its standard error open must not keep the run waiting.
constexpr int kPollMilliseconds = 200;

// The lines of the command's standard error, logged as they are completed.
class ErrorLines {
 public:
  explicit ErrorLines(QelBatchControl* log) : log_(log) {}
  void Add(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == '\n') {
        End();
        continue;
      }
      if (line_.size() < kQelCommandLineBytes) line_.push_back(data[i]);
      pending_ = true;
    }
  }
  // Logs a last line that has no line end, and how many lines were left out.
  void Finish() {
    if (pending_) End();
    if (left_ != 0 && log_ != nullptr)
      log_->Print(QEL_WARNING, 0, "Command wrote %zu more lines to standard error, not logged",
                  left_);
  }

 private:
  void End() {
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (logged_ == kQelCommandLogLines) {
      ++left_;
    } else {
      ++logged_;
      if (log_ != nullptr)
        log_->Print(QEL_WARNING, 0, "Command error output: %s", QelLogSafe(line_).c_str());
    }
    line_.clear();
    pending_ = false;
  }

  QelBatchControl* log_;
  std::string line_;
  bool pending_ = false;  // bytes of a line not yet ended
  size_t logged_ = 0;
  size_t left_ = 0;
};

// Reads what is there to read; false at the end of the stream (or on an error).
bool Drain(int fd, ErrorLines& lines) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      lines.Add(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

pid_t Spawn(const char* command, int errorFd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  // The command starts with the signal dispositions and mask a shell started by system() has.
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  for (int signal : {SIGINT, SIGQUIT, SIGPIPE}) sigaddset(&defaults, signal);
  sigemptyset(&empty);
  pid_t pid = -1;
  char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                        const_cast<char*>(command), nullptr};
  if (posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO) == 0 &&
      posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
      posix_spawnattr_setsigmask(&attributes, &empty) == 0 &&
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0 &&
      posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ) != 0) {
    pid = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

int QelRunCommand(QelBatchControl* log, const char* command) {
  if (command == nullptr) return -1;
  if (QelCgi_Active()) {
    errno = EPERM;
    return -1;
  }
  std::fflush(nullptr);  // buffered output must not be written twice or out of order
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Spawn(command, fds[1]);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  ErrorLines lines(log);
  int status = 0;
  bool ended = false;
  for (bool open = true; open;) {
    pollfd wait{fds[0], POLLIN, 0};
    const int ready = poll(&wait, 1, kPollMilliseconds);
    if (ready < 0 && errno != EINTR) break;
    if (QelBatch_InterruptPending()) QelBatch_SafePoint();
    if (ready > 0) open = Drain(fds[0], lines);
    if (open && waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      Drain(fds[0], lines);  // what it wrote before it ended; a background process may go on
      open = false;
    }
  }
  close(fds[0]);
  lines.Finish();
  if (!ended) {
    pid_t waited;
    do {
      waited = waitpid(pid, &status, 0);
      if (waited < 0 && errno == EINTR && QelBatch_InterruptPending()) QelBatch_SafePoint();
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) return -1;
  }
  return status;
}
