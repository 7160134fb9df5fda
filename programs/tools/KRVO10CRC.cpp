// Verifies the CRC line of a message log read on standard input.
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "QelBatch.h"
#include "QelFormat.h"
#include "QelLogSignature.h"
#include "QelVersion.h"

namespace {

QelBatchControl oQelBatchControl;

constexpr size_t kHeadLength = 17;  // "QVM", number, letter, "-", time, blank
constexpr char kCrcText[] = "CRC values for this session:";

bool IsCrcLine(const char* line, size_t length) {
  return length > kHeadLength &&
         std::strncmp(line + kHeadLength, kCrcText, sizeof kCrcText - 1) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  QelBatchControl* ctl = &oQelBatchControl;
  QelBatch_Init(ctl);
  ctl->argc = argc;
  ctl->argv = argv;
  QEL_BATCH_SET(ctl, "KRVO10CRC", "this program will verify the digital signature of a Vellamorn Report");
  ctl->Start(nullptr);

  unsigned char seal[3];
  if (!QelLogSignature_Seal(seal)) {
    ctl->Print(QEL_ERROR, 0, "Variable %s is not six hexadecimal digits", kQelLogSealVariable);
    return 1;
  }

  uLong chain = crc32(0L, Z_NULL, 0);
  unsigned verified = 0, failed = 0;
  char line[600];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    const size_t length = std::strlen(line);
    if (!IsCrcLine(line, length)) {
      chain = crc32(chain, reinterpret_cast<const Bytef*>(line), static_cast<uInt>(length));
      continue;
    }
    const uint32_t value1 = static_cast<uint32_t>(chain);
    const std::string expected =
        QelFormat("%s %#lx (%#lx)\n", kCrcText, static_cast<unsigned long>(value1),
                  static_cast<unsigned long>(QelLogSignature_Value2(value1, seal)));
    if (expected == line + kHeadLength) {
      ctl->Print(QEL_NOTICE, 0, "CRC OK");
      ++verified;
    } else {
      ctl->Print(QEL_ERROR, 0, "CRC Error");
      ++failed;
    }
  }
  if (std::ferror(stdin)) {
    ctl->Print(QEL_ERROR, 0, "Read of the input failed");
    return 1;
  }
  // Every signature in the input must hold; one forged run must not hide behind a good one.
  return verified > 0 && failed == 0 ? 0 : 1;
}
