/*
 * Reads fixed-column statistics records and gathers them into four sorted tables, one entry per
 * key. The first character of a line selects the table; the key columns fill a probe entry, which
 * is looked up by binary search or appended, and the count column is then folded into the entry's
 * total, high and low. The tables must be initialized before the first record, and they are
 * re-sorted after each new key so that the next search works. The dump methods rely on the same
 * order to group their lines by media.
 */
#include "KRVO10StatTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QelBatch.h"
#include "QelSafeText.h"

namespace {

// Compares the categories as signed numbers, so 4294967295 counts as -1 and sorts before 0.
// Searching and sorting the journal must both use this order.
int CompareJournal(const void* a, const void* b) {
  const auto x = static_cast<int32_t>(static_cast<const KRVO10JournalStat*>(a)->category);
  const auto y = static_cast<int32_t>(static_cast<const KRVO10JournalStat*>(b)->category);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Columns first..last of a line (as far as the line reaches).
std::string Columns(const char* line, size_t length, size_t first, size_t last) {
  // Without this test the subtraction below would wrap around for a short line. A line of 20
  // characters asked for columns 17 to 22 gives the three characters 17 to 19.
  if (first >= length) return {};
  return std::string(line + first, std::min(last + 1, length) - first);
}

// A 4-character identifier without its trailing blanks and control characters.
void Identifier(const char* line, size_t length, size_t first, char* out) {
  // out must hold 5 bytes. Clearing them all matters because keys are compared as bytes: "AB"
  // followed by two blanks must equal an "AB" cut off by the line end.
  std::memset(out, 0, 5);
  const std::string text = Columns(line, length, first, first + 3);
  std::memcpy(out, text.data(), text.size());
  for (size_t n = text.size(); n > 0 && static_cast<unsigned char>(out[n - 1]) <= ' '; --n)
    out[n - 1] = '\0';
}

// Leading blanks are skipped and reading stops at the first other character, so "  0042" gives 42
// and an empty or missing column gives 0.
uint32_t Number(const char* line, size_t length, size_t first, size_t last) {
  const std::string text = Columns(line, length, first, last);
  return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// A line too short to reach the column does not count as zero, so its record is still added.
bool ColumnIsZero(const char* line, size_t length, size_t column) {
  return column < length && line[column] == '0';
}

// One sample: a fresh entry takes the count as total, high and low.
void Sample(uint32_t* values, uint32_t count, bool fresh) {
  if (fresh) {
    values[0] = values[1] = values[2] = count;
    return;
  }
  // Samples 5, 3 and 9 give total 17, high 9 and low 3.
  values[0] += count;
  values[1] = std::max(values[1], count);
  values[2] = std::min(values[2], count);
}

// The entry with probe's key; a new one (probe as it is) is appended and the table re-sorted.
template <typename Entry>
Entry* FindOrAdd(QelArray& array, const Entry& probe, bool& fresh,
                 QelArrayCompare comparator = nullptr) {
  fresh = false;
  // The probe needs only its key filled in; its other fields matter only if it is appended.
  if (void* found = array.BSearch(&probe, comparator)) return static_cast<Entry*>(found);
  if (!array.Append(&probe)) return nullptr;
  if (comparator) {
    array.QSort(comparator);
  } else {
    array.Sort();
  }
  fresh = true;
  // Sorting may have moved the appended entry, so it is searched for again. For the same reason a
  // returned pointer must not be kept across the next addition.
  return static_cast<Entry*>(array.BSearch(&probe, comparator));
}

// S and H records: real (first 3 values) or slot (last 3) storage of a media and repository.
void AddStorage(QelArray& array, const char* line, size_t length, bool slot) {
  if (ColumnIsZero(line, length, 9)) return;
  KRVO10StorageStat probe{};
  Identifier(line, length, 1, probe.media);
  Identifier(line, length, 5, probe.repository);
  bool fresh = false;
  KRVO10StorageStat* entry = FindOrAdd(array, probe, fresh);
  if (entry == nullptr) return;
  // The other half's first sample must become its low, so it starts at the largest value.
  if (fresh) entry->values[slot ? 2 : 5] = UINT32_MAX;
  // A first S record with 7 gives 7, 7, 7, 0, 0, 4294967295; an H record with 4 then turns the
  // last three into 4, 4, 4. If no H record follows, that largest value stays as the slot low.
  Sample(entry->values + (slot ? 3 : 0), Number(line, length, 17, 22), fresh);
}

}  // namespace

// The last argument of each call equals the size of the fields identifying an entry: two, three or
// one 5-byte identifiers, or the 4-byte category. Those fields must therefore stay together at the
// start of their structs.
bool KRVO10StatTable_Init(KRVO10StatTable& table) {
  return QelArray_Init(table.storage, sizeof(KRVO10StorageStat), 100, 10, 0, 10) &&
         QelArray_Init(table.movement, sizeof(KRVO10MovementStat), 100, 10, 0, 15) &&
         QelArray_Init(table.inventory, sizeof(KRVO10InventoryStat), 100, 10, 0, 5) &&
         QelArray_Init(table.journal, sizeof(KRVO10JournalStat), 100, 10, 0, 4);
}

// True means the kind of line is known, not that a sample was added: records with a zero in their
// marker column are skipped and still return true.
bool KRVO10StatTable::ReadRecord(const char* line, char* customer, QelBatchControl* batch) {
  const size_t length = std::strlen(line);
  bool fresh = false;
  switch (line[0]) {
    case 'C':
      Identifier(line, length, 1, customer);
      return true;
    case 'S':
    case 'H':
      AddStorage(storage, line, length, line[0] == 'H');
      return true;
    case 'I': {
      if (ColumnIsZero(line, length, 5)) return true;
      KRVO10InventoryStat probe{};
      Identifier(line, length, 1, probe.media);
      if (auto* entry = FindOrAdd(inventory, probe, fresh))
        Sample(entry->values, Number(line, length, 13, 18), fresh);
      return true;
    }
    case 'M': {
      if (ColumnIsZero(line, length, 13)) return true;
      KRVO10MovementStat probe{};
      Identifier(line, length, 1, probe.media);
      // The record names the destination first, while the struct holds the source first. In
      // "MTAPEVLT1LIB1" the media is TAPE, moved from LIB1 to VLT1.
      Identifier(line, length, 5, probe.toRepository);
      Identifier(line, length, 9, probe.fromRepository);
      if (auto* entry = FindOrAdd(movement, probe, fresh))
        Sample(entry->values, Number(line, length, 21, 26), fresh);
      return true;
    }
    case 'J': {
      KRVO10JournalStat probe{};
      probe.category = Number(line, length, 23, 28);
      // The category is a number, so it needs its own comparison: by bytes, 256 would come before
      // 1 on a little-endian machine.
      if (auto* entry = FindOrAdd(journal, probe, fresh, CompareJournal))
        Sample(entry->values, Number(line, length, 29, 34), fresh);
      return true;
    }
    default:
      if (batch) batch->Print(QEL_WARNING, 0, "Unsupported record: %s", QelLogSafe(line).c_str());
      return false;
  }
}

void KRVO10StatTable::DumpStorage(QelBatchControl* batch) {
  batch->Print(QEL_INFO, 0, "Printing Storage Statistics: %u items in table", storage.count);
  const char* previous = nullptr;
  for (uint32_t i = 0; i < storage.count; ++i) {
    const auto* e = storage.At<KRVO10StorageStat>(i);
    // The heading appears when the media changes, which works because entries of one media lie
    // next to each other.
    if (previous == nullptr || std::memcmp(previous, e->media, sizeof e->media) != 0)
      batch->Print(QEL_NOTICE, 0, "Media Type(%s)", QelLogSafe(e->media).c_str());
    previous = e->media;
    batch->Print(QEL_NOTICE, 0, "\tRepository(%s)", QelLogSafe(e->repository).c_str());
    batch->Print(QEL_NOTICE, 0, "\t\t(0) Real Storage Days=%u", e->values[0]);
    batch->Print(QEL_NOTICE, 0, "\t\t(1) Real High Water Mark=%u", e->values[1]);
    batch->Print(QEL_NOTICE, 0, "\t\t(2) Real Low Water Mark=%u", e->values[2]);
    batch->Print(QEL_NOTICE, 0, "\t\t(3) Slot Storage Days=%u", e->values[3]);
    batch->Print(QEL_NOTICE, 0, "\t\t(4) Slot High Water Mark=%u", e->values[4]);
    batch->Print(QEL_NOTICE, 0, "\t\t(5) Slot Low Water Mark=%u", e->values[5]);
  }
}

void KRVO10StatTable::DumpMove(QelBatchControl* batch) {
  batch->Print(QEL_INFO, 0, "Printing Move Statistics: %u items in table", movement.count);
  const char* previous = nullptr;
  for (uint32_t i = 0; i < movement.count; ++i) {
    const auto* e = movement.At<KRVO10MovementStat>(i);
    if (previous == nullptr || std::memcmp(previous, e->media, sizeof e->media) != 0)
      batch->Print(QEL_NOTICE, 0, "Media Type(%s)", QelLogSafe(e->media).c_str());
    previous = e->media;
    batch->Print(QEL_NOTICE, 0, "\tFrom Repository(%s)", QelLogSafe(e->fromRepository).c_str());
    batch->Print(QEL_NOTICE, 0, "\tTo Repository(%s)", QelLogSafe(e->toRepository).c_str());
    batch->Print(QEL_NOTICE, 0, "\t\t(0) Total Movements=%u", e->values[0]);
    batch->Print(QEL_NOTICE, 0, "\t\t(1) High Water Mark=%u", e->values[1]);
    batch->Print(QEL_NOTICE, 0, "\t\t(2) Low Water Mark=%u", e->values[2]);
  }
}

void KRVO10StatTable::DumpJournal(QelBatchControl* batch) {
  batch->Print(QEL_INFO, 0, "Printing Journal Statistics: %u items in table", journal.count);
  for (uint32_t i = 0; i < journal.count; ++i) {
    const auto* e = journal.At<KRVO10JournalStat>(i);
    // The category is padded with zeros to five digits, so 42 prints as 00042.
    batch->Print(QEL_NOTICE, 0, "\tCategory(%5.5u)", e->category);
    batch->Print(QEL_NOTICE, 0, "\t\t(0) Journal Total=%u", e->values[0]);
    batch->Print(QEL_NOTICE, 0, "\t\t(1) Journal High Water Mark=%u", e->values[1]);
    batch->Print(QEL_NOTICE, 0, "\t\t(2) Journal Low Water Mark=%u", e->values[2]);
  }
}

void KRVO10StatTable::DumpInventory(QelBatchControl* batch) {
  batch->Print(QEL_INFO, 0, "Printing Inventory Statistics: %u items in table", inventory.count);
  const char* previous = nullptr;
  for (uint32_t i = 0; i < inventory.count; ++i) {
    const auto* e = inventory.At<KRVO10InventoryStat>(i);
    if (previous == nullptr || std::memcmp(previous, e->media, sizeof e->media) != 0)
      batch->Print(QEL_NOTICE, 0, "Media Type(%s)", QelLogSafe(e->media).c_str());
    previous = e->media;
    batch->Print(QEL_NOTICE, 0, "\t\t(0) Real Inventory Days=%u", e->values[0]);
    batch->Print(QEL_NOTICE, 0, "\t\t(1) Real High Water Mark=%u", e->values[1]);
    batch->Print(QEL_NOTICE, 0, "\t\t(2) Real Low Water Mark=%u", e->values[2]);
  }
}
