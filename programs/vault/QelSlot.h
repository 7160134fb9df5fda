// The slot map of one slot-managed repository: which numbered slots (1 to count) are taken,
// with allocation of free slots one by one or as few runs of adjacent slots.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// Result codes of the slot operations.
enum : int {
  QELSLOT_OK = 0,
  QELSLOT_EXCEEDS = 1,  // beyond count, or no free slot left
  QELSLOT_OCCUPIED = 2,
  QELSLOT_ZERO = 3,
  QELSLOT_BADMODE = 4,
};

// A run of adjacent free slots.
struct QelSlotRun {
  uint32_t first = 0;
  uint32_t length = 0;
};

struct QelSlot {
  uint32_t count = 0;
  uint32_t used = 0;
  std::vector<uint8_t> bitmap;  // ceil(count / 8) bytes; a set bit is a used slot

  // A fresh, empty map of n slots (memory that cannot be had ends the run).
  void Alloc(uint32_t n);
  void Term();
  [[nodiscard]] int Set(uint32_t s);
  [[nodiscard]] int UnSet(uint32_t s);
  int IsFree(uint32_t s) const;
  // The text of a result code into buffer (at least 31 bytes); returns buffer.
  static char* ErrText(int code, char* buffer);
  // Lowest free slots, one per target; 1 when the map runs out (what was handed out stays).
  int FirstAvailableSlot(uint32_t k, uint32_t* const* targets);
  // Few runs of adjacent free slots, handed out in slot order; 1 when the free slots do not
  // suffice (then the map is left as it was and no target is written).
  int IntelliSlot(uint32_t k, uint32_t* const* targets, uint32_t* runCount);
};

void QelSlot_Init(QelSlot* slot);
// One run for k slots: the shortest free run that holds k (the first exact fit ends the
// search), else the longest (the later of equal ones); cut to k; marked used when mark is set.
void QelSlot_FindCluster(QelSlot* slot, uint32_t k, QelSlotRun* run, int mark);
uint32_t QelSlot_GetNextFree(const QelSlot* slot);
uint32_t QelSlot_GetFree(const QelSlot* slot);
void QelSlot_GetPos(uint32_t s, uint32_t* byteIndex, uint8_t* mask);
int QelSlot_Validate(const QelSlot* slot, uint32_t s);
void QelSlot_Print(const QelSlot* slot, FILE* stream, uint32_t perRow);
