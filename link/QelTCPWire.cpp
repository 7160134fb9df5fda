/*
 * Translates between the protocol's big-endian headers and the host-order records, and gives
 * bounded access to the records in a reply's data. The offsets here are the wire layout, so both
 * ends depend on them.
 */
#include "QelTCPWire.h"

#include <algorithm>
#include <cstring>

uint32_t QelTCPReply::RecordCount() const {
  if (recordLength == 0) return 0;
  // The server's count is not relied on alone: count 10 with 100 data bytes and records of 30
  // gives 3.
  return std::min(count, dataLength / recordLength);
}

const uint8_t* QelTCPReply::Record(uint32_t index) const {
  if (index >= RecordCount()) return nullptr;
  // Widened first, so that a 64-bit build does not wrap the product at 32 bits.
  return block.get() + size_t{index} * recordLength;
}

QelTCPReply QelTCPReply::Made(uint8_t returnCode) {
  QelTCPReply reply;
  reply.returnCode = returnCode;
  return reply;
}

void QelTCPWire_PutRequestHeader(const QelTCPRequest& request, uint8_t* out) {
  // With 100 data bytes and 4 pad bytes this writes 132.
  QelPutBE32(
      out, static_cast<uint32_t>(kQelTCPRequestHeaderSize) + request.dataLength + request.padCount);
  out[4] = request.functionCode;
  out[5] = request.padCount;
  out[6] = request.osCode;
  out[7] = request.protocolLevel;
  QelPutBE32(out + 8, request.flags);
  QelPutBE32(out + 12, request.optionalArgument);
  QelPutBE32(out + 16, request.dataLength);
  QelPutBE32(out + 20, request.compressionSaving);
  std::memset(out + 24, 0, 4);
}

void QelTCPWire_GetReplyHeader(const uint8_t* in, QelTCPReply& reply) {
  reply.totalLength = QelGetBE32(in);
  reply.returnCode = in[4];
  reply.feedback = in[5];
  reply.padCount = in[6];
  reply.serverLevel = in[7];
  reply.milliseconds = QelGetBE32(in + 8);
  reply.recordLength = QelGetBE32(in + 12);
  reply.available = QelGetBE32(in + 16);
  reply.count = QelGetBE32(in + 20);
  reply.excluded = QelGetBE32(in + 24);
  reply.resultIdentifier = QelGetBE32(in + 28);
  reply.dataLength = QelGetBE32(in + 32);
  // Bytes 40 to 43 of the header are not read.
  reply.compressionSaving = QelGetBE32(in + 36);
}
