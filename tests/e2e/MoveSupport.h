// Movement programs against the stand-in: a server on a fixture with its dump and request
// log, a program run, and the volumes of the dump read back.
#pragma once

#include <libconfig.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"

namespace movetest {

class Standin {
 public:
  // Starts on a fixture of tests/fixtures, with extra fixture text appended to a copy of it.
  bool Start(const std::string& fixture, const std::string& extra = "") {
    std::string path = vtest::FixturePath(fixture);
    if (!extra.empty()) {
      path = dir_.File("fixture.cfg");
      vtest::WriteFile(path, vtest::ReadFile(vtest::FixturePath(fixture)) + "\n" + extra + "\n");
    }
    dump_ = dir_.File("dump.cfg");
    log_ = dir_.File("requests.log");
    vtest::RunOptions o;
    o.args = {"--fixture", path, "--port", "0", "--dump", dump_, "--request-log", log_, "--quiet"};
    return server_.Start(vtest::BinPath("vellamorn-standin"), o);
  }

  std::string Logon() const {
    return "batch:-secret@127.0.0.1:" + std::to_string(server_.port());
  }

  // Runs a program logged on to this server; the logon option comes first.
  vtest::RunResult Run(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {}) const {
    vtest::RunOptions o;
    o.args = {"-S", Logon()};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.env = env;
    o.env.emplace("KRVOREPORTFORMAT", "CSV");
    o.env.emplace("KRVOCSVNOHEADER", "1");
    o.unsetEnv = {"KRVOSERVERPROXY", "KRVOSTDERRDIR", "KRVOSLACKURL", "KRVOUNQUALIFIEDVOLUME"};
    return vtest::RunProgram(program, o);
  }

  // Function codes of the requests sent so far, in order.
  std::vector<unsigned> Functions() const {
    std::vector<unsigned> functions;
    std::istringstream lines(vtest::ReadFile(log_));
    std::string line;
    while (std::getline(lines, line)) {
      const size_t at = line.find("function=");
      if (at != std::string::npos) functions.push_back(std::stoul(line.substr(at + 9)));
    }
    return functions;
  }
  size_t Count(unsigned function) const {
    size_t n = 0;
    for (unsigned f : Functions()) n += f == function;
    return n;
  }
  std::string RequestLog() const { return vtest::ReadFile(log_); }

  // The settings of one volume in the dump as texts (numbers in decimal); absent settings are
  // zero fields. None when the volume is not in the dump.
  std::optional<std::map<std::string, std::string>> Volume(const std::string& customer,
                                                           const std::string& media,
                                                           const std::string& volume) const {
    config_t config;
    config_init(&config);
    std::optional<std::map<std::string, std::string>> found;
    if (config_read_file(&config, dump_.c_str()) == CONFIG_TRUE) {
      config_setting_t* list = config_lookup(&config, "volumes");
      for (int i = 0; list != nullptr && i < config_setting_length(list); ++i) {
        config_setting_t* v = config_setting_get_elem(list, static_cast<unsigned>(i));
        if (Text(v, "customer") != customer || Text(v, "media") != media ||
            Text(v, "volume") != volume) {
          continue;
        }
        found.emplace();
        for (int j = 0; j < config_setting_length(v); ++j) {
          config_setting_t* s = config_setting_get_elem(v, static_cast<unsigned>(j));
          (*found)[config_setting_name(s)] = ValueText(s);
        }
      }
    }
    config_destroy(&config);
    return found;
  }
  // One setting of a volume, "" when absent (or the volume is gone: "<none>").
  std::string Field(const std::string& key, const std::string& name) const {
    const size_t a = key.find('.'), b = key.find('.', a + 1);
    auto v = Volume(key.substr(0, a), key.substr(a + 1, b - a - 1), key.substr(b + 1));
    if (!v) return "<none>";
    auto it = v->find(name);
    return it == v->end() ? "" : it->second;
  }

 private:
  static std::string Text(config_setting_t* s, const char* name) {
    const char* text = nullptr;
    return config_setting_lookup_string(s, name, &text) ? text : "";
  }
  static std::string ValueText(config_setting_t* s) {
    switch (config_setting_type(s)) {
      case CONFIG_TYPE_STRING: return config_setting_get_string(s);
      case CONFIG_TYPE_INT: return std::to_string(config_setting_get_int(s));
      case CONFIG_TYPE_INT64: return std::to_string(config_setting_get_int64(s));
      case CONFIG_TYPE_BOOL: return config_setting_get_bool(s) ? "true" : "false";
      default: return "?";
    }
  }

  vtest::TempDir dir_;
  vtest::ServerProcess server_;
  std::string dump_, log_;
};

// Lines of a text that contain a given text.
inline size_t CountOf(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

inline bool Has(const std::string& text, const std::string& needle) {
  return text.find(needle) != std::string::npos;
}

}  // namespace movetest
