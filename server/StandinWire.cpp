#include "StandinWire.h"

#include <zlib.h>

#include <cstring>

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
  const uint32_t words[8] = {h.milliseconds, h.recordLength, h.available,  h.count,
                             h.excluded,     h.resultId,     h.dataLength, h.saving};
  for (int i = 0; i < 8; ++i) PutBE32(wire + 8 + 4 * i, words[i]);
  PutBE32(wire + 40, 0);
}

namespace {

// One deflate state per thread, reset for each use: setting it up costs more than compressing a
// small reply. A smaller hash table (memory level 4) keeps the reset cheap. Compressing replies
// is the server's choice: the fastest level, as most replies are small records.
class Deflater {
 public:
  Deflater() { ok_ = deflateInit2(&stream_, 1, Z_DEFLATED, 15, 4, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~Deflater() {
    if (ok_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool Compress(const uint8_t* data, size_t size, Bytes& out) {
    if (!ok_ || deflateReset(&stream_) != Z_OK) return false;
    out.resize(deflateBound(&stream_, size));
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) return false;
    out.resize(stream_.total_out);
    return true;
  }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

}  // namespace

bool Shrink(const uint8_t* data, size_t size, Bytes& out) {
  if (size <= kShrinkThreshold || size > kDataCap) return false;
  thread_local Deflater deflater;
  return deflater.Compress(data, size, out) && out.size() < size;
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
