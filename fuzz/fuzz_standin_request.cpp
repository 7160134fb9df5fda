// The stand-in's request decoder: the 28-byte header and its lengths, then the wire data
// (plain, compressed, or encrypted with a test key when the header's flag says so).
#include <cstdint>
#include <cstring>

#include "StandinFrame.h"

namespace {

standin::LinkCipher& TestCipher() {
  static standin::LinkKey key = [] {
    standin::LinkKey k;
    for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(i * 7 + 1);
    return k;
  }();
  static standin::LinkCipher cipher(key);
  return cipher;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < standin::kRequestHeaderSize) return 0;
  const standin::RequestHeader header = standin::DecodeRequestHeader(data);
  if (standin::CheckRequestLengths(header) != 0) return 0;
  const size_t wireSize = header.totalLength - standin::kRequestHeaderSize;
  if (wireSize > size - standin::kRequestHeaderSize) return 0;  // the peer would still be sending
  standin::Bytes plain;
  standin::DecodeRequestData(header, data + standin::kRequestHeaderSize, &TestCipher(), plain);
  return 0;
}
