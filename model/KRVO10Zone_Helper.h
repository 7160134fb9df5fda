// Zones of a repository: resolve a repository slot into its zone, read a zone record, and
// name the usage state of one slot of a zone's usage list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "KRVO10ServerRecords.h"

struct KRVO10API;
struct KRVO10TraverseControl;

// The reply data of Get-Zone, as far as the client reads it.
struct KRVO10ZoneRecord : krvo::Record<104> {
  std::string_view description() const { return Text<36, 20>(); }
  void setDescription(std::string_view v) { SetText<36, 20>(v); }
  std::string_view name() const { return Text<56, 10>(); }
  void setName(std::string_view v) { SetText<56, 10>(v); }
  // Two words the zone listing passes back to the server unchanged.
  uint32_t zoneWord1() const { return U32<72>(); }
  void setZoneWord1(uint32_t v) { SetU32<72>(v); }
  uint32_t zoneWord2() const { return U32<76>(); }
  void setZoneWord2(uint32_t v) { SetU32<76>(v); }
};
static_assert(sizeof(KRVO10ZoneRecord) == 104);

// One slot of a zone's usage list; the fields the usage-state names read.
struct KRVO10ZoneSlotUsageRecord : krvo::Record<40> {
  static constexpr uint32_t kMovingOut = 0x40, kInternal = 0x20;
  std::string_view mediaId() const { return Text<4, 4>(); }
  void setMediaId(std::string_view v) { SetText<4, 4>(v); }
  std::string_view volumeId() const { return Text<8, 10>(); }
  void setVolumeId(std::string_view v) { SetText<8, 10>(v); }
  uint32_t usage() const { return U32<32>(); }
  void setUsage(uint32_t v) { SetU32<32>(v); }
};
static_assert(sizeof(KRVO10ZoneSlotUsageRecord) == 40);

// Resolve-Location of a repository slot. Slot 0: location text "No-Alloc", return 0, no
// request. Returns the return code (not logged); the location stays cleared on failure.
int KRVO10ZoneHelper_ResolveToAbsolute(KRVO10API* api, std::string_view customer,
                                       std::string_view media, std::string_view repository,
                                       int32_t slot, KRVO10AbsoluteLocation* location);
// Resolve-Location of the current volume's slot in its current repository. A slot in no zone
// (kKRVO10ResolveFailed) is an answer and leaves the location cleared; any other failure leaves
// it cleared too, but is logged at level 0 and recorded as a failed list, so the listing is known
// to be incomplete and the run ends with 1.
void KRVO10ZoneHelper_ResolveCurrent(KRVO10TraverseControl& trav, KRVO10AbsoluteLocation* location);
// Get-Zone; on failure logs "Read of Zone failed (%u): %s". Bytes beyond the reply data stay
// as they were.
[[nodiscard]] int KRVO10ZoneHelper_GetZone(KRVO10API* api, uint32_t zone, KRVO10ZoneRecord* record);
// "Internal-Move", "Moving-Out", "Occupied", "Empty" or "Unallocated".
std::string KRVO10ZoneHelper_GetUsageStatus(const KRVO10ZoneSlotUsageRecord& usage);
