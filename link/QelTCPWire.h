// Request and reply records of the server protocol and their big-endian wire headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Request flags.
constexpr uint32_t kQelTCPFlagList = 0x0004;       // every list request
constexpr uint32_t kQelTCPFlagFlagMask = 0x0080;   // optional argument carries a volume-flag mask
constexpr uint32_t kQelTCPFlagClient1 = 0x2000;    // set by the transport on every request
constexpr uint32_t kQelTCPFlagClient2 = 0x4000;    // set by the transport on every request
constexpr uint32_t kQelTCPFlagEncrypted = 0x8000;  // request data is encrypted

constexpr size_t kQelTCPRequestHeaderSize = 28;
constexpr size_t kQelTCPReplyHeaderSize = 44;

// The request header, filled by the caller; `data` points to dataLength bytes.
struct QelTCPRequest {
  uint32_t totalLength = 0;  // computed by the transport
  uint8_t functionCode = 0;
  uint8_t padCount = 0;
  uint8_t osCode = 0;         // set by the transport
  uint8_t protocolLevel = 0;  // set by the session's Send
  uint32_t flags = 0;
  uint32_t optionalArgument = 0;
  uint32_t dataLength = 0;
  uint32_t compressionSaving = 0;  // computed by the transport
  const void* data = nullptr;
};

// A reply: the header in host order and its data. Move-only; released by going out of scope
// or through the session's FreeReply.
struct QelTCPReply {
  uint32_t totalLength = 0;  // header plus data bytes
  uint8_t returnCode = 0;
  uint8_t feedback = 0;
  uint8_t padCount = 0;
  uint8_t serverLevel = 0;
  uint32_t milliseconds = 0;
  uint32_t recordLength = 0;
  uint32_t available = 0;
  uint32_t count = 0;
  uint32_t excluded = 0;
  uint32_t resultIdentifier = 0;
  uint32_t dataLength = 0;
  uint32_t compressionSaving = 0;    // 0 in a reply handed to a caller
  std::unique_ptr<uint8_t[]> block;  // the reply data

  // The data reference: dataLength bytes, or null without data.
  const uint8_t* data() const { return dataLength ? block.get() : nullptr; }
  uint8_t* data() { return dataLength ? block.get() : nullptr; }

  // Records of a list reply that are really present: min(count, dataLength / recordLength).
  uint32_t RecordCount() const;
  // Record `index` of a list reply, or null when it is not below RecordCount().
  const uint8_t* Record(uint32_t index) const;
  // A reply made up by the client: everything zero except the return code.
  static QelTCPReply Made(uint8_t returnCode);
};

// Big-endian and little-endian 32-bit access to byte buffers.
inline void QelPutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline uint32_t QelGetBE32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// Writes the 28-byte wire header of a request (reserved bytes 24-27 zero). The total length
// written is 28 + dataLength + padCount.
void QelTCPWire_PutRequestHeader(const QelTCPRequest& request, uint8_t* out);
// Reads a 44-byte wire reply header into the header fields of `reply` (data untouched).
void QelTCPWire_GetReplyHeader(const uint8_t* in, QelTCPReply& reply);
