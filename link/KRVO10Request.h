// Small helpers shared by the session's request builders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "QelTCPWire.h"

// Every request of the system is built here: function, data, and the request flags and optional
// argument where the request has them.
inline QelTCPRequest KRVO10Request(uint8_t function, const void* data, size_t size,
                                   uint32_t flags = 0, uint32_t argument = 0) {
  QelTCPRequest request;
  request.functionCode = function;
  request.flags = flags;
  request.optionalArgument = argument;
  request.data = data;
  request.dataLength = static_cast<uint32_t>(size);
  return request;
}

// A character field of request data: the text, then zero bytes up to the width (no
// terminator when the text fills the field).
inline void KRVO10PutText(uint8_t* field, size_t width, const char* text) {
  const size_t length = text ? strnlen(text, width) : 0;
  if (length) std::memcpy(field, text, length);
  std::memset(field + length, 0, width - length);
}
