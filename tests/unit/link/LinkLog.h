// A batch control record whose message lines are kept in memory as "N text" (level letter
// and text; prefix, number and time left out).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QelBatch.h"

namespace linktest {

class Log {
 public:
  Log() {
    stream_ = open_memstream(&buffer_, &size_);
    batch.messageStream = stream_;
  }
  ~Log() {
    batch.messageStream = stderr;
    std::fclose(stream_);
    std::free(buffer_);
  }
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  std::vector<std::string> Lines() {
    std::fflush(stream_);
    std::vector<std::string> lines;
    std::string all(buffer_, size_);
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      std::string line = all.substr(start, end - start);
      // "PPPNNNL-hh:mm:ss text" with the empty prefix: "000L-hh:mm:ss text".
      if (line.size() > 13) line = line.substr(3, 1) + " " + line.substr(14);
      lines.push_back(line);
      start = end + 1;
    }
    return lines;
  }
  std::string Text() {
    std::string all;
    for (const auto& line : Lines()) all += line + "\n";
    return all;
  }

  QelBatchControl batch;

 private:
  FILE* stream_ = nullptr;
  char* buffer_ = nullptr;
  size_t size_ = 0;
};

}  // namespace linktest
