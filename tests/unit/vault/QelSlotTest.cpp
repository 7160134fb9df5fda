// The slot map: marking, run finding and the two allocators.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QelSlot.h"

namespace {

// A map of count slots in which only the given runs [first, last] are free.
QelSlot MapWithFree(uint32_t count, const std::vector<std::pair<uint32_t, uint32_t>>& free) {
  QelSlot slot;
  // Init comes before Alloc, which then gives a map with all slots free. Slots count from 1, so
  // the loop marks every slot up to count that lies in none of the runs.
  QelSlot_Init(&slot);
  slot.Alloc(count);
  for (uint32_t s = 1; s <= count; ++s) {
    bool isFree = false;
    for (const auto& [first, last] : free) isFree = isFree || (s >= first && s <= last);
    if (!isFree) {
      EXPECT_EQ(slot.Set(s), QELSLOT_OK);
    }
  }
  return slot;
}

std::vector<uint32_t> Allocate(QelSlot& slot, uint32_t k, bool intelligent, int* rc,
                               uint32_t* runs = nullptr) {
  // Has its full size from the start and never grows, so the pointers collected below stay valid
  // while the allocator writes through them. Slots that were not allocated stay 0.
  std::vector<uint32_t> values(k, 0);
  std::vector<uint32_t*> targets;
  for (uint32_t& v : values) targets.push_back(&v);
  *rc = intelligent ? slot.IntelliSlot(k, targets.data(), runs)
                    : slot.FirstAvailableSlot(k, targets.data());
  return values;
}

}  // namespace

TEST(QelSlot, SetUnSetAndBounds) {
  QelSlot slot;
  QelSlot_Init(&slot);
  slot.Alloc(10);
  // Ten slots at eight to a byte need two bytes.
  EXPECT_EQ(slot.bitmap.size(), 2u);
  EXPECT_EQ(slot.Set(5), 0);
  // Setting an occupied slot is reported and not counted again.
  EXPECT_EQ(slot.Set(5), 2);
  EXPECT_EQ(slot.used, 1u);
  EXPECT_EQ(slot.UnSet(6), 0);  // already free: nothing changes
  EXPECT_EQ(slot.used, 1u);
  EXPECT_EQ(slot.Set(0), 3);
  EXPECT_EQ(slot.Set(11), 1);
  EXPECT_EQ(slot.UnSet(0), 3);
  EXPECT_EQ(slot.UnSet(11), 1);
  // IsFree has no error code: a number outside the map counts as not free.
  EXPECT_EQ(slot.IsFree(0), 0);
  EXPECT_EQ(slot.IsFree(11), 0);
  EXPECT_EQ(slot.IsFree(5), 0);
  EXPECT_EQ(slot.IsFree(4), 1);
  // Slot 9 is the most significant bit of the second byte; slot 1 of the first.
  EXPECT_EQ(slot.Set(9), 0);
  EXPECT_EQ(slot.bitmap[1], 0x80);
  // Slot 5 is the fifth bit from the top, 0x80 >> 4 = 0x08.
  EXPECT_EQ(slot.bitmap[0], 0x08);
  EXPECT_EQ(slot.UnSet(5), 0);
  EXPECT_EQ(slot.used, 1u);
  EXPECT_EQ(QelSlot_GetFree(&slot), 9u);
  // A new Alloc starts an empty map.
  slot.Alloc(3);
  EXPECT_EQ(slot.used, 0u);
  EXPECT_EQ(slot.IsFree(3), 1);
  slot.Term();
}

TEST(QelSlot, ErrorTexts) {
  // The longest text has 30 characters, so 31 bytes just hold it with its terminator.
  char buffer[31];
  const char* texts[] = {"Slot Operation OK",     "Slot Exceeds Maximum Allocated",
                         "Slot Already Occupied", "Slot is Zero",
                         "Invalid slotting mode", "Unknown Error"};
  for (int code = 0; code <= 5; ++code) EXPECT_STREQ(QelSlot::ErrText(code, buffer), texts[code]);
  EXPECT_STREQ(QelSlot::ErrText(-1, buffer), "Unknown Error");
}

TEST(QelSlot, FindClusterPicksTheBestRun) {
  struct Case {
    const char* name;
    uint32_t count;
    std::vector<std::pair<uint32_t, uint32_t>> free;
    uint32_t k, first, length;
  } cases[] = {
      {"first exact fit ends the search", 30, {{1, 5}, {10, 12}, {20, 22}}, 3, 10, 3},
      {"shortest fitting run, cut", 30, {{1, 5}, {10, 13}}, 3, 10, 3},
      {"no fit: the later of the longest", 30, {{1, 2}, {4, 8}, {11, 15}}, 8, 11, 5},
      {"a run ending at the last slot", 20, {{1, 2}, {17, 20}}, 4, 17, 4},
      {"no free slot", 10, {}, 2, 0, 0},
      {"k zero", 10, {{1, 10}}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    QelSlot slot = MapWithFree(c.count, c.free);
    const uint32_t used = slot.used;
    QelSlotRun run;
    // With 0 as the last argument the run is only looked up; with 1, as below, its slots are also
    // marked. The result is at most k slots long, and 0 for both fields means that nothing was
    // found.
    QelSlot_FindCluster(&slot, c.k, &run, 0);
    EXPECT_EQ(run.first, c.first) << c.name;
    EXPECT_EQ(run.length, c.length) << c.name;
    EXPECT_EQ(slot.used, used) << c.name;
    QelSlot_FindCluster(&slot, c.k, &run, 1);
    EXPECT_EQ(slot.used, used + c.length) << c.name;
  }
}

TEST(QelSlot, IntelligentSlottingUsesFewRunsInSlotOrder) {
  QelSlot slot = MapWithFree(30, {{1, 2}, {4, 8}, {11, 15}});
  int rc = -1;
  uint32_t runs = 0;
  // No run holds 8, so the later of the two longest, 11 to 15, is taken whole. The remaining 3 fit
  // best in 4 to 8, which is cut to 4 to 6. The values are then put in slot order.
  EXPECT_EQ(Allocate(slot, 8, true, &rc, &runs),
            (std::vector<uint32_t>{4, 5, 6, 11, 12, 13, 14, 15}));
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(runs, 2u);
  EXPECT_EQ(slot.IsFree(7), 1);
  EXPECT_EQ(slot.IsFree(6), 0);

  // Runs whose first slots sort differently as numbers than as bytes.
  QelSlot wide = MapWithFree(600, {{300, 301}, {520, 522}});
  // 520 to 522 is the longer run and is taken first, so sorting has to bring 300 forward. Compared
  // as little-endian bytes, 300 (2C 01) would come after 520 (08 02).
  EXPECT_EQ(Allocate(wide, 5, true, &rc, &runs), (std::vector<uint32_t>{300, 301, 520, 521, 522}));
  EXPECT_EQ(rc, 0);

  QelSlot five = MapWithFree(40, {{3, 4}, {20, 29}});
  EXPECT_EQ(Allocate(five, 5, true, &rc), (std::vector<uint32_t>{20, 21, 22, 23, 24}));
}

TEST(QelSlot, AllocatorsDifferWhenSlotsRunOut) {
  QelSlot slot = MapWithFree(10, {{2, 3}, {7, 7}});
  const std::vector<uint8_t> before = slot.bitmap;
  int rc = -1;
  uint32_t runs = 99;
  // Three slots are free and four are asked for. The intelligent allocator takes all or nothing,
  // so map and count must be as before, though the runs it found are still reported.
  EXPECT_EQ(Allocate(slot, 4, true, &rc, &runs), (std::vector<uint32_t>{0, 0, 0, 0}));
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(runs, 2u);
  EXPECT_EQ(slot.bitmap, before);
  EXPECT_EQ(slot.used, 7u);

  // This allocator keeps what it could get, 2, 3 and 7, and leaves the last target at 0. The map
  // is full afterwards although the call reports a failure.
  EXPECT_EQ(Allocate(slot, 4, false, &rc), (std::vector<uint32_t>{2, 3, 7, 0}));
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(slot.used, 10u);
  EXPECT_EQ(QelSlot_GetNextFree(&slot), 0u);

  // An empty map gives nothing and says so; nothing to allocate is a success.
  QelSlot empty;
  QelSlot_Init(&empty);
  EXPECT_EQ(Allocate(empty, 1, true, &rc), (std::vector<uint32_t>{0}));
  EXPECT_EQ(rc, 1);
  // A value other than 0 shows that the call resets the run count even when there is nothing to
  // do.
  runs = 7;
  Allocate(empty, 0, true, &rc, &runs);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(runs, 0u);
}

TEST(QelSlot, PrintShowsRowsOfSlots) {
  QelSlot slot = MapWithFree(12, {{1, 4}, {9, 12}});
  char* text = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&text, &size);
  QelSlot_Print(&slot, stream, 5);
  // The text and its size are valid only after the stream is flushed or closed. The buffer then
  // belongs to the caller, who must free it.
  std::fclose(stream);
  // Five slots to a row, each row led by its first slot number; a dot is free and X is occupied.
  // The last row stops at slot 12.
  EXPECT_EQ(std::string(text, size), "\n     1 ....X\n     6 XXX..\n    11 ..\n");
  std::free(text);
}
