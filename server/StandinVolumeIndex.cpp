/*
 * Answers volume look-ups by prefix from four ordered sets of byte entries, and changes
 * State::volumes together with them. IndexOf fills the sets from the volumes at the first use and
 * sets built; until then a change touches only the volumes. After that, a change takes the old
 * entries out and puts the new ones in, so a volume altered some other way leaves the index stale.
 */
#include "StandinVolumeIndex.h"

#include "StandinState.h"

namespace standin {
namespace {

constexpr uint32_t kContainerFlag = 0x00020000;

// The key ends the entry, so volumes with the same head stay apart and sort by key. It must hold
// at least 18 bytes.
template <size_t N>
std::array<uint8_t, N> Entry(const uint8_t* head, size_t headSize, const std::string& key) {
  std::array<uint8_t, N> entry{};
  std::memcpy(entry.data(), head, headSize);
  std::memcpy(entry.data() + headSize, key.data(), VolumeIndex::kKeySize);
  return entry;
}

}  // namespace

void VolumeIndex::Add(const std::string& key, const Bytes& body) {
  const uint8_t* b = body.data();
  uint8_t head[10];
  const uint32_t slot = GetLE32(b + 124);
  if (slot != 0) {
    std::memcpy(head, PaddedField(b + 120, 4).data(), 4);
    // Big-endian makes byte order numeric order: slot 3 is 00 00 00 03 and sorts before slot 258,
    // 00 00 01 02.
    PutBE32(head + 4, slot);
    bySlot_.insert(Entry<sizeof(SlotEntry)>(head, 8, key));
  }
  if (const uint32_t number = GetLE32(b + 264)) {
    PutBE32(head, number);
    (GetLE32(b + 36) & kContainerFlag ? containers_ : contents_)
        .insert(Entry<sizeof(NumberEntry)>(head, 4, key));
  }
  byIdentifier_.insert(
      Entry<sizeof(IdentifierEntry)>(reinterpret_cast<const uint8_t*>(key.data()) + 8, 10, key));
}

// Works out the entries from the body again, so it needs the same body that Add saw; another one
// would leave old entries behind.
void VolumeIndex::Remove(const std::string& key, const Bytes& body) {
  const uint8_t* b = body.data();
  uint8_t head[10];
  if (const uint32_t slot = GetLE32(b + 124)) {
    std::memcpy(head, PaddedField(b + 120, 4).data(), 4);
    PutBE32(head + 4, slot);
    bySlot_.erase(Entry<sizeof(SlotEntry)>(head, 8, key));
  }
  if (const uint32_t number = GetLE32(b + 264)) {
    PutBE32(head, number);
    (GetLE32(b + 36) & kContainerFlag ? containers_ : contents_)
        .erase(Entry<sizeof(NumberEntry)>(head, 4, key));
  }
  byIdentifier_.erase(
      Entry<sizeof(IdentifierEntry)>(reinterpret_cast<const uint8_t*>(key.data()) + 8, 10, key));
}

void VolumeIndex::Clear() {
  bySlot_.clear();
  containers_.clear();
  contents_.clear();
  byIdentifier_.clear();
  built = false;
}

const VolumeIndex& IndexOf(State& state) {
  VolumeIndex& index = state.volumeIndex;
  if (!index.built) {
    index.Clear();
    for (const auto& [key, body] : state.volumes) index.Add(key, body);
    // Set last: if an Add throws, the next call clears the partial sets and starts again.
    index.built = true;
  }
  return index;
}

bool AddVolumeRecord(State& state, const std::string& key, Bytes body) {
  auto [it, added] = state.volumes.emplace(key, std::move(body));
  if (added && state.volumeIndex.built) state.volumeIndex.Add(key, it->second);
  return added;
}

bool SetVolumeBody(State& state, const std::string& key, Bytes body) {
  auto it = state.volumes.find(key);
  if (it == state.volumes.end()) return false;
  // Must come before the move, while the old body still tells which entries to erase.
  if (state.volumeIndex.built) state.volumeIndex.Remove(key, it->second);
  it->second = std::move(body);
  if (state.volumeIndex.built) state.volumeIndex.Add(key, it->second);
  return true;
}

bool EraseVolumeRecord(State& state, const std::string& key) {
  auto it = state.volumes.find(key);
  if (it == state.volumes.end()) return false;
  if (state.volumeIndex.built) state.volumeIndex.Remove(key, it->second);
  state.volumes.erase(it);
  return true;
}

}  // namespace standin
