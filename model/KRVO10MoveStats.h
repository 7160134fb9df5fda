// Counts of volume moves by customer, media type, repository of origin and of destination.
#pragma once

#include <cstdint>
#include <string_view>

#include "QelArray.h"

struct QelBatchControl;
struct KRVO10RepositoryCache;

// One direction; the four identifiers (16 bytes, NUL-padded) are the key.
struct KRVO10MoveStatsEntry {
  char customer[4];
  char media[4];
  char from[4];
  char to[4];
  uint32_t count;
};
static_assert(sizeof(KRVO10MoveStatsEntry) == 20);

struct KRVO10MoveStats {
  QelArray array;  // KRVO10MoveStatsEntry in key order

  // Releases the entries; the record can be initialised again.
  void Term();
  // Logs the counts as a customer, media, origin, destination tree (level 2); returns the
  // number of entries.
  uint32_t PrintMsg(QelBatchControl* batch, KRVO10RepositoryCache* repositoryCache);
  // Does nothing; no caller relies on it.
  void Print() {}
  // Counts one move; false when a new direction could not be stored.
  bool Add(std::string_view customer, std::string_view media, std::string_view from,
           std::string_view to);

  uint32_t Count() const { return array.count; }
  const KRVO10MoveStatsEntry& Entry(uint32_t index) {
    return *array.At<KRVO10MoveStatsEntry>(index);
  }
};

KRVO10MoveStats* KRVO10MoveStats_Init(KRVO10MoveStats* ms);
// Byte order of the 16 key bytes (unsigned); negative, zero or positive.
int KRVO10MoveStats_Sort(const void* a, const void* b);
