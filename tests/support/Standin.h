// The stand-in server started for one test: a fixture with extra fixture text, its request
// log and state dump read back, and programs run logged on to it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Harness.h"

namespace vtest {

// One line of the stand-in's request log.
struct LoggedRequest {
  unsigned function = 0;
  uint32_t flags = 0;
  uint32_t argument = 0;
  unsigned rc = 0;
  std::string data;  // the request data's bytes; masked password bytes ("xx") read as zero
  std::string line;  // the line as logged
};

// The scalar settings of a group of the dump, as text (numbers in decimal).
using DumpGroup = std::map<std::string, std::string>;

struct StandinOptions {
  std::string extra;                       // fixture text appended to a copy of the fixture
  std::vector<std::string> arguments;      // more command-line options (faults)
  std::map<std::string, std::string> env;  // added to the server's environment
  std::vector<std::string> unsetEnv;       // removed from the server's environment
  bool requestLog = true;                  // every request logged to RequestLogPath()
  bool dump = false;                       // the state written to DumpPath() on each change
};

// How a program run logs on.
struct RunAs {
  std::string user = "batch";
  std::string password = "secret";
  bool logon = true;  // false: no -S option
  // A fake time: "@2025-06-15 12:00:00" starts the clock there; without "@" the clock stands.
  std::string faketime;
};

class Standin {
 public:
  Standin() = default;
  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;

  // Starts on a fixture (a file name under tests/fixtures, or a path) on a free port.
  bool Start(const std::string& fixture, const StandinOptions& options = {});
  bool Start(const std::string& fixture, const std::string& extra,
             const std::vector<std::string>& arguments = {});

  int port() const { return server_.port(); }
  int Stop() { return server_.Stop(); }
  BackgroundProcess& process() { return server_.process(); }
  // The test's own directory, removed with the stand-in.
  const std::string& dir() const { return dir_.path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }

  // The -S text that logs on to this stand-in.
  std::string Logon(const std::string& user = "batch",
                    const std::string& password = "secret") const;
  // Runs a program with "-S logon" before the options' arguments; the settings that would
  // send the run elsewhere or change what it writes are removed from the environment unless
  // the options set them.
  RunResult Run(const std::string& program, RunOptions options, const RunAs& as = {}) const;

  // The request log.
  const std::string& RequestLogPath() const { return requestLog_; }
  std::string RequestLog() const { return ReadFile(requestLog_); }
  std::vector<LoggedRequest> Requests() const;
  // Function codes of every request, in order.
  std::vector<unsigned> Functions() const;
  // The number of requests of one function.
  size_t Count(unsigned function) const;
  // The requests of one function sent since the last Mark: as read, their data, their lines.
  std::vector<LoggedRequest> Sent(unsigned function) const;
  std::vector<std::string> SentData(unsigned function) const;
  std::vector<std::string> SentLines(unsigned function) const;
  // The number of requests sent since the last Mark.
  size_t SentCount() const { return Requests().size() - mark_; }
  void Mark() { mark_ = Requests().size(); }

  // The state dump.
  const std::string& DumpPath() const { return dump_; }
  std::string Dump() const { return ReadFile(dump_); }
  // The groups of a list section of the dump.
  std::vector<DumpGroup> DumpSection(const std::string& section) const;
  // A volume of the dump; none when the volume is not there.
  std::optional<DumpGroup> DumpVolume(const std::string& customer, const std::string& media,
                                      const std::string& volume) const;

 private:
  TempDir dir_;
  ServerProcess server_;
  std::string requestLog_;
  std::string dump_;
  size_t mark_ = 0;
};

// Parses the request log's lines.
std::vector<LoggedRequest> ParseRequestLog(const std::string& log);
// The groups of a list section of a dump file.
std::vector<DumpGroup> ReadDumpSection(const std::string& path, const std::string& section);

}  // namespace vtest
