// Movement programs against the stand-in: a program run, and the volumes of the dump read
// back.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Standin.h"

namespace movetest {

// The stand-in with its dump; programs run with CSV reports without a header line.
class Standin : public vtest::Standin {
 public:
  // Starts on a fixture of tests/fixtures, with extra fixture text appended to a copy of it.
  bool Start(const std::string& fixture, const std::string& extra = "") {
    vtest::StandinOptions options;
    options.extra = extra;
    options.dump = true;
    return vtest::Standin::Start(fixture, options);
  }

  // Runs a program logged on to this server; the logon option comes first.
  vtest::RunResult Run(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {}) const {
    vtest::RunOptions o;
    o.args = args;
    o.env = env;
    o.env.emplace("KRVOREPORTFORMAT", "CSV");
    o.env.emplace("KRVOCSVNOHEADER", "1");
    return vtest::Standin::Run(program, o);
  }

  // The settings of one volume in the dump as texts (numbers in decimal). None when the volume
  // is not in the dump.
  std::optional<vtest::DumpGroup> Volume(const std::string& customer, const std::string& media,
                                         const std::string& volume) const {
    return DumpVolume(customer, media, volume);
  }
  // One setting of a volume, "" when absent (or the volume is gone: "<none>").
  std::string Field(const std::string& key, const std::string& name) const {
    const size_t a = key.find('.'), b = key.find('.', a + 1);
    auto v = Volume(key.substr(0, a), key.substr(a + 1, b - a - 1), key.substr(b + 1));
    if (!v) return "<none>";
    auto it = v->find(name);
    return it == v->end() ? "" : it->second;
  }
};

// Lines of a text that contain a given text.
inline size_t CountOf(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

using vtest::Has;

}  // namespace movetest
