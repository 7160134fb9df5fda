#include "QelTextInput.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "QelBatch.h"

QelTextInput::QelTextInput(QelBatchControl* batch, FILE* input, size_t lineSize,
                           const char* detectedMessage)
    : batch_(batch), input_(input), detectedMessage_(detectedMessage), buffer_(lineSize, '\0') {
  QelEncoding_Init(encoding_);
}

bool QelTextInput::Next() {
  // Each line is a safe point; after Ctrl-C the end of the input is not a normal end.
  QelBatch_SafePoint();
  // UTF-16 conversion relies on the bytes after a read being zero; other input is read as text.
  if (number_ == 0 || (encoding_.flags & QelEncoding::kUtf16))
    std::fill(buffer_.begin(), buffer_.end(), '\0');
  if (std::fgets(buffer_.data(), static_cast<int>(buffer_.size()), input_) == nullptr) {
    QelBatch_SafePoint();
    if (std::ferror(input_)) {
      batch_->Print(QEL_ERROR, 0, "Read of the input failed (%s)", std::strerror(errno));
      failed_ = true;
    }
    return false;
  }
  if (++number_ == 1) {
    encoding_.CheckType(reinterpret_cast<const unsigned char*>(buffer_.data()));
    if ((encoding_.flags & QelEncoding::kUtf16) && detectedMessage_ != nullptr)
      batch_->Print(QEL_INFO, 0, "%s", detectedMessage_);
  }
  if (encoding_.flags & QelEncoding::kUtf16) {
    // The high byte of a little-endian file's last newline is read on its own: not a line.
    if (std::feof(input_) &&
        std::all_of(buffer_.begin(), buffer_.end(), [](char c) { return c == 0; }))
      return false;
    encoding_.ConvertToASCII(buffer_.data(), buffer_.size(), buffer_.data());
  }
  return true;
}

size_t QelTextInput::length() const { return std::strlen(buffer_.data()); }

void QelTextInput::TrimTrailingNonPrintable() {
  size_t n = length();
  while (n > 0 && !std::isprint(static_cast<unsigned char>(buffer_[n - 1]))) buffer_[--n] = '\0';
}
