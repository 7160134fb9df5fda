// A batch control record whose messages are kept for a test, without their times.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <string>

#include "QelBatch.h"

class FileLogCapture {
 public:
  FileLogCapture() : stream_(std::tmpfile(), &std::fclose) {
    ctl.messageStream = stream_.get();
    std::strcpy(ctl.messagePrefix, "QVM");
  }

  // The lines written so far, each "QVM001N text".
  std::string Text() {
    std::fflush(stream_.get());
    std::rewind(stream_.get());
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream_.get())) > 0) text.append(buffer, n);
    std::fseek(stream_.get(), 0, SEEK_END);
    static const std::regex time("-[0-9]{2}:[0-9]{2}:[0-9]{2} ");
    return std::regex_replace(text, time, " ");
  }

  QelBatchControl ctl;

 private:
  std::unique_ptr<FILE, int (*)(FILE*)> stream_;
};
