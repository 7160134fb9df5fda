// The zones of the server: their list, and the slot-by-slot usage of one zone.
#include <cstring>

#include "StandinHandlers.h"

namespace standin {
namespace {

constexpr size_t kUsageRecordSize = 40;
constexpr uint32_t kFlagInternalMove = 0x20, kFlagMoving = 0x40;
constexpr uint8_t kUsageMovingOut = 0x40, kUsageInternal = 0x20;

// The volume that sits in a repository slot, among the volumes the repository record serves.
const std::pair<const std::string, Bytes>* VolumeInSlot(State& st, const std::string& repositoryKey,
                                                        uint32_t slot) {
  const std::string_view customer = std::string_view(repositoryKey).substr(0, 4);
  const std::string_view media = std::string_view(repositoryKey).substr(4, 4);
  const std::string_view none("\0\0\0\0", 4);
  const std::pair<const std::string, Bytes>* found = nullptr;
  IndexOf(st).EachInSlot(repositoryKey.substr(8, 4), slot, [&](std::string_view key) {
    if (customer != none && key.substr(0, 4) != customer) return true;
    if (media != none && key.substr(4, 4) != media) return true;
    found = &*st.volumes.find(std::string(key));
    return false;
  });
  return found;
}

}  // namespace

// Every zone, by identifier: u32 identifier and the 104-byte zone record.
uint8_t HandleListZone(Context& ctx, Reply& reply) {
  if (!ctx.data.empty()) return kBadLength;
  for (const auto& [id, zone] : ctx.state.zones) {
    uint8_t entry[108] = {};
    PutLE32(entry, id);
    std::memcpy(entry + 4, zone.record.data(), 104);
    AddRecord(reply, entry, sizeof entry);
  }
  return kOK;
}

// Data: zone identifier and the zone record's words at 72 and 76, which must be the zone's.
// One 40-byte record per slot of each repository whose zone table holds the zone.
uint8_t HandleZoneSlotUsage(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 12) return kBadLength;
  const uint8_t* d = ctx.data.data();
  auto it = ctx.state.zones.find(GetLE32(d));
  if (it == ctx.state.zones.end()) return kUnknownZone;
  const Zone& zone = it->second;
  if (GetLE32(d + 4) != GetLE32(zone.record.data() + 72) ||
      GetLE32(d + 8) != GetLE32(zone.record.data() + 76)) {
    return kUnknownZone;
  }
  reply.recordLength = kUsageRecordSize;
  if (zone.repositorySlotFirst == 0) return kOK;
  for (const auto& [key, record] : ctx.state.repositories) {
    bool holds = false;
    for (int i = 0; i < 200 && !holds; ++i)
      holds = GetLE32(record.data() + 68 + 12 * i) == it->first;
    if (!holds) continue;
    for (uint32_t slot = zone.repositorySlotFirst; slot <= zone.repositorySlotLast; ++slot) {
      const uint32_t position = slot - zone.repositorySlotFirst + 1;
      uint8_t usage[kUsageRecordSize] = {};
      std::memcpy(usage, key.data(), 8);  // customer and media the slots are allocated to
      std::memcpy(usage + 24, key.data() + 8, 4);
      PutLE32(usage + 20, SlotInZone(zone, position));
      PutLE32(usage + 28, slot);
      PutLE16(usage + 36, static_cast<uint16_t>(position));
      if (const auto* volume = VolumeInSlot(ctx.state, key, slot)) {
        std::memcpy(usage, volume->first.data(), 18);
        const uint32_t flags = GetLE32(volume->second.data() + 36);
        if (flags & kFlagMoving) {
          usage[32] = kUsageMovingOut | ((flags & kFlagInternalMove) ? kUsageInternal : 0);
        }
      }
      AddRecord(reply, usage, sizeof usage);
    }
  }
  return kOK;
}

}  // namespace standin
