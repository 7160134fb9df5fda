/*
 * Keeps the set of distinct volume keys behind a scan file and answers lookups against it. Add and
 * Lookup both build their key with MakeKey, so both sides apply the same mode flag and zero fill,
 * then go to the hash set. Entries live in fixed chunks, the slot table refers to them by number,
 * and a separate pointer list carries the order seen by reports. The flags must therefore be
 * settled before the first key is added.
 */
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "KRVO10ScanFile_Helper.h"
#include "KRVO10Volume_Helper.h"

namespace {

constexpr size_t kFirstSlots = 1024;

// Each step can be undone, so two different inputs never give the same result. Both halves of the
// result are used: the low bits pick a slot and the high 32 bits become its tag.
uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

// Over all 18 bytes of the key, so keys must be zero beyond their texts.
uint64_t HashKey(const KRVO10VolumeKey& key) {
  const char* bytes = reinterpret_cast<const char*>(&key);
  uint64_t a = 0, b = 0;
  uint16_t c = 0;
  std::memcpy(&a, bytes, 8);
  std::memcpy(&b, bytes + 8, 8);
  std::memcpy(&c, bytes + 16, 2);
  return Mix(a * 0x9E3779B97F4A7C15ull ^ Mix(b + 0x632BE59BD9B4E019ull) ^ c);
}

bool SameKey(const KRVO10VolumeKey& a, const KRVO10VolumeKey& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A key whose fields hold their texts and nothing but zero bytes after them.
// An empty view may carry no characters at all; the field copy wants a text.
std::string_view Text(std::string_view view) { return view.data() != nullptr ? view : ""; }

KRVO10VolumeKey Clean(std::string_view customer, std::string_view media, std::string_view volume) {
  KRVO10VolumeKey key;
  std::memset(&key, 0, sizeof key);
  key.Set(Text(customer), Text(media), Text(volume));
  return key;
}

}  // namespace

// Probes onward from the home slot. A free slot proves the key absent, because entries are never
// removed singly; only Clear empties the table.
KRVO10ScanFileEntry* KRVO10ScanFileSet::Find(const KRVO10VolumeKey& key) const {
  if (slots_.empty()) return nullptr;
  const uint64_t hash = HashKey(key);
  const uint32_t tag = static_cast<uint32_t>(hash >> 32);
  // Works as a remainder only because the slot count is a power of two: with 1024 slots the mask
  // is 1023.
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot slot = slots_[at];
    if (slot.number == 0) return nullptr;
    // The tag rejects most other keys without reading their entries; equal tags still need the
    // full comparison.
    if (slot.tag == tag) {
      KRVO10ScanFileEntry& entry = At(slot.number - 1);
      if (SameKey(entry.key, key)) return &entry;
    }
  }
}

// Doubles the table and places every entry again. It goes by entry number through At, not through
// list_, which Sort may have put in another order.
void KRVO10ScanFileSet::Grow() {
  std::vector<Slot> bigger(slots_.empty() ? kFirstSlots : slots_.size() * 2, Slot{0, 0});
  const size_t mask = bigger.size() - 1;
  for (uint32_t number = 0; number < list_.size(); ++number) {
    const uint64_t hash = HashKey(At(number).key);
    size_t at = hash & mask;
    while (bigger[at].number != 0) at = (at + 1) & mask;
    bigger[at] = Slot{static_cast<uint32_t>(hash >> 32), number + 1};
  }
  slots_.swap(bigger);
}

KRVO10ScanFileEntry* KRVO10ScanFileSet::FindOrAdd(const KRVO10VolumeKey& key, bool* added) {
  *added = false;
  // Keeps the table at most half full, so probing always meets a free slot: with 1024 slots the
  // 513th entry needs 1026 and forces 2048. It comes before the mask and position are taken, since
  // growing changes both.
  if ((list_.size() + 1) * 2 > slots_.size()) Grow();
  const uint64_t hash = HashKey(key);
  const uint32_t tag = static_cast<uint32_t>(hash >> 32);
  const size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  for (;; at = (at + 1) & mask) {
    const Slot slot = slots_[at];
    if (slot.number == 0) break;
    if (slot.tag == tag) {
      KRVO10ScanFileEntry& entry = At(slot.number - 1);
      if (SameKey(entry.key, key)) return &entry;
    }
  }
  const size_t number = list_.size();
  if (number >= UINT32_MAX - 1) return nullptr;
  // Entry 4096 opens the second chunk at index 0. Full chunks are not reallocated, so pointers
  // given out earlier stay valid while the set grows.
  if (number % kChunkEntries == 0) {
    chunks_.push_back(std::make_unique_for_overwrite<KRVO10ScanFileEntry[]>(kChunkEntries));
  }
  list_.push_back(&At(static_cast<uint32_t>(number)));
  KRVO10ScanFileEntry* entry = list_.back();
  // The chunk was allocated without initial values, so each entry is cleared when it is first
  // used.
  std::memset(entry, 0, sizeof *entry);
  entry->key = key;
  slots_[at] = Slot{tag, static_cast<uint32_t>(number + 1)};
  *added = true;
  return entry;
}

// Reorders pointers only. Slots hold entry numbers, so lookups and later additions still work; new
// entries go to the end until the next Sort.
void KRVO10ScanFileSet::Sort() {
  std::sort(list_.begin(), list_.end(),
            [](const KRVO10ScanFileEntry* a, const KRVO10ScanFileEntry* b) {
              return KRVO10ScanFile_Compare(*a, *b) < 0;
            });
}

// Swapping with empty vectors gives the memory back, which clear() need not do. Entry pointers
// obtained earlier are invalid afterwards.
void KRVO10ScanFileSet::Clear() {
  std::vector<Slot>().swap(slots_);
  std::vector<KRVO10ScanFileEntry*>().swap(list_);
  std::vector<std::unique_ptr<KRVO10ScanFileEntry[]>>().swap(chunks_);
}

int KRVO10ScanFile_Compare(const KRVO10ScanFileEntry& a, const KRVO10ScanFileEntry& b) {
  return KRVO10VolumeHelper_KeySort(a.key, b.key);
}

int KRVO10ScanFile_Init(KRVO10ScanFile* scanFile) {
  KRVO10ScanFile& s = *scanFile;
  s.keySet.Clear();
  s.flags = 0;
  // Only the presence of the variable counts, so a value of "0" also turns the mode on.
  if (std::getenv("KRVOSCANFILENOPARSE") != nullptr) s.flags |= KRVO10SCANFILE_NOPARSE;
  if (std::getenv("KRVOCANFILEUNQUALIFIED") != nullptr) s.flags |= KRVO10SCANFILE_UNQUALIFIED;
  s.loadTime = 0;
  s.misses = 0;
  s.loadReportTitle = "Scan-File Load Report";
  QelBatchProgress_Init(&s.progress, nullptr, 30);
  s.neverLookedUp = s.lookedUp = s.lookedUpMultiple = s.duplicates = 0;
  s.recordsLoaded = s.recordsFailed = 0;
  s.errorCallback = nullptr;
  return 1;
}

int KRVO10ScanFile::Term() {
  keySet.Clear();
  return 1;
}

KRVO10VolumeKey KRVO10ScanFile::MakeKey(std::string_view customer, std::string_view media,
                                        std::string_view volume) const {
  if (flags & KRVO10SCANFILE_UNQUALIFIED) return Clean({}, {}, volume);
  return Clean(customer, media, volume);
}

int KRVO10ScanFile::Lookup(std::string_view customer, std::string_view media,
                           std::string_view volume, int count, KRVO10ScanFileEntry** entry) {
  KRVO10ScanFileEntry* found = keySet.Find(MakeKey(customer, media, volume));
  if (count) {
    if (found != nullptr) {
      ++found->lookups;
    } else {
      ++misses;
    }
  }
  if (entry != nullptr) *entry = found;
  return found != nullptr ? 1 : 0;
}

int KRVO10ScanFile::Lookup2(const KRVO10VolumeKey& key, int count, KRVO10ScanFileEntry** entry) {
  return Lookup(key.customerId(), key.mediaId(), key.volumeId(), count, entry);
}

uint32_t KRVO10ScanFile::Add(std::string_view customer, std::string_view media,
                             std::string_view volume, uint32_t lookups) {
  bool added = false;
  KRVO10ScanFileEntry* entry = keySet.FindOrAdd(MakeKey(customer, media, volume), &added);
  if (entry == nullptr) return 0;
  // Gives the count before this call: a key added three times returns 0, 1 and 2 and ends with
  // three instances. The lookups argument is ignored for an existing entry.
  if (!added) return entry->instances++;
  entry->instances = 1;
  entry->lookups = lookups;
  return 0;
}

uint32_t KRVO10ScanFile::Add2(const KRVO10VolumeKey& key, uint32_t lookups) {
  return Add(key.customerId(), key.mediaId(), key.volumeId(), lookups);
}
