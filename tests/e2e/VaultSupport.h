// Vault programs against the stand-in: a server with its dump and request log, the programs run
// at a fixed time (faketime, UTC), their log lines and the server's state afterwards.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ListingSupport.h"
#include "ModelSupport.h"
#include "Standin.h"

namespace vault {

// The time every program of these tests runs at (1749988800), the fixtures' times set against
// it. The clock stands still, so a slow run cannot shift the ages it reports.
constexpr const char* kFakeTime = "2025-06-15 12:00:00";

// A stand-in on a fixture (with extra fixture text), writing its state to a dump file.
class Server : public vtest::Standin {
 public:
  bool Start(const std::string& fixture, const std::string& extra = "",
             const std::vector<std::string>& arguments = {}) {
    vtest::StandinOptions options;
    options.extra = extra;
    options.arguments = arguments;
    options.dump = true;
    return vtest::Standin::Start(fixture, options);
  }
};

// Runs a program of the build at kNow in UTC with CSV reports, logged on to the server.
inline vtest::RunResult Run(const std::string& program, const Server& server,
                            const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env = {}) {
  return listing::Run(program, server, args, env, kFakeTime);
}

using listing::Lines;
using listing::Rows;

// Log lines as "QVM000E text" (time and colour escapes left out).
inline std::vector<std::string> LogLines(const std::string& err) {
  std::vector<std::string> lines;
  for (std::string line : Lines(err)) {
    for (size_t at = line.find('\x1b'); at != std::string::npos; at = line.find('\x1b', at)) {
      const size_t end = line.find('m', at);
      line.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
    }
    if (line.empty()) continue;
    lines.push_back(line.size() > 17 ? line.substr(0, 7) + " " + line.substr(17) : line);
  }
  return lines;
}

inline bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

inline bool Mentions(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A volume of the dump, its settings as text ("" when absent).
struct DumpVolume {
  bool found = false;
  std::map<std::string, std::string> settings;
  std::string operator[](const std::string& name) const {
    auto it = settings.find(name);
    return it == settings.end() ? "" : it->second;
  }
};

inline DumpVolume FindVolume(const Server& server, const std::string& customer,
                             const std::string& media, const std::string& volume) {
  DumpVolume v;
  if (auto group = server.DumpVolume(customer, media, volume)) {
    v.found = true;
    v.settings = *group;
  }
  return v;
}

}  // namespace vault
