// Verifies the CRC lines of a message log read on standard input; a log appended to by several
// runs holds one CRC line per run, and each run is checked on its own.
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "QelBatchFrame.h"
#include "QelFormat.h"
#include "QelLogSignature.h"

namespace {

constexpr size_t kHeadLength = 17;   // "QVM", number, letter, "-", time, blank
constexpr size_t kReadLength = 599;  // a line is examined in reads of at most this many bytes
constexpr char kCrcText[] = "CRC values for this session:";

bool IsCrcLine(const char* read, size_t length) {
  return length > kHeadLength &&
         std::memcmp(read + kHeadLength, kCrcText, sizeof kCrcText - 1) == 0;
}

// The message number of a log line's head ("QVM" and three digits), or -1.
int MessageNumber(const char* read, size_t length) {
  if (length < kHeadLength) return -1;
  int number = 0;
  for (int i = 3; i < 6; ++i) {
    if (read[i] < '0' || read[i] > '9') return -1;
    number = number * 10 + (read[i] - '0');
  }
  return number;
}

// One of the closing lines Exit writes after the CRC line (records 992, bytes 993, end 999),
// later than the closing line before it; a message filter may have kept some of them out.
int ClosingNumber(const char* read, size_t length, int previous) {
  const int number = MessageNumber(read, length);
  const bool closing = number == 992 || number == 993 || number == 999;
  return closing && number > previous && read[6] == 'N' && read[7] == '-' ? number : 0;
}

// Runs the chain over the input. A run begins at the input's first line or at the first line
// after the closing lines of the run before, whatever that line says (a run may log before its
// banner, and a logged value may look like a banner); its CRC line checks it. A run that reaches
// the end of the input without a CRC line cannot be verified. Only the current read is held, so
// a line of any length costs one pass and kReadLength bytes.
class Checker {
 public:
  Checker(QelBatchControl* ctl, const unsigned char seal[3]) : ctl_(ctl), seal_(seal) {}

  void Feed(const char* data, size_t size) {
    while (size > 0) {
      size_t take = std::min(size, kReadLength - held_);
      const void* nl = std::memchr(data, '\n', take);
      const bool lineEnds = nl != nullptr;
      if (lineEnds) take = static_cast<size_t>(static_cast<const char*>(nl) - data) + 1;
      std::memcpy(read_ + held_, data, take);
      held_ += take;
      data += take;
      size -= take;
      if (lineEnds || held_ == kReadLength) Examine(lineEnds);
    }
  }

  void Finish() {
    if (held_ > 0) Examine(true);
    if (chained_) Unverified();
  }

  unsigned verified = 0;
  unsigned failed = 0;

 private:
  void Examine(bool lineEnds) {
    int closing = 0;
    if (held_ > kHeadLength + sizeof kCrcText - 1 && IsCrcLine(read_, held_)) {
      Check(read_, held_);
      chain_ = crc32(0L, Z_NULL, 0);
      chained_ = false;
      closing_ = 991;
      skipping_ = !lineEnds;
    } else if (lineStart_ ? closing_ != 0 && (closing = ClosingNumber(read_, held_, closing_)) != 0
                          : skipping_) {
      // The run's closing lines, and the rest of a long one, are not chained.
      if (closing != 0) closing_ = closing;
      skipping_ = !lineEnds;
    } else {
      chain_ = crc32(chain_, reinterpret_cast<const Bytef*>(read_), static_cast<uInt>(held_));
      chained_ = true;
      closing_ = 0;
      skipping_ = false;
    }
    lineStart_ = lineEnds;
    held_ = 0;
  }

  void Check(const char* read, size_t length) {
    const uint32_t value1 = static_cast<uint32_t>(chain_);
    const std::string expected =
        QelFormat("%s %#lx (%#lx)\n", kCrcText, static_cast<unsigned long>(value1),
                  static_cast<unsigned long>(QelLogSignature_Value2(value1, seal_)));
    if (expected.size() == length - kHeadLength &&
        std::memcmp(expected.data(), read + kHeadLength, expected.size()) == 0) {
      ctl_->Print(QEL_NOTICE, 0, "CRC OK");
      ++verified;
    } else {
      ctl_->Print(QEL_ERROR, 0, "CRC Error");
      ++failed;
    }
  }

  // A run that ended without its CRC line (killed, or cut off) holds nothing to check against.
  void Unverified() {
    ctl_->Print(QEL_ERROR, 0, "CRC Missing");
    ++failed;
    chained_ = false;
  }

  QelBatchControl* ctl_;
  const unsigned char* seal_;
  char read_[kReadLength];
  size_t held_ = 0;        // bytes of the current read in read_
  bool lineStart_ = true;  // the current read starts a line
  bool chained_ = false;   // lines were chained since the input's start or the last CRC line
  int closing_ = 0;        // after a CRC line: the number of the last closing line seen
  bool skipping_ = false;  // the current line is a CRC or closing line read in parts
  uLong chain_ = crc32(0L, Z_NULL, 0);
};

}  // namespace

int main(int argc, char** argv) {
  QelBatchFrame frame(argc, argv, "KRVO10CRC",
                      "this program will verify the digital signature of a Vellamorn Report");
  QelBatchControl* ctl = frame.ctl;

  unsigned char seal[3];
  if (!QelLogSignature_Seal(seal)) {
    ctl->Print(QEL_ERROR, 0, "Variable %s is not six hexadecimal digits", kQelLogSealVariable);
    return frame.End(1);
  }
  Checker checker(ctl, seal);
  std::vector<char> block(1 << 16);
  size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), stdin)) > 0)
    checker.Feed(block.data(), got);
  if (std::ferror(stdin)) {
    ctl->Print(QEL_ERROR, 0, "Read of the input failed (%s)", std::strerror(errno));
    return frame.End(1);
  }
  checker.Finish();
  if (checker.verified == 0 && checker.failed == 0)
    ctl->Print(QEL_ERROR, 0, "No run found in the input");
  // Every signature in the input must hold; one forged run must not hide behind a good one.
  return frame.End(checker.verified > 0 && checker.failed == 0 ? 0 : 1);
}
