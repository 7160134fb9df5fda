// Shared pieces of the fuzz targets: a quiet batch record and scratch files.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "QelBatch.h"

namespace fuzz {

// A batch record whose messages go nowhere.
inline QelBatchControl& QuietBatch() {
  static QelBatchControl batch;
  static const bool ready = [] {
    batch.messageStream = std::fopen("/dev/null", "w");
    return batch.messageStream != nullptr;
  }();
  if (!ready) std::abort();
  return batch;
}

// A scratch directory for the life of the process, removed with its files when the process ends.
inline const std::string& ScratchDir() {
  struct Scratch {
    std::string path;
    Scratch() {
      char name[] = "/tmp/vella-fuzz-XXXXXX";
      const char* made = mkdtemp(name);
      if (made == nullptr) std::abort();
      path = made;
    }
    ~Scratch() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Scratch dir;
  return dir.path;
}

// Writes bytes to a file of the scratch directory and returns its path.
inline std::string WriteScratch(const char* name, std::string_view bytes) {
  const std::string path = ScratchDir() + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    std::abort();
  std::fclose(file);
  return path;
}

// Splits an input at the first separator line "\n====\n" (the second part is empty without it).
inline void SplitInput(std::string_view input, std::string_view& first, std::string_view& second) {
  constexpr std::string_view kSeparator = "\n====\n";
  const size_t at = input.find(kSeparator);
  first = input.substr(0, at);
  second = at == std::string_view::npos ? std::string_view() : input.substr(at + kSeparator.size());
}

}  // namespace fuzz
