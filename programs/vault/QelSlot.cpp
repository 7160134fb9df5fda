/*
 * Keeps the occupancy of numbered slots in a bitmap together with a count of used slots. Slot
 * numbers start at 1, which leaves 0 free to mean no slot, and QelSlot_GetPos is the one place
 * that turns a number into a byte and a bit. Callers can take or release a given slot, or ask for
 * several, either the lowest free ones or runs chosen to keep them together. The bitmap and the
 * counter must change together, because the search for a free slot trusts the counter. Alloc has
 * to come before any slot can be taken.
 */
#include "QelSlot.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint8_t QelSlotBits[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// Does no range check: s must be from 1 to count, since 0 would wrap round to an index far outside
// the bitmap.
bool Used(const QelSlot& slot, uint32_t s) {
  uint32_t byte = 0;
  uint8_t mask = 0;
  QelSlot_GetPos(s, &byte, &mask);
  return (slot.bitmap[byte] & mask) != 0;
}

// Counts without looking at the old bit, so s must be free; marking a used slot again would make
// the counter too high.
void Mark(QelSlot& slot, uint32_t s) {
  uint32_t byte = 0;
  uint8_t mask = 0;
  QelSlot_GetPos(s, &byte, &mask);
  slot.bitmap[byte] |= mask;
  ++slot.used;
}

}  // namespace

void QelSlot_Init(QelSlot* slot) { *slot = QelSlot(); }

void QelSlot::Alloc(uint32_t n) {
  // Rounds up to whole bytes: 10 slots need 17 / 8 = 2. Widening first keeps the sum from wrapping
  // for very large n.
  bitmap.assign((static_cast<size_t>(n) + 7) / 8, 0);
  count = n;
  used = 0;
}

void QelSlot::Term() {
  // Swapping with an empty vector gives the memory back, which clear would not.
  std::vector<uint8_t>().swap(bitmap);
  count = used = 0;
}

int QelSlot::Set(uint32_t s) {
  if (const int rc = QelSlot_Validate(this, s)) return rc;
  if (Used(*this, s)) return QELSLOT_OCCUPIED;
  Mark(*this, s);
  return QELSLOT_OK;
}

int QelSlot::UnSet(uint32_t s) {
  if (const int rc = QelSlot_Validate(this, s)) return rc;
  // Releasing a slot that is already free succeeds and leaves the counter alone.
  if (Used(*this, s)) {
    uint32_t byte = 0;
    uint8_t mask = 0;
    QelSlot_GetPos(s, &byte, &mask);
    bitmap[byte] &= static_cast<uint8_t>(~mask);
    --used;
  }
  return QELSLOT_OK;
}

int QelSlot::IsFree(uint32_t s) const {
  return QelSlot_Validate(this, s) == 0 && !Used(*this, s) ? 1 : 0;
}

char* QelSlot::ErrText(int code, char* buffer) {
  const char* text = "Unknown Error";
  switch (code) {
    case QELSLOT_OK:
      text = "Slot Operation OK";
      break;
    case QELSLOT_EXCEEDS:
      text = "Slot Exceeds Maximum Allocated";
      break;
    case QELSLOT_OCCUPIED:
      text = "Slot Already Occupied";
      break;
    case QELSLOT_ZERO:
      text = "Slot is Zero";
      break;
    case QELSLOT_BADMODE:
      text = "Invalid slotting mode";
      break;
    default:
      break;
  }
  std::strcpy(buffer, text);
  return buffer;
}

int QelSlot::FirstAvailableSlot(uint32_t k, uint32_t* const* targets) {
  for (uint32_t i = 0; i < k; ++i) {
    const uint32_t s = QelSlot_GetNextFree(this);
    if (s == 0) return QELSLOT_EXCEEDS;
    // Marked at once, otherwise the next search would return the same slot.
    Mark(*this, s);
    *targets[i] = s;
  }
  return QELSLOT_OK;
}

int QelSlot::IntelliSlot(uint32_t k, uint32_t* const* targets, uint32_t* runCount) {
  if (k == 0) {
    if (runCount != nullptr) *runCount = 0;
    return QELSLOT_OK;
  }
  // An empty map has no slot to give: a failure, not a success that writes nothing.
  if (count == 0) return QELSLOT_EXCEEDS;
  // The search marks slots in the live map as it goes, so both parts are saved to undo a request
  // that runs short.
  const std::vector<uint8_t> savedBitmap = bitmap;
  const uint32_t savedUsed = used;
  std::vector<QelSlotRun> runs;
  runs.reserve(100);
  // Takes the best run for what is still missing. With 1-2, 4-6 and 8-12 free, 7 slots come from
  // 8-12 and then 1-2, and are handed out as 1, 2, 8 to 12.
  for (uint32_t remaining = k; remaining > 0;) {
    QelSlotRun run;
    QelSlot_FindCluster(this, remaining, &run, 1);
    if (run.length == 0) {
      if (runCount != nullptr) *runCount = static_cast<uint32_t>(runs.size());
      bitmap = savedBitmap;
      used = savedUsed;
      return QELSLOT_EXCEEDS;
    }
    runs.push_back(run);
    remaining -= run.length;
  }
  if (runCount != nullptr) *runCount = static_cast<uint32_t>(runs.size());
  std::sort(runs.begin(), runs.end(),
            [](const QelSlotRun& a, const QelSlotRun& b) { return a.first < b.first; });
  uint32_t i = 0;
  for (const QelSlotRun& run : runs)
    for (uint32_t n = 0; n < run.length && i < k; ++n) *targets[i++] = run.first + n;
  return QELSLOT_OK;
}

void QelSlot_FindCluster(QelSlot* slot, uint32_t k, QelSlotRun* run, int mark) {
  *run = QelSlotRun();
  if (k == 0) return;
  uint32_t best = 0, first = 0, length = 0;
  bool open = false;
  // Goes one past the last slot so that a run reaching the end is closed and judged too.
  for (uint32_t s = 1; s <= slot->count + 1 && best != k; ++s) {
    if (s <= slot->count && !Used(*slot, s)) {
      if (!open) {
        open = true;
        first = s;
        length = 0;
      }
      ++length;
      continue;
    }
    if (!open) continue;
    open = false;
    // Below k a longer or equal run wins; from k on only a shorter one that still fits. For k = 4,
    // runs of 3, 9, 6 and 7 leave the 6.
    const bool replaces = best == 0 || (length >= best ? best < k : length >= k);
    if (replaces) {
      *run = QelSlotRun{first, length};
      best = length;
    }
  }
  if (best > k) run->length = k;
  if (mark != 0)
    for (uint32_t n = 0; n < run->length; ++n) Mark(*slot, run->first + n);
}

uint32_t QelSlot_GetNextFree(const QelSlot* slot) {
  if (slot->used >= slot->count) return 0;
  for (uint32_t s = 1; s <= slot->count; ++s)
    if (!Used(*slot, s)) return s;
  return 0;
}

uint32_t QelSlot_GetFree(const QelSlot* slot) { return slot->count - slot->used; }

// Slot 10 gives byte 9 / 8 = 1 and bit 9 % 8 = 1, mask 0x40.
void QelSlot_GetPos(uint32_t s, uint32_t* byteIndex, uint8_t* mask) {
  *byteIndex = (s - 1) / 8;
  *mask = QelSlotBits[(s - 1) % 8];
}

int QelSlot_Validate(const QelSlot* slot, uint32_t s) {
  if (s == 0) return QELSLOT_ZERO;
  if (s > slot->count) return QELSLOT_EXCEEDS;
  return QELSLOT_OK;
}

void QelSlot_Print(const QelSlot* slot, FILE* stream, uint32_t perRow) {
  // Avoids a division by zero in the row test below.
  if (perRow == 0) perRow = 1;
  for (uint32_t s = 1; s <= slot->count; ++s) {
    if ((s - 1) % perRow == 0) std::fprintf(stream, "\n%6d ", static_cast<int>(s));
    std::fputc(Used(*slot, s) ? 'X' : '.', stream);
  }
  std::fputc('\n', stream);
}
