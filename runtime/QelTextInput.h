// Line-by-line reading of a text tool's input: fixed-size reads into a cleared buffer, UTF-16
// input detected on the first line and converted, trailing line ends removed on request.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include "QelEncoding.h"

struct QelBatchControl;

class QelTextInput {
 public:
  // lineSize is the buffer size of one read (a read takes at most lineSize - 1 characters).
  // detectedMessage is logged at level 2 when the first line shows UTF-16 (none: no message).
  QelTextInput(QelBatchControl* batch, FILE* input, size_t lineSize,
               const char* detectedMessage = "Detected UNICODE input. Will convert to ASCII");

  // Reads the next line into line(); false at the end of the input or on a read error
  // (see failed()).
  bool Next();
  // Cuts the characters at the end of the line that are not printable (line end, CR).
  void TrimTrailingNonPrintable();

  char* line() { return buffer_.data(); }
  size_t length() const;
  size_t number() const { return number_; }  // number of the current line, from 1
  // True when reading stopped on an input error (logged at level 0).
  bool failed() const { return failed_; }

 private:
  QelBatchControl* batch_;
  FILE* input_;
  const char* detectedMessage_;
  std::vector<char> buffer_;
  QelEncoding encoding_;
  size_t number_ = 0;
  bool failed_ = false;
};
