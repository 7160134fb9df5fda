#include "QelEncoding.h"

void QelEncoding_Init(QelEncoding& rec) {
  rec.linesConverted = 0;
  rec.flags = 0;
}

void QelEncoding::CheckType(const unsigned char firstBytes[2]) {
  if (firstBytes[0] == 0xFF) {
    flags = firstBytes[1] == 0xFE ? kUtf16 : 0;
  } else if (firstBytes[0] == 0xFE) {
    flags = firstBytes[1] == 0xFF ? (kUtf16 | kBigEndian) : kBigEndian;
  }
}

void QelEncoding::ConvertToASCII(const char* line, size_t lineSize, char* output) {
  if (!(flags & kUtf16)) return;
  const bool bigEndian = flags & kBigEndian;
  // The first line starts with the byte-order mark. A later little-endian line starts with
  // the high byte of the previous line's newline.
  size_t at = linesConverted == 0 ? 2 : (bigEndian ? 0 : 1);
  const size_t low = bigEndian ? 1 : 0;
  size_t n = 0;
  for (; at + 1 < lineSize && line[at + low] != '\0'; at += 2) output[n++] = line[at + low];
  output[n] = '\0';
  ++linesConverted;
}
