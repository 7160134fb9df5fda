// Value 2 of a run's CRC line: the log's CRC-32 continued over a 3-byte integrity constant.
//
// The constant is the setting KRVOLOGSEAL: six hexadecimal digits (three bytes), default
// "9E3779". The writer of the log (Exit) and the log signature check must use the same value.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr const char* kQelLogSealVariable = "KRVOLOGSEAL";
inline constexpr unsigned char kQelLogSealDefault[3] = {0x9E, 0x37, 0x79};

// Fills `seal` from KRVOLOGSEAL, or with the default when it is unset. Returns false (and
// fills the default) when the variable is set but is not exactly six hexadecimal digits.
[[nodiscard]] bool QelLogSignature_Seal(unsigned char seal[3]);

// The CRC-32 of zlib's crc32 (same polynomial, same values), continued from crc over data.
// Table-driven eight bytes at a time: the message log runs it over every line it writes.
uint32_t QelLogSignature_Crc(uint32_t crc, const void* data, size_t length);

// Value 2 from value 1 (the CRC-32 of every log line before the CRC line).
uint32_t QelLogSignature_Value2(uint32_t value1, const unsigned char seal[3]);
