// Little-endian integers and fixed-width identifier fields inside stored and wire records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace krvo {

inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t GetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void PutLE16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutLE32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The characters of a NUL-padded field of the given width, up to its first NUL.
inline std::string_view FixedView(const void* field, size_t width) {
  const char* text = static_cast<const char*>(field);
  return std::string_view(text, strnlen(text, width));
}

// An identifier given as text, seen as a field of the given width (cut at width or first NUL).
inline std::string_view FieldOf(std::string_view text, size_t width) {
  text = text.substr(0, std::min(width, text.size()));
  return text.substr(0, text.find('\0'));
}

// Bounded copy into a field: the text (up to its first NUL, at most width), then NUL bytes.
inline void FixedCopy(void* field, size_t width, std::string_view text) {
  text = FieldOf(text, width);
  char* out = static_cast<char*>(field);
  std::memcpy(out, text.data(), text.size());
  std::memset(out + text.size(), 0, width - text.size());
}

// Two fields are equal when their texts up to the width or first NUL are equal.
inline bool FixedEqual(const void* a, const void* b, size_t width) {
  return FixedView(a, width) == FixedView(b, width);
}

}  // namespace krvo
