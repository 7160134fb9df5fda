#include "QelLogSignature.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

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

uint32_t QelLogSignature_Value2(uint32_t value1, const unsigned char seal[3]) {
  return static_cast<uint32_t>(crc32(value1, seal, 3));
}
