// Slot positions: a plain slot number, or a level and a slot packed into a negative value.
#pragma once

#include <cstdint>
#include <string>

// -(level * 65536 + slot)
constexpr int32_t KRVO10ZoneSlotMake(uint32_t level, uint32_t slot) {
  return static_cast<int32_t>(0u - (level * 65536u + slot));
}

// The slot value as text (at most 9 characters), with level names from KRVOLEVELNAMES and
// the level alone when KRVONOLEVELSLOT is present.
std::string KRVO10ZoneSlotFormat(int32_t value);
// Level 0 and the value itself for a plain value.
void KRVO10ZoneSlotSplit(int32_t value, int32_t* level, int32_t* slot);
// Total order for sorting: level, then slot, then the value; negative, zero or positive.
int KRVO10ZoneSlotCompare(int32_t a, int32_t b);
// The older form without level names: "%u" or "%u.%u".
std::string KRVOZoneSlotFormat(int32_t value);
