// Shared helpers of the script parser and import engine tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "Harness.h"
#include "QelBatch.h"
#include "QelINIParse.h"
#include "QelImport.h"

namespace importtest {

// A batch control record whose messages go to a temporary file.
class CapturedLog {
 public:
  CapturedLog() : stream_(std::tmpfile()) { ctl.messageStream = stream_; }
  ~CapturedLog() {
    ctl.messageStream = stderr;
    std::fclose(stream_);
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  // Message texts written so far, one per line, without the line heads.
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const std::string& line : Lines())
      texts.push_back(line.size() > 14 ? line.substr(14) : line);
    return texts;
  }
  // Whole log text.
  std::string Text() const {
    std::fflush(stream_);
    std::string text;
    std::rewind(stream_);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream_)) > 0) text.append(buffer, n);
    std::fseek(stream_, 0, SEEK_END);
    return text;
  }
  bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }
  void Clear() {
    std::fflush(stream_);
    std::fclose(stream_);
    stream_ = std::tmpfile();
    ctl.messageStream = stream_;
  }

  QelBatchControl ctl;

 private:
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    const std::string text = Text();
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  FILE* stream_;
};

// Reads a whole stream written by a report (flushed, from the start).
inline std::string StreamText(FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
  return text;
}

// "read/page FIELD=value#translation ..." for every field with a value.
inline std::string Render(QelImport& e) {
  std::string text = std::to_string(e.recordsRead) + "/" + std::to_string(e.indexInPage);
  for (const auto& field : e.fields) {
    if (field->value == nullptr) continue;
    text += " " + std::string(field->name) + "=" + field->value + "#" +
            std::to_string(field->matchedTranslation);
  }
  return text;
}

// Writes text as the file name in dir and returns its path.
inline std::string ScriptFile(const vtest::TempDir& dir, const std::string& text,
                              const char* name = "test.vmidef") {
  const std::string path = dir.File(name);
  vtest::WriteFile(path, text);
  return path;
}

// Registers S(text), which records the (substituted) texts it is given.
inline void AddRecorder(QelINIParse& ini, std::vector<std::string>& seen) {
  QelINIFunction* s =
      ini.AddFunction("S", "Records one text", 1, [&seen](QelINIParse&, int, char** v) {
        seen.emplace_back(v[1]);
        return QELINI_OK;
      });
  ini.AddArgument(s, 0, "Text", QELINI_STRING, 0, 2048);
}

}  // namespace importtest
