// Shared helpers of the run-frame tests: a batch record logging into a temporary file.
#pragma once

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "QelBatch.h"

namespace batchtest {

// A batch record with prefix "QVM" whose message stream is a file in a temporary directory.
struct LoggedBatch {
  vtest::TempDir dir;
  std::string logPath = dir.File("log.txt");
  std::unique_ptr<FILE, int (*)(FILE*)> stream{std::fopen(logPath.c_str(), "w+"), &std::fclose};
  QelBatchControl ctl;

  LoggedBatch() {
    ctl.messageStream = stream.get();
    std::strcpy(ctl.messagePrefix, "QVM");
  }
  std::string Log() {
    std::fflush(stream.get());
    return vtest::ReadFile(logPath);
  }
  // The message texts (after the 17-character head) of the log lines.
  std::vector<std::string> Texts() { return TextsOf(Log()); }

  static std::vector<std::string> TextsOf(const std::string& log) {
    std::vector<std::string> texts;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) texts.push_back(line.size() > 17 ? line.substr(17) : "");
    return texts;
  }
};

inline uint32_t Crc(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

inline bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts)
    if (t == text) return true;
  return false;
}

}  // namespace batchtest
