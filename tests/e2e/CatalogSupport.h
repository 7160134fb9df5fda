// The catalog builders against the stand-in: runs in UTC with CSV reports, and the fields of
// the records they sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Standin.h"

// True when a log line carries the text at level 0 ("QVM000E-hh:mm:ss text").
inline bool LoggedAsError(const std::string& err, const std::string& text) {
  const size_t at = err.find(text);
  return at != std::string::npos && at >= 11 && err.compare(at - 11, 2, "E-") == 0;
}

// The stand-in on the catalog fixture; programs run in its directory.
struct CatalogStandin : vtest::Standin {
  // arguments: more stand-in options (faults).
  explicit CatalogStandin(const std::vector<std::string>& arguments = {}) {
    EXPECT_TRUE(Start("catalog-vault.cfg", "", arguments));
  }

  vtest::RunResult Run(const std::string& program, const std::vector<std::string>& options,
                       const std::string& input,
                       const std::map<std::string, std::string>& env = {}) {
    vtest::RunOptions o;
    o.args = options;
    o.stdinData = input;
    o.cwd = dir();
    o.env = {{"TZ", "UTC"}, {"KRVOREPORTFORMAT", "CSV"}, {"KRVOCSVNOHEADER", "1"}};
    for (const auto& [name, value] : env) o.env[name] = value;
    return vtest::Standin::Run(program, o);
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
