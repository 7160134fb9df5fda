// Vault programs against the stand-in: a server with its dump and request log, the programs run
// at a fixed time (faketime, UTC), CSV report rows and the server's state afterwards.
#pragma once

#include <libconfig.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "ModelSupport.h"

namespace vault {

// The time every program of these tests runs at: 2025-06-15 12:00:00 UTC.
constexpr long kNow = 1749988800;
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
  std::string LogonString() const {
    return "batch:-secret@127.0.0.1:" + std::to_string(standin.port());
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
                            std::vector<std::string> args,
                            std::map<std::string, std::string> env = {}) {
  vtest::RunOptions options;
  options.args = {"-f", kFakeTime, vtest::BinPath(program), "-S", server.LogonString()};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.env = {{"TZ", "UTC"}, {"KRVOREPORTFORMAT", "csv"}};
  // The faked clock is preloaded ahead of the sanitizer runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env["ASAN_OPTIONS"] =
      std::string(asan != nullptr ? asan : "") + (asan != nullptr && *asan ? ":" : "") +
      "verify_asan_link_order=0";
  for (auto& [name, value] : env) options.env[name] = value;
  options.unsetEnv = {"KRVOCMDSTRING", "KRVOSTDERRDIR", "KRVOPWPATH", "KRVOAPILOGDIR",
                      "KRVOSERVERPROXY", "KRVOUNQUALIFIEDVOLUME", "KRVOLINKKEY",
                      "KRVOLINKKEYFILE", "KRVOCSVNOHEADER", "KRVOREPORTCOLUMNDELETE",
                      "KRVOSCANFILENOPARSE", "KRVOCANFILEUNQUALIFIED", "KRVOVARFILE"};
  for (auto& [name, value] : options.env) std::erase(options.unsetEnv, name);
  return vtest::RunProgram("faketime", options);
}

// The fields of one CSV line (RFC 4180 quoting); the writer ends every field with ",".
inline std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  if (!field.empty()) fields.push_back(field);
  return fields;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The CSV rows of the output, each as its fields.
inline std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines(text)) rows.push_back(CsvFields(line));
  return rows;
}

// Log lines as "QVM000E text" (time left out).
inline std::vector<std::string> LogLines(const std::string& err) {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(err)) {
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
