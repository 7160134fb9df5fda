/*
 * Computes chainable CRC-32 values and reads the three-byte seal mixed into the second log value.
 * The tables are built at compile time, and the checksum takes eight bytes per step before
 * finishing byte by byte.
 */
#include "QelLogSignature.h"

#include <endian.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][i] = c;
  }
  for (size_t t = 1; t < tables.size(); ++t) {
    for (size_t i = 0; i < 256; ++i) {
      // Table t holds the effect of a byte followed by t zero bytes, which lets eight lookups be
      // combined at once.
      tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFF];
    }
  }
  return tables;
}

constexpr CrcTables kCrc = MakeCrcTables();

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool QelLogSignature_Seal(unsigned char seal[3]) {
  std::memcpy(seal, kQelLogSealDefault, 3);
  const char* text = std::getenv(kQelLogSealVariable);
  if (text == nullptr) return true;
  if (std::strlen(text) != 6) return false;
  // Parsed aside, so a malformed variable returns false with the default seal intact; "0aFf10"
  // gives bytes 10, 255 and 16.
  unsigned char parsed[3];
  for (int i = 0; i < 3; ++i) {
    int high = HexDigit(text[2 * i]);
    int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    parsed[i] = static_cast<unsigned char>(high * 16 + low);
  }
  std::memcpy(seal, parsed, 3);
  return true;
}

uint32_t QelLogSignature_Crc(uint32_t crc, const void* data, size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  // Undoes the final inversion of an earlier call, so passing its result continues the same
  // checksum; a new one starts from 0.
  crc = ~crc;
  while (length >= 8) {
    uint32_t low;
    uint32_t high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + 4, 4);
    low = le32toh(low) ^ crc;
    high = le32toh(high);
    crc = kCrc[7][low & 0xFF] ^ kCrc[6][(low >> 8) & 0xFF] ^ kCrc[5][(low >> 16) & 0xFF] ^
          kCrc[4][low >> 24] ^ kCrc[3][high & 0xFF] ^ kCrc[2][(high >> 8) & 0xFF] ^
          kCrc[1][(high >> 16) & 0xFF] ^ kCrc[0][high >> 24];
    p += 8;
    length -= 8;
  }
  while (length-- > 0) crc = kCrc[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t QelLogSignature_Value2(uint32_t value1, const unsigned char seal[3]) {
  // When value1 is the checksum of some data, this equals the checksum of that data followed by
  // the seal.
  return QelLogSignature_Crc(value1, seal, 3);
}
