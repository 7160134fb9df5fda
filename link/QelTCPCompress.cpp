/*
 * Packs outgoing data and unpacks incoming data with zlib. Each direction sets up its stream on
 * first use, keeps it, and only resets it for later calls. The shrinking function decides whether
 * the compressed form is worth using.
 */
#include <zlib.h>

#include <new>

#include "QelTCPClient.h"

namespace {
constexpr size_t kSmallestCompressed = 65;         // data of 64 bytes or fewer goes out as it is
constexpr int kWindowBits = 15, kMemoryLevel = 8;  // what compress2 uses
}  // namespace

void QelDeflateEnd::operator()(z_stream_s* stream) const {
  deflateEnd(stream);
  delete stream;
}

bool QelTCPDeflater::Compress(const uint8_t* data, size_t size, uint8_t* out, size_t* outSize) {
  if (!stream_) {
    // Held by a plain unique_ptr until the set-up succeeds, so a failed set-up frees the memory
    // without calling deflateEnd.
    auto stream = std::make_unique<z_stream>();
    if (deflateInit2(stream.get(), Z_BEST_COMPRESSION, Z_DEFLATED, kWindowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
      return false;
    stream_.reset(stream.release());
  } else if (deflateReset(stream_.get()) != Z_OK) {
    return false;
  }
  stream_->next_in = const_cast<Bytef*>(data);
  stream_->avail_in = static_cast<uInt>(size);
  stream_->next_out = out;
  stream_->avail_out = static_cast<uInt>(*outSize);
  // One call must finish the whole stream. Running out of room gives Z_OK, not Z_STREAM_END, and
  // the next call's reset clears the unfinished state.
  if (deflate(stream_.get(), Z_FINISH) != Z_STREAM_END) return false;
  *outSize = stream_->total_out;
  return true;
}

bool QelTCPClient_Shrink(QelTCPDeflater& deflater, const uint8_t* data, size_t size,
                         std::vector<uint8_t>& out) {
  out.clear();
  if (size < kSmallestCompressed || !data) return false;
  // Room for only the input size: 100 bytes that pack to 100 are refused below, 99 are accepted.
  out.resize(size);
  size_t length = size;
  if (!deflater.Compress(data, size, out.data(), &length) || length >= size) {
    out.clear();
    return false;
  }
  out.resize(length);
  return true;
}

void QelInflateEnd::operator()(z_stream_s* stream) const {
  inflateEnd(stream);
  delete stream;
}

bool QelTCPInflater::Expand(const uint8_t* data, size_t size, uint8_t* out, size_t expandedSize) {
  if (!stream_) {
    auto stream = std::make_unique<z_stream>();
    if (inflateInit(stream.get()) != Z_OK) return false;
    stream_.reset(stream.release());
  } else if (inflateReset(stream_.get()) != Z_OK) {
    return false;
  }
  stream_->next_in = const_cast<Bytef*>(data);
  stream_->avail_in = static_cast<uInt>(size);
  stream_->next_out = out;
  stream_->avail_out = static_cast<uInt>(expandedSize);
  // Longer data never reaches the stream end in this room; shorter data ends with a smaller
  // total_out.
  return inflate(stream_.get(), Z_FINISH) == Z_STREAM_END && stream_->total_out == expandedSize;
}
