// Flag-word tests of repository records.
#pragma once

#include <cstdint>

#include "KRVO10Bytes.h"
#include "KRVO10ServerRecords.h"

// True when every bit of mask is set in the flag word.
inline bool KRVO10RepositoryHelper_CheckFlags(uint32_t flagWord, uint32_t mask) {
  return (flagWord & mask) == mask;
}
inline uint32_t KRVO10RepositoryHelper_SetFlags(uint32_t flagWord, uint32_t mask) {
  return flagWord | mask;
}

// The repository record's 32-bit flag word and its off-site bit.
inline constexpr uint32_t kKRVO10RepositoryOffsite = 0x40;
inline uint32_t KRVO10RepositoryHelper_FlagWord(const KRVO10RepositoryRecord& record) {
  return krvo::GetLE32(record.bytes + 64);
}
