// UTF-16 detection and conversion of text read line by line.
#pragma once

#include <cstddef>
#include <cstdint>

struct QelEncoding {
  static constexpr uint32_t kBigEndian = 0x1;
  static constexpr uint32_t kUtf16 = 0x2;

  uint32_t linesConverted = 0;
  uint32_t flags = 0;

  // Looks at the first two bytes of a file for a UTF-16 byte-order mark.
  void CheckType(const unsigned char firstBytes[2]);
  // Keeps the low byte of each 16-bit unit of one line read with fgets into a buffer of
  // lineSize bytes that was zeroed before the read, up to a low byte of 0. output has room for
  // lineSize / 2 + 1 bytes and may be line itself. Does nothing unless the input is UTF-16.
  void ConvertToASCII(const char* line, size_t lineSize, char* output);
};

void QelEncoding_Init(QelEncoding& rec);
