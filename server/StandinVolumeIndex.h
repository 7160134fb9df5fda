// Look-ups over the volumes for the handlers that would otherwise walk all of them: by slot,
// by container number and by volume identifier. Derived from State::volumes, kept current by
// the functions below that change a volume, so each look-up costs what it returns.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "StandinBytes.h"

namespace standin {

struct State;

class VolumeIndex {
 public:
  static constexpr size_t kKeySize = 18;  // customer(4), media(4), volume(10)

  // Calls fn(key) for the volumes whose current place is the repository slot, in key order,
  // until fn returns false.
  template <typename Fn>
  void EachInSlot(std::string_view repository, uint32_t slot, Fn fn) const {
    std::array<uint8_t, 8> prefix{};
    std::memcpy(prefix.data(), Padded(repository, 4).data(), 4);
    PutBE32(prefix.data() + 4, slot);
    Each(bySlot_, prefix, fn);
  }
  // Container volumes (flag B) of a number, and the volumes inside it, in key order.
  template <typename Fn>
  void EachContainer(uint32_t number, Fn fn) const {
    Each(containers_, NumberPrefix(number), fn);
  }
  template <typename Fn>
  void EachContent(uint32_t number, Fn fn) const {
    Each(contents_, NumberPrefix(number), fn);
  }
  // Every container volume, by number and then key: fn(number, key).
  template <typename Fn>
  void AllContainers(Fn fn) const {
    for (const auto& entry : containers_) fn(GetBE32(entry.data()), KeyOf(entry, 4));
  }
  // The volumes with an identifier (padded to 10), by customer and media; customer (padded to
  // 4, or empty) narrows them.
  template <typename Fn>
  void EachWithIdentifier(std::string_view volume, std::string_view customer, Fn fn) const {
    std::array<uint8_t, 14> prefix{};
    std::memcpy(prefix.data(), Padded(volume, 10).data(), 10);
    std::memcpy(prefix.data() + 10, customer.data(), customer.size());
    Each(byIdentifier_, prefix, fn, 10 + customer.size());
  }

  void Add(const std::string& key, const Bytes& body);
  void Remove(const std::string& key, const Bytes& body);
  void Clear();
  bool built = false;

  // Derived from the volumes: two states with the same volumes have the same index.
  bool operator==(const VolumeIndex&) const { return true; }

 private:
  using SlotEntry = std::array<uint8_t, 8 + kKeySize>;         // repository, slot (BE), key
  using NumberEntry = std::array<uint8_t, 4 + kKeySize>;       // container number (BE), key
  using IdentifierEntry = std::array<uint8_t, 10 + kKeySize>;  // volume identifier, key

  static std::array<uint8_t, 4> NumberPrefix(uint32_t number) {
    std::array<uint8_t, 4> prefix{};
    PutBE32(prefix.data(), number);
    return prefix;
  }
  template <size_t N>
  static std::string_view KeyOf(const std::array<uint8_t, N>& entry, size_t at) {
    return {reinterpret_cast<const char*>(entry.data() + at), kKeySize};
  }
  // The entries that begin with the first length bytes of prefix (all of it by default).
  template <size_t N, size_t P, typename Fn>
  static void Each(const std::set<std::array<uint8_t, N>>& set,
                   const std::array<uint8_t, P>& prefix, Fn fn, size_t length = P) {
    std::array<uint8_t, N> from{};
    std::memcpy(from.data(), prefix.data(), length);
    for (auto it = set.lower_bound(from);
         it != set.end() && std::memcmp(it->data(), prefix.data(), length) == 0; ++it) {
      if (!fn(KeyOf(*it, N - kKeySize))) return;
    }
  }

  std::set<SlotEntry> bySlot_;
  std::set<NumberEntry> containers_, contents_;
  std::set<IdentifierEntry> byIdentifier_;
};

// The index of the state's volumes, built at the first use.
const VolumeIndex& IndexOf(State& state);
// Changes to the volumes that keep the index current. AddVolumeRecord: false when the key is
// taken; SetVolumeBody and EraseVolumeRecord: false when there is no such volume.
bool AddVolumeRecord(State& state, const std::string& key, Bytes body);
bool SetVolumeBody(State& state, const std::string& key, Bytes body);
bool EraseVolumeRecord(State& state, const std::string& key);

}  // namespace standin
