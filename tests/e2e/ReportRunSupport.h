// Runs a reporting program against a stand-in started on a fixture plus extra fixture text,
// with the report as CSV and time fixed to UTC.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Standin.h"

class ReportRun : public vtest::Standin {
 public:
  // Runs the program with the logon string as -S and the other arguments; env adds to or
  // replaces the defaults (CSV reports, UTC).
  vtest::RunResult Run(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {}) const {
    vtest::RunOptions o;
    o.args = args;
    o.env = {{"KRVOREPORTFORMAT", "CSV"}, {"TZ", "UTC"}};
    for (const auto& [name, value] : env) o.env[name] = value;
    return vtest::Standin::Run(program, o);
  }
};

// True when text holds every one of the parts, in this order.
inline bool HoldsInOrder(const std::string& text, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const std::string& part : parts) {
    at = text.find(part, at);
    if (at == std::string::npos) return false;
    at += part.size();
  }
  return true;
}
