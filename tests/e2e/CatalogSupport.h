// The catalog builders against the stand-in: runs in UTC with CSV reports, and the records
// they sent, read back from the request log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Harness.h"

// True when a log line carries the text at level 0 ("QVM000E-hh:mm:ss text").
inline bool LoggedAsError(const std::string& err, const std::string& text) {
  const size_t at = err.find(text);
  return at != std::string::npos && at >= 11 && err.compare(at - 11, 2, "E-") == 0;
}

struct CatalogStandin {
  vtest::TempDir dir;
  vtest::ServerProcess server;
  std::string requests = dir.File("requests.log");

  // extra: more stand-in options (faults).
  explicit CatalogStandin(const std::vector<std::string>& extra = {}) {
    vtest::RunOptions o;
    o.args = {"--fixture", vtest::FixturePath("catalog-vault.cfg"), "--port", "0",
              "--request-log", requests, "--quiet"};
    o.args.insert(o.args.end(), extra.begin(), extra.end());
    EXPECT_TRUE(server.Start(vtest::BinPath("vellamorn-standin"), o));
  }

  vtest::RunResult Run(const std::string& program, const std::vector<std::string>& options,
                       const std::string& input,
                       const std::map<std::string, std::string>& env = {}) {
    vtest::RunOptions o;
    o.args = {"-S", "batch:-secret@127.0.0.1:" + std::to_string(server.port())};
    o.args.insert(o.args.end(), options.begin(), options.end());
    o.stdinData = input;
    o.cwd = dir.path();
    o.env = {{"TZ", "UTC"}, {"KRVOREPORTFORMAT", "CSV"}, {"KRVOCSVNOHEADER", "1"}};
    for (const auto& [name, value] : env) o.env[name] = value;
    o.unsetEnv = {"KRVOSERVERPROXY", "KRVOSTDERRDIR", "KRVOSLACKURL", "KRVOREPORTCOLUMNDELETE"};
    return vtest::RunProgram(program, o);
  }

  // The data of every request of function, in the order sent.
  std::vector<std::string> Sent(int function) const {
    std::vector<std::string> out;
    const std::string log = vtest::ReadFile(requests);
    const std::string head = "function=" + std::to_string(function) + " ";
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find('\n', at);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(at, end - at);
      at = end + 1;
      if (line.compare(0, head.size(), head) != 0) continue;
      const std::string hex = line.substr(line.find("data=") + 5);
      std::string bytes;
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      out.push_back(bytes);
    }
    return out;
  }
};

// Fields of a record: little-endian integers and NUL-padded texts at their offsets.
inline int64_t RecordInt(const std::string& record, size_t offset, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i)
    value |= static_cast<uint64_t>(static_cast<uint8_t>(record.at(offset + i))) << (8 * i);
  return static_cast<int64_t>(value);
}
inline std::string RecordText(const std::string& record, size_t offset, size_t width) {
  const std::string field = record.substr(offset, width);
  return field.substr(0, strnlen(field.data(), width));
}
