#include "QelTextInput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "QelBatch.h"
#include "QelUtilities.h"

QelTextInput::QelTextInput(QelBatchControl* batch, FILE* input, size_t limit,
                           const char* detectedMessage)
    : batch_(batch),
      input_(input),
      limit_(limit),
      detectedMessage_(detectedMessage),
      buffer_(limit + 2, '\0') {}

int QelTextInput::Byte() {
  if (peekedAt_ < peekedCount_) return peeked_[peekedAt_++];
  return getc_unlocked(input_);
}

// The next character, '\n' for a line end, EOF at the end of the input or on an error.
int QelTextInput::Unit() {
  if (!utf16_) return Byte();
  const int first = Byte();
  if (first == EOF) return EOF;
  const int second = Byte();
  if (second == EOF) return EOF;  // an odd last byte is no character
  const unsigned unit = bigEndian_ ? (static_cast<unsigned>(first) << 8) | second
                                   : (static_cast<unsigned>(second) << 8) | first;
  return unit > 0xFF ? '?' : static_cast<int>(unit);
}

// Keeps c in the line; false when c starts the next piece of a split line instead.
bool QelTextInput::Keep(Taken& taken, int c) {
  if (split_ && taken.length == limit_) {
    taken.full = true;
    return false;
  }
  if (taken.length <= limit_) {
    buffer_[taken.length++] = static_cast<char>(c);
  } else {
    taken.dropped = true;
  }
  taken.last = c;
  return true;
}

void QelTextInput::TakeUnits(Taken& taken) {
  for (;;) {
    int c = held_;
    held_ = EOF;
    if (c == EOF && (c = Unit()) == EOF) return;
    if (c == '\n') {
      taken.newline = true;
      return;
    }
    if (!Keep(taken, c)) {
      held_ = c;
      return;
    }
  }
}

void QelTextInput::TakePlain(Taken& taken) {
  char* out = buffer_.data();
  const size_t room = split_ ? limit_ : limit_ + 1;
  for (;;) {
#ifdef __GLIBC__
    // Whole runs of the stream's buffer at a time, as getdelim does; getc_unlocked refills it.
    char* begin = input_->_IO_read_ptr;
    char* end = input_->_IO_read_end;
    if (begin < end) {
      char* stop = static_cast<char*>(std::memchr(begin, '\n', static_cast<size_t>(end - begin)));
      char* runEnd = stop != nullptr ? stop : end;
      const size_t run = static_cast<size_t>(runEnd - begin);
      const size_t copy = std::min(run, room - taken.length);
      std::memcpy(out + taken.length, begin, copy);
      taken.length += copy;
      if (copy > 0) taken.last = static_cast<unsigned char>(begin[copy - 1]);
      if (copy < run && split_) {
        input_->_IO_read_ptr = begin + copy;
        taken.full = true;
        return;
      }
      if (copy < run) {
        taken.dropped = true;
        taken.last = static_cast<unsigned char>(runEnd[-1]);
      }
      input_->_IO_read_ptr = stop != nullptr ? stop + 1 : end;
      if (stop != nullptr) {
        taken.newline = true;
        return;
      }
      continue;
    }
#endif
    const int c = getc_unlocked(input_);
    if (c == EOF) return;
    if (c == '\n') {
      taken.newline = true;
      return;
    }
    if (!Keep(taken, c)) {
      ungetc(c, input_);
      return;
    }
  }
}

bool QelTextInput::Next() {
  // Each line is a safe point; after Ctrl-C the end of the input is not a normal end.
  QelBatch_SafePoint();
  const bool newLine = !continues_;
  continues_ = false;
  length_ = 0;
  ending_ = "";
  cut_ = false;
  buffer_[0] = '\0';
  if (ended_) return false;
  if (!started_) {
    started_ = true;
    // Only a possible byte-order mark is read ahead, so nothing past the first line is taken
    // from a stream that others read on.
    const int a = Byte();
    const int b = (a == 0xFF || a == 0xFE) ? Byte() : EOF;
    if ((a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF)) {
      utf16_ = true;
      bigEndian_ = a == 0xFE;
      if (detectedMessage_ != nullptr && batch_ != nullptr)
        batch_->Print(QEL_INFO, 0, "%s", detectedMessage_);
    } else {
      if (a != EOF) peeked_[peekedCount_++] = a;
      if (b != EOF) peeked_[peekedCount_++] = b;
    }
  }

  // One character past the limit is kept, so that a CR before the newline does not count.
  Taken taken;
  errno = 0;
  flockfile(input_);
  if (utf16_ || peekedAt_ < peekedCount_ || held_ != EOF) {
    TakeUnits(taken);
  } else {
    TakePlain(taken);
  }
  funlockfile(input_);
  QelBatch_SafePoint();
  size_t n = taken.length;
  const bool newline = taken.newline;
  const int last = taken.last;
  const bool dropped = taken.dropped;

  if (taken.full) {
    ++number_;
    if (newLine) ++wholeLines_;
    continues_ = true;
    buffer_[n] = '\0';
    length_ = n;
    return true;
  }
  if (!newline) {
    ended_ = true;
    if (std::ferror(input_)) {
      error_ = errno != 0 ? errno : EIO;
      failed_ = true;
      if (batch_ != nullptr)
        batch_->Print(QEL_ERROR, 0, "Read of the input failed (%s)", std::strerror(error_));
      return false;
    }
    if (n == 0 && last == EOF) return false;
  }
  if (newline) {
    ending_ = "\n";
    if (last == '\r') {
      ending_ = "\r\n";
      if (!dropped) --n;
    }
  }
  ++number_;
  if (newLine) ++wholeLines_;
  if (n > limit_) {
    n = limit_;
    cut_ = true;
    ++cutLines_;
    if (warnLong_ && batch_ != nullptr)
      batch_->Print(QEL_WARNING, 0,
                    "Line %zu is longer than %zu characters: the rest of it is ignored", number_,
                    limit_);
  }
  buffer_[n] = '\0';
  length_ = n;
  return true;
}

void QelTextInput::StripNonPrintable() {
  size_t out = 0;
  for (size_t i = 0; i < length_; ++i) {
    if (QelIsPrintable(buffer_[i])) buffer_[out++] = buffer_[i];
  }
  length_ = out;
  buffer_[out] = '\0';
}

void QelTextInput::TrimTrailingNonPrintable() {
  while (length_ > 0 && !QelIsPrintable(buffer_[length_ - 1])) --length_;
  buffer_[length_] = '\0';
}

bool QelTextInput::Blank() const {
  for (size_t i = 0; i < length_; ++i) {
    if (!QelIsBlank(buffer_[i])) return false;
  }
  return true;
}
