#include <zlib.h>

#include "QelTCPClient.h"

namespace {
constexpr size_t kSmallestCompressed = 65;  // data of 64 bytes or fewer goes out as it is
}

bool QelTCPClient_Shrink(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  out.clear();
  if (size < kSmallestCompressed || !data) return false;
  out.resize(size);
  uLongf length = size;
  if (compress2(out.data(), &length, data, size, Z_BEST_COMPRESSION) != Z_OK || length >= size) {
    out.clear();
    return false;
  }
  out.resize(length);
  return true;
}

bool QelTCPClient_Expand(const uint8_t* data, size_t size, uint8_t* out, size_t expandedSize) {
  uLongf length = expandedSize;
  return uncompress(out, &length, data, size) == Z_OK && length == expandedSize;
}
