// Shared helpers of the report writer tests: captured output, environment, golden files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Harness.h"
#include "QelReport.h"

namespace rtest {

// A memory stream that a report writes to.
class Captured {
 public:
  // open_memstream keeps the addresses of data_ and size_ and updates them as the stream is
  // flushed or closed.
  Captured() : file_(open_memstream(&data_, &size_)) {}
  ~Captured() {
    // The stream is closed before the buffer is freed, because closing still writes to the buffer;
    // the buffer itself belongs to the caller.
    std::fclose(file_);
    std::free(data_);
  }
  // A copy would share the stream and the buffer, and both would be released twice.
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;
  FILE* file() const { return file_; }
  std::string Text() {
    // data_ and size_ are current only after a flush, and the buffer may move as it grows, so the
    // text is returned as a copy. Writing can go on afterwards.
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  // Declared last on purpose: members are initialized in this order, so the null and zero above
  // cannot overwrite what open_memstream stores.
  FILE* file_;
};

// Every variable the writer reads, cleared for the test and restored after it.
class ReportEnv {
 public:
  ReportEnv() {
    for (const char* name : kNames) {
      Set(name, std::nullopt);
    }
    // Fixes the local time zone, so that times in headings do not depend on the machine. Set
    // records the old zone like any other variable.
    Set("TZ", "UTC");
  }
  ~ReportEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
    // The C library keeps its own copy of the zone, which must follow the restored TZ.
    tzset();
  }
  ReportEnv(const ReportEnv&) = delete;
  ReportEnv& operator=(const ReportEnv&) = delete;

  // Sets a variable, or removes it for nullopt. Names outside kNames are restored as well.
  void Set(const std::string& name, std::optional<std::string> value) {
    // The old value is saved the first time a name is set. Saving it again on a second call would
    // record the test's own value and restore that.
    if (saved_.end() == std::find_if(saved_.begin(), saved_.end(),
                                     [&](const auto& entry) { return entry.first == name; })) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
    tzset();
  }

 private:
  static constexpr const char* kNames[] = {
      "REQUEST_URI",
      "QUERY_STRING",
      "REQUEST_METHOD",
      "KRVOREPORTFORMAT",
      "KRVOREPORTCOLUMNDELETE",
      "KRVOCSVNOHEADER",
      "KRVOREPORTHTMLLOGO",
      "KRVOPDFPAGESIZE",
      "KRVOPDFORIENTATION",
      "KRVOPDFOUTPUTPATH",
      "KRVOPDFLOGOPATH",
      "KRVOPDFBLANKPAGETEXT",
      "KRVOEXCELOUTPUTPATH",
      "KRVOREPORTTITLE007",
      "KRVODROPREPORT007",
      "KRVOREPORTCOLUMNDELETE007",
      "KRVOREPORTTITLE008",
      "KRVODROPREPORT008",
  };
  // Name and former value; nullopt means that the variable was not set and is removed again.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Time lines of headings vary: replaced by a fixed text.
inline std::string MaskTimes(const std::string& text) {
  // Matches, for example, "Sunday, March 28, 2021 - 01:59:59 (UTC)"; it relies on the UTC zone
  // that ReportEnv sets.
  static const std::regex time(
      "(Sunday|Monday|Tuesday|Wednesday|Thursday|Friday|Saturday), [A-Z][a-z]+ [0-9]{2}, "
      "[0-9]{4} - [0-9]{2}:[0-9]{2}:[0-9]{2} \\(UTC\\)");
  return std::regex_replace(text, time, "<TIME>");
}

// Runs a command through the shell; its standard output.
inline std::string Shell(const std::string& command) {
  // Stays empty when the shell cannot be started. The command's exit status is not passed on, so
  // callers judge by the output.
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      out.append(buffer, got);
    }
    pclose(pipe);
  }
  return out;
}

inline size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  // Moves on by one character after a match, so overlapping matches count: "aa" is found twice in
  // "aaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

}  // namespace rtest
