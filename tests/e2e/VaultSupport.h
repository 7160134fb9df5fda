// Vault programs against the stand-in: a server with its dump and request log, the programs run
// at a fixed time (faketime, UTC), their log lines and the server's state afterwards.
#pragma once

#include <libconfig.h>

#include <map>
#include <string>
#include <vector>

#include "Harness.h"
#include "ListingSupport.h"
#include "ModelSupport.h"

namespace vault {

// The time every program of these tests runs at (1749988800); the fixtures' times are set
// against it.
constexpr const char* kFakeTime = "@2025-06-15 12:00:00";

// A stand-in on a fixture (with extra fixture text), writing its state to a dump file.
class Server {
 public:
  bool Start(const std::string& fixture, const std::string& extra = "",
             std::vector<std::string> arguments = {}) {
    dump_ = dir_.File("dump.cfg");
    arguments.insert(arguments.end(), {"--dump", dump_});
    return standin.Start(fixture, extra, arguments);
  }
  const std::string& dump() const { return dump_; }
  std::string File(const std::string& name) const { return dir_.File(name); }

  ModelStandin standin;

 private:
  vtest::TempDir dir_;
  std::string dump_;
};

// Runs a program of the build at kNow in UTC with CSV reports, logged on to the server.
inline vtest::RunResult Run(const std::string& program, const Server& server,
                            const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env = {}) {
  return listing::Run(program, server.standin, args, env, kFakeTime);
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

// The groups of a list section of the dump, each as its scalar settings in text.
inline std::vector<std::map<std::string, std::string>> DumpSection(const std::string& path,
                                                                   const char* section) {
  std::vector<std::map<std::string, std::string>> groups;
  config_t tree;
  config_init(&tree);
  if (config_read_file(&tree, path.c_str()) == CONFIG_TRUE) {
    config_setting_t* list = config_lookup(&tree, section);
    for (int i = 0; list != nullptr && i < config_setting_length(list); ++i) {
      config_setting_t* group = config_setting_get_elem(list, static_cast<unsigned>(i));
      std::map<std::string, std::string> values;
      for (int j = 0; j < config_setting_length(group); ++j) {
        config_setting_t* s = config_setting_get_elem(group, static_cast<unsigned>(j));
        switch (config_setting_type(s)) {
          case CONFIG_TYPE_STRING:
            values[config_setting_name(s)] = config_setting_get_string(s);
            break;
          case CONFIG_TYPE_INT:
            values[config_setting_name(s)] = std::to_string(config_setting_get_int(s));
            break;
          case CONFIG_TYPE_INT64:
            values[config_setting_name(s)] = std::to_string(config_setting_get_int64(s));
            break;
          case CONFIG_TYPE_BOOL:
            values[config_setting_name(s)] = config_setting_get_bool(s) ? "true" : "false";
            break;
          default:
            break;
        }
      }
      groups.push_back(values);
    }
  }
  config_destroy(&tree);
  return groups;
}

inline DumpVolume FindVolume(const std::string& path, const std::string& customer,
                             const std::string& media, const std::string& volume) {
  DumpVolume v;
  for (auto& group : DumpSection(path, "volumes")) {
    if (group["customer"] == customer && group["media"] == media && group["volume"] == volume) {
      v.found = true;
      v.settings = group;
    }
  }
  return v;
}

}  // namespace vault
