#include "StandinWire.h"

#include <zlib.h>

#include <cmath>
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
  const uint32_t words[8] = {h.milliseconds, h.recordLength, h.available, h.count,
                             h.excluded,     h.resultId,     h.dataLength, h.saving};
  for (int i = 0; i < 8; ++i) PutBE32(wire + 8 + 4 * i, words[i]);
  PutBE32(wire + 40, 0);
}

namespace {

// One deflate state per thread, reset for each use: setting up level 9 costs more than
// compressing a small reply. A smaller hash table (memory level 4) keeps the reset cheap.
class Deflater {
 public:
  Deflater() {
    ok_ = deflateInit2(&stream_, 9, Z_DEFLATED, 15, 4, Z_DEFAULT_STRATEGY) == Z_OK;
  }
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

// Small data with no repeated 4-byte sequence and bytes spread so evenly that a Huffman table
// would cost more than it saves cannot get smaller; deflate at level 9 would take much longer
// to find that out. Larger data is always tried.
static bool Incompressible(const uint8_t* data, size_t size) {
  if (size > 4096) return false;
  uint32_t counts[256] = {};
  for (size_t i = 0; i < size; ++i) ++counts[data[i]];
  double bits = 0;
  int distinct = 0;
  for (uint32_t c : counts) {
    if (!c) continue;
    ++distinct;
    bits -= c * std::log2(static_cast<double>(c) / static_cast<double>(size));
  }
  if (bits / 8 + distinct / 2.0 + 12 < static_cast<double>(size)) return false;
  uint16_t seen[1024] = {};  // position + 1 of the last sequence with each hash
  for (size_t i = 0; i + 4 <= size; ++i) {
    uint32_t word;
    std::memcpy(&word, data + i, 4);
    uint32_t h = (word * 2654435761u) >> 22;
    if (seen[h] && std::memcmp(data + seen[h] - 1, data + i, 4) == 0) return false;
    seen[h] = static_cast<uint16_t>(i + 1);
  }
  return true;
}

bool Shrink(const uint8_t* data, size_t size, Bytes& out) {
  if (size <= kShrinkThreshold || size > kDataCap || Incompressible(data, size)) return false;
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
