// A batch control record whose message lines are captured for comparison (times masked).
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QelBatch.h"

class CapturedLog {
 public:
  CapturedLog() : file_(std::tmpfile()) {
    std::strcpy(batch.messagePrefix, "QVM");
    batch.messageStream = file_;
  }
  ~CapturedLog() {
    batch.messageStream = stderr;
    if (file_ != nullptr) std::fclose(file_);
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  // Lines written so far as "QVM000N text" (the time left out), and forgets them.
  std::vector<std::string> Take() {
    std::vector<std::string> lines;
    std::fflush(file_);
    std::rewind(file_);
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, file_) != nullptr) {
      std::string line(buffer);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      // "QVM000N-hh:mm:ss text": keep the head up to the level letter and the text.
      if (line.size() > 17) line = line.substr(0, 7) + " " + line.substr(17);
      lines.push_back(line);
    }
    std::fclose(file_);
    file_ = std::tmpfile();
    batch.messageStream = file_;
    return lines;
  }

  // True when one captured line (not yet taken) equals the text.
  static bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }

  QelBatchControl batch;

 private:
  FILE* file_;
};
