/*
 * Checks a request header's lengths, turns its wire bytes into plain data and builds the reply
 * buffer. The length check must come before decoding, which reads data length plus pad count bytes
 * without checking them again. Replies reverse the request's decrypt-then-expand order, and their
 * header is encoded last, once its lengths are final.
 */
#include "StandinFrame.h"

namespace standin {

uint8_t CheckRequestLengths(const RequestHeader& h) {
  if (h.totalLength < kRequestHeaderSize) return kBadLength;
  uint64_t body = h.totalLength - kRequestHeaderSize;
  // The 64-bit sum cannot wrap, so a huge data length never passes for a small body.
  if (body != uint64_t{h.dataLength} + h.padCount) return kBadLength;
  if (h.dataLength > kDataCap) return kBadLength;
  if (h.flags & kFlagEncrypted) {
    // Data plus padding must fill a multiple of 32 bytes: 33 data bytes take 31 of padding, making
    // 64.
    if (h.dataLength == 0 || h.padCount > 31 || body % 32) return kBadLength;
  } else if (h.padCount) {
    return kBadLength;
  }
  return kOK;
}

uint8_t DecodeRequestData(const RequestHeader& h, const uint8_t* wire, LinkCipher* cipher,
                          Bytes& data) {
  Bytes plain;
  const uint8_t* p = wire;
  size_t n = h.dataLength;
  if ((h.flags & kFlagEncrypted) && n) {
    if (!cipher) return kAuthorization;
    if (!cipher->Decrypt(wire, n + h.padCount, plain)) return kInvalidData;
    p = plain.data();
  }
  if (h.saving) {
    if (!Expand(p, n, h.saving, data)) return kInvalidData;
    return kOK;
  }
  data.assign(p, p + n);
  return kOK;
}

Bytes EncodeReply(const Reply& r, uint8_t serverLevel, LinkCipher* cipher) {
  ReplyHeader h;
  h.returnCode = r.code;
  h.feedback = r.feedback;
  h.serverLevel = serverLevel;
  h.milliseconds = r.milliseconds;
  h.recordLength = r.recordLength;
  h.available = r.available;
  h.count = r.count;
  h.excluded = r.excluded;
  h.resultId = r.resultId;

  const Bytes* data = &r.data;
  Bytes compressed, encrypted;
  if (Shrink(r.data.data(), r.data.size(), compressed)) {
    // 100 bytes shrunk to 60 give 40; padding added later is counted separately.
    h.saving = static_cast<uint32_t>(r.data.size() - compressed.size());
    data = &compressed;
  }
  h.dataLength = static_cast<uint32_t>(data->size());
  if (serverLevel >= 4 && !data->empty() && cipher &&
      cipher->Encrypt(data->data(), data->size(), encrypted)) {
    h.padCount = static_cast<uint8_t>(encrypted.size() - data->size());
    data = &encrypted;
  }
  h.totalLength = static_cast<uint32_t>(kReplyHeaderSize + data->size());
  Bytes out(kReplyHeaderSize + data->size());
  EncodeReplyHeader(h, out.data());
  std::copy(data->begin(), data->end(), out.begin() + kReplyHeaderSize);
  return out;
}

}  // namespace standin
