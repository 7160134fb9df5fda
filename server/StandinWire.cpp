#include "StandinWire.h"

#include <zlib.h>

namespace standin {

RequestHeader DecodeRequestHeader(const uint8_t* wire) {
  RequestHeader h;
  h.totalLength = GetBE32(wire);
  h.function = wire[4];
  h.padCount = wire[5];
  h.osCode = wire[6];
  h.protocolLevel = wire[7];
  h.flags = GetBE32(wire + 8);
  h.argument = GetBE32(wire + 12);
  h.dataLength = GetBE32(wire + 16);
  h.saving = GetBE32(wire + 20);
  return h;
}

void EncodeReplyHeader(const ReplyHeader& h, uint8_t* wire) {
  PutBE32(wire, h.totalLength);
  wire[4] = h.returnCode;
  wire[5] = h.feedback;
  wire[6] = h.padCount;
  wire[7] = h.serverLevel;
  const uint32_t words[8] = {h.milliseconds, h.recordLength, h.available, h.count,
                             h.excluded,     h.resultId,     h.dataLength, h.saving};
  for (int i = 0; i < 8; ++i) PutBE32(wire + 8 + 4 * i, words[i]);
  PutBE32(wire + 40, 0);
}

bool Shrink(const uint8_t* data, size_t size, Bytes& out) {
  if (size <= kShrinkThreshold) return false;
  uLongf length = compressBound(size);
  out.resize(length);
  if (compress2(out.data(), &length, data, size, 9) != Z_OK || length >= size) return false;
  out.resize(length);
  return true;
}

bool Expand(const uint8_t* data, size_t size, uint32_t saving, Bytes& out) {
  size_t expanded = size + saving;
  if (expanded > kDataCap) return false;
  out.resize(expanded);
  uLongf length = expanded;
  if (uncompress(out.data(), &length, data, size) != Z_OK || length != expanded) return false;
  return true;
}

}  // namespace standin
