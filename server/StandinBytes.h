// Byte helpers of the stand-in: little-endian record fields, big-endian header words,
// fixed-width text fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

using Bytes = std::vector<uint8_t>;

inline uint32_t GetBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline uint32_t GetLE32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// A fixed-width text field: the text up to its first NUL, never past the width.
inline std::string GetText(const uint8_t* p, size_t width) {
  const void* nul = std::memchr(p, 0, width);
  size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : width;
  return std::string(reinterpret_cast<const char*>(p), n);
}
// Fills a fixed-width field like a bounded string copy: the text, then zero bytes.
inline void PutText(uint8_t* p, size_t width, std::string_view text) {
  size_t n = text.size() < width ? text.size() : width;
  std::memcpy(p, text.data(), n);
  std::memset(p + n, 0, width - n);
}
// The field as its padded width (text cut or zero-filled), for keys that compare at width.
inline std::string Padded(std::string_view text, size_t width) {
  std::string out(width, '\0');
  out.replace(0, text.size() < width ? text.size() : width, text.substr(0, width));
  return out;
}
inline std::string PaddedField(const uint8_t* p, size_t width) {
  return Padded(GetText(p, width), width);
}

std::string HexOf(const uint8_t* p, size_t n);
// Parses hexadecimal digits (either case) into bytes; false on an odd count or another character.
bool ParseHex(std::string_view hex, Bytes& out);

}  // namespace standin
