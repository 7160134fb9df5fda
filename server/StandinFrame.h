// One exchange as the stand-in frames it: the request data taken off the wire (decrypted, then
// expanded) and the reply put on it (compressed, then encrypted).
#pragma once

#include "StandinCipher.h"
#include "StandinWire.h"

namespace standin {

struct Reply {
  uint8_t code = 0;
  uint8_t feedback = 0;
  uint32_t milliseconds = 0;
  uint32_t recordLength = 0;
  uint32_t available = 0;
  uint32_t count = 0;
  uint32_t excluded = 0;
  uint32_t resultId = 0;
  Bytes data;
};

// Checks the lengths of a request header against the bytes that follow it (total - 28).
// Returns 0 or the return code to answer with.
uint8_t CheckRequestLengths(const RequestHeader& header);

// Turns the wire data of a request (data length + pad count bytes) into its plain data.
// cipher may be null (no link key). Returns 0 or the return code to answer with.
uint8_t DecodeRequestData(const RequestHeader& header, const uint8_t* wire, LinkCipher* cipher,
                          Bytes& data);

// The reply as one buffer: header then data, compressed when that is smaller than data over
// 64 bytes, encrypted at server level 4 or more (cipher required then).
Bytes EncodeReply(const Reply& reply, uint8_t serverLevel, LinkCipher* cipher);

}  // namespace standin
