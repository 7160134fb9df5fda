/*
 * Starts programs for tests, feeds and captures their standard streams, and adds small helpers for
 * paths, files and ports. Both ways of running go through Spawn, which puts the child in a process
 * group of its own so that a later kill also reaches what the child started. RunProgram blocks
 * until the child has ended and returns its output and status, while BackgroundProcess keeps the
 * child running between calls and must be stopped to reap it. ServerProcess builds on the latter
 * and takes the port from the first line printed.
 */
#include "Harness.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace vtest {
namespace {

using Clock = std::chrono::steady_clock;

// Starts from this process's environment, then removes, then sets, so a name in both unsetEnv and
// env ends up set. The map leaves one entry per name.
std::vector<std::string> BuildEnvironment(const RunOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    // Splits at the first '=' only: "A=b=c" gives the name A and the value "b=c".
    if (eq) env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  for (const auto& name : options.unsetEnv) env.erase(name);
  for (const auto& [name, value] : options.env) env[name] = value;
  std::vector<std::string> out;
  out.reserve(env.size());
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// A name with a slash is taken as given; a bare name prefers the built program over one of the
// same name in PATH.
std::string ResolveProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  std::string built = BinPath(program);
  if (access(built.c_str(), X_OK) == 0) return built;
  return program;  // execvpe searches PATH
}

// Forks and execs; the child's descriptors 0, 1 and 2 become the given ones.
pid_t Spawn(const std::string& program, const RunOptions& options, int in, int out, int err) {
  std::string path = ResolveProgram(program);
  std::vector<std::string> argStore{path};
  argStore.insert(argStore.end(), options.args.begin(), options.args.end());
  std::vector<std::string> envStore = BuildEnvironment(options);
  // These arrays point into argStore and envStore, which must stay unchanged until the exec. All
  // of it is built before the fork, because the child of a threaded process should not allocate
  // memory.
  std::vector<char*> argv, envp;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  // Descriptors the test process opened without close-on-exec would otherwise stay open in the
  // child and could keep a pipe or socket alive.
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  // An ignored signal stays ignored across exec, and RunProgram ignores SIGPIPE in this process.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  // Happens before the exec, so a relative program path with a slash is looked up from cwd. Exit
  // code 126 means the directory could not be entered, 127 that the program could not be run.
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

std::string RunResult::Describe() const {
  std::ostringstream s;
  if (timedOut) s << "timed out, ";
  if (signal)
    s << "signal " << signal;
  else
    s << "exit " << exitCode;
  s << "\n--- stdout ---\n" << out << "--- stderr ---\n" << err;
  return s.str();
}

// Writes input and reads both outputs in one poll loop. Writing all the input first could
// deadlock: the child would block on a full output pipe while this process blocks on a full input
// pipe.
RunResult RunProgram(const std::string& program, const RunOptions& options) {
  // A child that ends before reading all its input must fail its own test, not end the binary.
  signal(SIGPIPE, SIG_IGN);
  RunResult result;
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC)) {
    result.err = "pipe failed";
    return result;
  }
  pid_t pid = Spawn(program, options, inPipe[0], outPipe[1], errPipe[1]);
  // The child's ends must be closed here, or the reads below would never see end of file.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  result.pid = pid;
  int inFd = inPipe[1];
  int heldFd = -1;  // all input written, kept open (holdStdin)
  SetNonBlocking(inFd);
  SetNonBlocking(outPipe[0]);
  SetNonBlocking(errPipe[0]);
  size_t written = 0;
  // All input written: standard input ends, or is held open.
  auto inputDone = [&] {
    if (options.holdStdin)
      heldFd = inFd;
    else
      close(inFd);
    inFd = -1;
  };
  if (options.stdinData.empty()) inputDone();

  auto deadline = Clock::now() + options.timeout;
  // True from the start when there is no signal to send or no condition for it, so signalWhen is
  // never called empty.
  bool signalled = options.signal == 0 || !options.signalWhen;
  int openFds = 2;
  int fds[2] = {outPipe[0], errPipe[0]};
  std::string* sinks[2] = {&result.out, &result.err};
  char buf[65536];
  while (openFds > 0 || inFd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      // The group is killed first, then the child by itself, in case it has not yet reached
      // setpgid.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      break;
    }
    pollfd p[3];
    int n = 0;
    for (int i = 0; i < 2; ++i)
      if (fds[i] >= 0) p[n++] = {fds[i], POLLIN, 0};
    if (inFd >= 0) p[n++] = {inFd, POLLOUT, 0};
    // While a signal is pending the condition is checked about every 2 ms; otherwise the wait is
    // at most a second, or less near the deadline: with 300 ms left it is 300.
    int r = poll(p, n, static_cast<int>(std::min<long>(left.count(), signalled ? 1000 : 2)));
    if (r < 0 && errno != EINTR) break;
    // The condition sees the output collected so far, and the signal goes to the child alone, not
    // to its group.
    if (!signalled && options.signalWhen(result)) {
      kill(pid, options.signal);
      signalled = true;
    }
    for (int k = 0; k < n && r > 0; ++k) {
      if (!p[k].revents) continue;
      if (p[k].fd == inFd) {
        ssize_t w =
            write(inFd, options.stdinData.data() + written, options.stdinData.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // An error such as EPIPE means the child no longer reads; the rest counts as written so
        // that the loop can end.
        if (w < 0 && errno != EAGAIN) written = options.stdinData.size();
        if (written >= options.stdinData.size()) inputDone();
        continue;
      }
      for (int i = 0; i < 2; ++i) {
        if (p[k].fd != fds[i]) continue;
        ssize_t got = read(fds[i], buf, sizeof buf);
        if (got > 0) {
          sinks[i]->append(buf, static_cast<size_t>(got));
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
          close(fds[i]);
          fds[i] = -1;
          --openFds;
        }
      }
    }
  }
  if (inFd >= 0) close(inFd);
  if (heldFd >= 0) close(heldFd);
  for (int fd : fds)
    if (fd >= 0) close(fd);

  int status = 0;
  if (result.timedOut) {
    waitpid(pid, &status, 0);
  } else {
    // Output is closed; the child may still be running if it closed its descriptors.
    while (true) {
      pid_t w = waitpid(pid, &status, WNOHANG);
      if (w == pid) break;
      if (Clock::now() > deadline) {
        result.timedOut = true;
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      usleep(2000);
    }
  }
  // Only one of the two is set: a child ended by a signal leaves exitCode at its initial value.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::string BinPath(const std::string& name) { return std::string(VELLA_BIN_DIR) + "/" + name; }
std::string FixturePath(const std::string& name) {
  return std::string(VELLA_FIXTURE_DIR) + "/" + name;
}
std::string SourcePath(const std::string& relative) {
  return std::string(VELLA_SOURCE_DIR) + "/" + relative;
}

// Binding to port 0 lets the kernel choose; the socket is closed again so that the caller can bind
// the number. Returns 0 on failure.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vella-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkdtemp replaces the X's in place, hence the writable, null-terminated copy. On failure path_
  // stays empty and the destructor removes nothing.
  if (mkdtemp(buf.data())) path_ = buf.data();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code overload reports failure without throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

BackgroundProcess::~BackgroundProcess() { Stop(); }

bool BackgroundProcess::Start(const std::string& program, const RunOptions& options) {
  int outPipe[2];
  if (pipe2(outPipe, O_CLOEXEC)) return false;
  // Standard error goes to a file, not a pipe: nobody drains it while the child runs, and a full
  // pipe would block the child.
  char name[] = "/tmp/vella-bg-stderr-XXXXXX";
  int errFd = mkstemp(name);
  errFile_ = name;
  int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_ = Spawn(program, options, nullFd, outPipe[1], errFd);
  close(nullFd);
  close(errFd);
  close(outPipe[1]);
  outFd_ = outPipe[0];
  SetNonBlocking(outFd_);
  return pid_ > 0;
}

// Bytes after the newline wait in pending_ for the next call: "81\nre" returns "81" and keeps
// "re". Lines already buffered are still returned after the output has ended.
bool BackgroundProcess::ReadLine(std::string& line, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return true;
    }
    if (outFd_ < 0) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{outFd_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, where the deadline decides.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    ssize_t got = read(outFd_, buf, sizeof buf);
    if (got > 0) {
      pending_.append(buf, static_cast<size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      close(outFd_);
      outFd_ = -1;
    }
  }
}

// Returns the raw wait status, to be decoded with WIFEXITED and the like, not an exit code. A
// repeated call finds pid_ at -1, signals nothing and returns 0.
int BackgroundProcess::Stop(std::chrono::milliseconds grace) {
  int status = 0;
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    auto deadline = Clock::now() + grace;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      usleep(5000);
    }
    pid_ = -1;
  }
  if (outFd_ >= 0) {
    close(outFd_);
    outFd_ = -1;
  }
  if (!errFile_.empty()) {
    // Deletes the captured text, so StandardError must be called before Stop; afterwards it
    // returns an empty string.
    unlink(errFile_.c_str());
    errFile_.clear();
  }
  return status;
}

std::string BackgroundProcess::StandardError() const {
  return errFile_.empty() ? "" : ReadFile(errFile_);
}

bool ServerProcess::Start(const std::string& program, const RunOptions& options,
                          std::chrono::milliseconds startTimeout) {
  if (!process_.Start(program, options)) return false;
  std::string line;
  if (!process_.ReadLine(line, startTimeout)) return false;
  // atoi gives 0 for a line that does not begin with a number, which counts as a failed start. The
  // process is then left to the destructor of process_ to stop.
  port_ = std::atoi(line.c_str());
  return port_ > 0;
}

}  // namespace vtest
