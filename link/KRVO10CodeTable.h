// A constant table of 256 texts built from (code, text) pairs, with a fallback per gap.
#pragma once

#include <array>
#include <cstddef>

struct KRVO10CodeText {
  unsigned code;
  const char* text;
};

template <size_t N>
constexpr std::array<const char*, 256> KRVO10CodeTable_Build(const KRVO10CodeText (&pairs)[N],
                                                             const char* fallback) {
  std::array<const char*, 256> table{};
  for (auto& entry : table) entry = fallback;
  for (const auto& pair : pairs) table[pair.code] = pair.text;
  return table;
}

// Codes above 255 are looked up as 255.
constexpr unsigned KRVO10CodeTable_Clamp(unsigned code) { return code > 255 ? 255 : code; }
