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
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  std::memset(out + text.size(), 0, width - text.size());
}

// Two fields are equal when their texts up to the width or first NUL are equal.
inline bool FixedEqual(const void* a, const void* b, size_t width) {
  return FixedView(a, width) == FixedView(b, width);
}

// A wire record of N bytes with typed access at fixed offsets; bytes that no accessor names
// are carried unchanged.
template <size_t N>
struct Record {
  static constexpr size_t kSize = N;
  uint8_t bytes[N];

 protected:
  template <size_t O>
  uint16_t U16() const {
    static_assert(O + 2 <= N);
    return GetLE16(bytes + O);
  }
  template <size_t O>
  void SetU16(uint16_t v) {
    static_assert(O + 2 <= N);
    PutLE16(bytes + O, v);
  }
  template <size_t O>
  uint32_t U32() const {
    static_assert(O + 4 <= N);
    return GetLE32(bytes + O);
  }
  template <size_t O>
  void SetU32(uint32_t v) {
    static_assert(O + 4 <= N);
    PutLE32(bytes + O, v);
  }
  template <size_t O>
  int32_t I32() const {
    return static_cast<int32_t>(U32<O>());
  }
  template <size_t O>
  void SetI32(int32_t v) {
    SetU32<O>(static_cast<uint32_t>(v));
  }
  template <size_t O, size_t W>
  std::string_view Text() const {
    static_assert(O + W <= N);
    return FixedView(bytes + O, W);
  }
  template <size_t O, size_t W>
  void SetText(std::string_view v) {
    static_assert(O + W <= N);
    FixedCopy(bytes + O, W, v);
  }
};

// One option bit of a record: the byte's offset and the bit's mask.
struct OptionBit {
  uint16_t offset;
  uint8_t mask;
};

// A named option bit, as the "option_" configuration keys name them.
struct NamedOptionBit {
  const char* name;
  OptionBit bit;
};

}  // namespace krvo
