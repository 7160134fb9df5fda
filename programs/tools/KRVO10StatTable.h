// The four statistics tables of a statistics file: storage, movement, inventory and journal
// counts, each entry keeping the total, high and low water mark of its samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QelArray.h"

struct QelBatchControl;

// Values of a storage entry: 0 real total, 1 real high, 2 real low, 3 slot total, 4 slot high,
// 5 slot low. The other entries: 0 total, 1 high, 2 low.
struct KRVO10StorageStat {
  char media[5];
  char repository[5];
  uint8_t reserved[2];
  uint32_t used;
  uint32_t values[6];
};
static_assert(sizeof(KRVO10StorageStat) == 40 && offsetof(KRVO10StorageStat, used) == 12);

struct KRVO10MovementStat {
  char media[5];
  char fromRepository[5];
  char toRepository[5];
  uint8_t reserved;
  uint32_t used;
  uint32_t values[3];
};
static_assert(sizeof(KRVO10MovementStat) == 32 && offsetof(KRVO10MovementStat, used) == 16);

struct KRVO10InventoryStat {
  char media[5];
  uint8_t reserved[3];
  uint32_t used;
  uint32_t values[3];
};
static_assert(sizeof(KRVO10InventoryStat) == 24 && offsetof(KRVO10InventoryStat, used) == 8);

struct KRVO10JournalStat {
  uint32_t category;
  uint32_t used;
  uint32_t values[3];
};
static_assert(sizeof(KRVO10JournalStat) == 20 && offsetof(KRVO10JournalStat, used) == 4);

constexpr uint32_t KRVO10STAT_STORAGE_VALUES = 6;
constexpr uint32_t KRVO10STAT_VALUES = 3;

struct KRVO10StatTable {
  QelArray storage;    // KRVO10StorageStat by media, repository
  QelArray movement;   // KRVO10MovementStat by media, from and to repository
  QelArray inventory;  // KRVO10InventoryStat by media
  QelArray journal;    // KRVO10JournalStat by category

  // Adds one line of a statistics file ("C" records set customer, char[5]). False for a line
  // of an unknown kind, which is logged and changes nothing.
  bool ReadRecord(const char* line, char* customer, QelBatchControl* batch);

  void DumpStorage(QelBatchControl* batch);
  void DumpMove(QelBatchControl* batch);
  void DumpJournal(QelBatchControl* batch);
  void DumpInventory(QelBatchControl* batch);
};

bool KRVO10StatTable_Init(KRVO10StatTable& table);
