// Runs a reporting program against a stand-in started on a fixture plus extra fixture text,
// with the report as CSV and time fixed to UTC.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Harness.h"

class ReportRun {
 public:
  // Starts the stand-in on the fixture file (under tests/fixtures) with extra text appended;
  // arguments are added to the stand-in's command line (fault options).
  bool Start(const std::string& fixture, const std::string& extra = "",
             const std::vector<std::string>& arguments = {}) {
    const std::string path = dir_.File("fixture.cfg");
    vtest::WriteFile(path, vtest::ReadFile(vtest::FixturePath(fixture)) + "\n" + extra + "\n");
    requestLog_ = dir_.File("requests.log");
    vtest::RunOptions o;
    o.args = {"--fixture", path, "--port", "0", "--request-log", requestLog_, "--quiet"};
    o.args.insert(o.args.end(), arguments.begin(), arguments.end());
    return server_.Start(vtest::BinPath("vellamorn-standin"), o);
  }

  std::string Logon() const {
    return "batch:-secret@127.0.0.1:" + std::to_string(server_.port());
  }

  // Runs the program with the logon string as -S and the other arguments; env adds to or
  // replaces the defaults (CSV reports, UTC).
  vtest::RunResult Run(const std::string& program, std::vector<std::string> args,
                       const std::map<std::string, std::string>& env = {},
                       bool withLogon = true) const {
    vtest::RunOptions o;
    if (withLogon) args.insert(args.begin(), {"-S", Logon()});
    o.args = args;
    o.env = {{"KRVOREPORTFORMAT", "CSV"}, {"TZ", "UTC"}};
    for (const auto& [name, value] : env) o.env[name] = value;
    o.unsetEnv = {"KRVOSERVERPROXY", "KRVOSTDERRDIR", "KRVOSLACKURL", "KRVOAPILOGDIR",
                  "QELDATERANGEOFFSETFILE", "KRVOCSVNOHEADER", "KRVOREPORTCOLUMNDELETE"};
    return vtest::RunProgram(program, o);
  }

  // The request log lines of one function code.
  std::vector<std::string> Requests(unsigned function) const {
    std::vector<std::string> lines;
    const std::string all = vtest::ReadFile(requestLog_);
    const std::string tag = "function=" + std::to_string(function) + " ";
    size_t from = 0;
    while (from < all.size()) {
      size_t end = all.find('\n', from);
      if (end == std::string::npos) end = all.size();
      const std::string line = all.substr(from, end - from);
      if (line.compare(0, tag.size(), tag) == 0) lines.push_back(line);
      from = end + 1;
    }
    return lines;
  }

  std::string dir(const std::string& name) const { return dir_.File(name); }

 private:
  vtest::TempDir dir_;
  vtest::ServerProcess server_;
  std::string requestLog_;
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
