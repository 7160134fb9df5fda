/*
 * Unpacks, orders and formats slot positions. KRVO10ZoneSlotSplit is the common base: comparison
 * and both formatters go through it, so a change to the packing has to be made there and in
 * KRVO10ZoneSlotMake together. The environment affects only KRVO10ZoneSlotFormat, which reads it
 * on each call.
 */
#include "KRVO10ZoneSlot.h"

#include <cstdlib>

#include "QelFormat.h"
#include "QelUtilities.h"

namespace {

constexpr size_t kFormattedWidth = 9;

template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

void KRVO10ZoneSlotSplit(int32_t value, int32_t* level, int32_t* slot) {
  if (value >= 0) {
    *level = 0;
    *slot = value;
    return;
  }
  // Negating restores the packed number: -131077 gives 131077 = 0x00020005, which is level 2, slot
  // 5.
  uint32_t v = 0u - static_cast<uint32_t>(value);  // no overflow for the smallest value
  *level = static_cast<int32_t>(v >> 16);
  *slot = static_cast<int16_t>(v & 0xFFFF);
}

int KRVO10ZoneSlotCompare(int32_t a, int32_t b) {
  int32_t levelA, slotA, levelB, slotB;
  KRVO10ZoneSlotSplit(a, &levelA, &slotA);
  KRVO10ZoneSlotSplit(b, &levelB, &slotB);
  if (int c = Order(levelA, levelB)) return c;
  if (int c = Order(slotA, slotB)) return c;
  // Different values can split alike: 5 and -5 both give level 0, slot 5. Comparing the values
  // themselves puts -5 first and returns 0 only for equal input.
  return Order(a, b);
}

std::string KRVO10ZoneSlotFormat(int32_t value) {
  std::string text;
  int32_t level, slot;
  KRVO10ZoneSlotSplit(value, &level, &slot);
  unsigned ulevel = static_cast<unsigned>(level), uslot = static_cast<unsigned>(slot);
  bool levelOnly = std::getenv("KRVONOLEVELSLOT") != nullptr;
  const char* names = std::getenv("KRVOLEVELNAMES");
  if (value >= 0) {
    text = QelFormat("%u", static_cast<unsigned>(value));
  } else if (names) {
    // A level without a name yields an empty string. It becomes "Bad-Index" when only the level is
    // shown, otherwise the numeric form is used.
    std::string name = QelStrCommaItem(names, level);
    if (levelOnly)
      text = name.empty() ? "Bad-Index" : name;
    else if (name.empty())
      text = QelFormat("%u.%u", ulevel, uslot);
    else
      text = QelFormat("%s.%u", name.c_str(), uslot);
  } else if (levelOnly) {
    text = QelFormat("%u", ulevel);
  } else {
    text = QelFormat("%u.%u", ulevel, uslot);
  }
  // The cut is made from the right, so a long level name displaces the slot: "Basement.12" becomes
  // "Basement.".
  if (text.size() > kFormattedWidth) text.resize(kFormattedWidth);
  return text;
}

// Neither the environment nor the 9-character limit applies here: -131077 is "2.5" whatever level
// names are set.
std::string KRVOZoneSlotFormat(int32_t value) {
  if (value >= 0) return QelFormat("%u", static_cast<unsigned>(value));
  int32_t level, slot;
  KRVO10ZoneSlotSplit(value, &level, &slot);
  return QelFormat("%u.%u", static_cast<unsigned>(level), static_cast<unsigned>(slot));
}
