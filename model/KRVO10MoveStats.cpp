/*
 * Counts volume moves per combination of customer, media, origin and destination, and logs the
 * totals as an indented tree. Add keeps the array sorted by its key bytes, which both its own
 * binary search and the grouping in PrintMsg depend on. The repository cache serves only to turn
 * identifiers into descriptions when printing.
 */
#include "KRVO10MoveStats.h"

#include <cstring>
#include <string>

#include "KRVO10Bytes.h"
#include "KRVO10Repository_Cache.h"
#include "QelBatch.h"
#include "QelUtilities.h"

namespace {

constexpr size_t kKeySize = 16;
constexpr size_t kDescriptionSize = 21;  // the description as a 21-byte buffer holds it

// repository points at entry.from or entry.to, four bytes that may have no terminator, so it is
// read through a view of fixed width. The text limit is 21 - 1 = 20 characters.
std::string Description(KRVO10RepositoryCache* cache, const KRVO10MoveStatsEntry& entry,
                        const char* repository) {
  return QelTextCut(
      cache->GetDescription(krvo::FixedView(entry.customer, 4), krvo::FixedView(entry.media, 4),
                            krvo::FixedView(repository, 4)),
      kDescriptionSize - 1);
}

}  // namespace

KRVO10MoveStats* KRVO10MoveStats_Init(KRVO10MoveStats* ms) {
  ms->array.Term();
  // A failed pre-allocation shows later as a direction that Add cannot store.
  (void)QelArray_Init(ms->array, sizeof(KRVO10MoveStatsEntry), 1000, 100, 0, 0);
  return ms;
}

// Covers the first 16 of an entry's 20 bytes. The count is left out, so Add can raise it in place
// without disturbing the order.
int KRVO10MoveStats_Sort(const void* a, const void* b) { return std::memcmp(a, b, kKeySize); }

void KRVO10MoveStats::Term() {
  array.Term();
  array.count = 0;
}

bool KRVO10MoveStats::Add(std::string_view customer, std::string_view media, std::string_view from,
                          std::string_view to) {
  KRVO10MoveStatsEntry key{};
  krvo::FixedCopy(key.customer, 4, customer);
  krvo::FixedCopy(key.media, 4, media);
  krvo::FixedCopy(key.from, 4, from);
  krvo::FixedCopy(key.to, 4, to);
  if (void* found = array.BSearch(&key, KRVO10MoveStats_Sort)) {
    ++static_cast<KRVO10MoveStatsEntry*>(found)->count;
    return true;
  }
  // A new direction is sorted in at once because the next Add searches the array. The sort runs
  // per new direction, not per move: 1000 moves in 3 directions sort three times.
  key.count = 1;
  if (!array.Append(&key)) return false;
  array.QSort(KRVO10MoveStats_Sort);
  return true;
}

uint32_t KRVO10MoveStats::PrintMsg(QelBatchControl* batch, KRVO10RepositoryCache* cache) {
  batch->Print(QEL_INFO, 0, "Movement Statistics");
  if (array.count == 0) return 0;
  // A change at one level starts every level below it again, so that each line stands under
  // its own customer, media and origin.
  char customer[4] = {}, media[4] = {}, from[4] = {};
  bool first = true;
  for (uint32_t i = 0; i < array.count; ++i) {
    const KRVO10MoveStatsEntry& entry = *array.At<KRVO10MoveStatsEntry>(i);
    // For example, when customer A with media M is followed by customer B with media M, the media
    // and origin headings are printed again although their text may be equal.
    bool changed = first || std::strncmp(entry.customer, customer, 4) != 0;
    if (changed) {
      batch->Print(QEL_INFO, 0, "\tCustomer-ID(%.*s)", 4, entry.customer);
      std::memcpy(customer, entry.customer, 4);
    }
    changed = changed || std::strncmp(entry.media, media, 4) != 0;
    if (changed) {
      batch->Print(QEL_INFO, 0, "\t\tMedia-ID(%.*s)", 4, entry.media);
      std::memcpy(media, entry.media, 4);
    }
    changed = changed || std::strncmp(entry.from, from, 4) != 0;
    if (changed) {
      batch->Print(QEL_INFO, 0, "\t\t\tFrom Repository(%s)",
                   Description(cache, entry, entry.from).c_str());
      std::memcpy(from, entry.from, 4);
    }
    batch->Print(QEL_INFO, 0, "\t\t\t\tTo Repository(%s) Count(%s)",
                 Description(cache, entry, entry.to).c_str(), QelInt2String(entry.count).c_str());
    first = false;
  }
  return array.count;
}
