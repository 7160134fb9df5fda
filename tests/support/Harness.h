// End-to-end test harness: run programs, start servers, temporary directories.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vtest {

struct RunResult;

struct RunOptions {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // added to (or replacing) the inherited environment
  std::vector<std::string> unsetEnv;       // removed from the inherited environment
  std::string stdinData;
  // Standard input stays open after stdinData until the program ends, so that it then waits
  // for more.
  bool holdStdin = false;
  std::string cwd;
  std::chrono::milliseconds timeout{60000};
  // When set: `signal` is sent to the program, once, as soon as signalWhen returns true for
  // the output so far (asked every few milliseconds while the program runs).
  int signal = 0;
  std::function<bool(const RunResult&)> signalWhen;
};

struct RunResult {
  int exitCode = -1;  // -1 when the child did not exit normally
  int signal = 0;     // the signal that ended the child, 0 when it exited
  bool timedOut = false;
  pid_t pid = 0;  // of the child, for signalWhen
  std::string out;
  std::string err;
  std::string Describe() const;  // "exit 0", "signal 11", "timed out", for assertion messages
};

// Runs a program (a path, or a name looked up in the build's bin directory) and waits for it.
RunResult RunProgram(const std::string& program, const RunOptions& options = {});

// Full path of an executable built by this project.
std::string BinPath(const std::string& name);
// Full path of a file under tests/fixtures.
std::string FixturePath(const std::string& name);
std::string SourcePath(const std::string& relative);

// A free TCP port on 127.0.0.1 (bound, read, closed), for peers that refuse port 0.
int FreePort();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);
// True when the text holds the part.
bool Has(const std::string& text, const std::string& part);
// The names of the entries of a directory ("." and ".." left out).
std::set<std::string> Names(const std::string& directory);

// A command line for a run started in the test process: "KRVO10Test" and the arguments.
struct CommandLine {
  explicit CommandLine(std::vector<std::string> args) : strings(std::move(args)) {
    strings.insert(strings.begin(), "KRVO10Test");
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(strings.size()); }
  std::vector<std::string> strings;
  std::vector<char*> argv;
};

// A fresh directory, removed with its contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A background process, stopped (SIGTERM, then SIGKILL) when the object goes.
class BackgroundProcess {
 public:
  BackgroundProcess() = default;
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  // Starts the program with standard output on a pipe and standard error in a file.
  bool Start(const std::string& program, const RunOptions& options);
  // Reads one line of standard output, waiting at most the timeout; false on end or time-out.
  bool ReadLine(std::string& line, std::chrono::milliseconds timeout);
  // Stops the process; returns its exit status as waitpid gives it.
  int Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
  bool Running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  std::string StandardError() const;

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  std::string pending_;
  std::string errFile_;
};

// A server that prints the port it listens on as the first line of its standard output
// (started with "--port 0").
class ServerProcess {
 public:
  bool Start(const std::string& program, const RunOptions& options,
             std::chrono::milliseconds startTimeout = std::chrono::milliseconds(10000));
  int port() const { return port_; }
  int Stop() { return process_.Stop(); }
  BackgroundProcess& process() { return process_; }

 private:
  BackgroundProcess process_;
  int port_ = 0;
};

}  // namespace vtest
