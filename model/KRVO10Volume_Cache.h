// The volumes of one customer and media type, found by volume identifier; optionally only
// those whose target repository matches a pattern.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "KRVO10CachedList.h"
#include "KRVO10Error.h"
#include "KRVO10VolumeRecord.h"

struct KRVO10API;
struct QelBatchControl;

struct KRVO10VolumeCache {
  static constexpr uint8_t kNotFound = kKRVO10UnknownVolume, kInitial = kKRVO10UnknownCommand;
  static constexpr uint8_t kRefreshNext = 0x01;  // refresh at the next lookup, also same key

  QelBatchControl* batch = nullptr;
  KRVO10API* api = nullptr;
  char heldKey[8] = {};       // customer, media whose list the items hold
  char requestedKey[8] = {};  // of the last refresh
  KRVO10CachedList items;     // ascending volume identifier
  uint8_t refreshRC = 0;
  uint8_t status = kInitial;
  std::optional<std::string> repositoryFilter;  // target-repository pattern; none: every volume
  uint8_t flags = 0;

  KRVO10VolumeListEntry* Get(std::string_view customerId, std::string_view mediaId,
                             std::string_view volumeId);
  // Makes sure the pair's list is loaded; 0 when it is, else the refresh's return code.
  uint8_t Cache(std::string_view customerId, std::string_view mediaId);
  // Sorts the items by identifier and drops those marked removed (first four bytes 0xFF);
  // returns the number of items examined.
  uint32_t Prune();
  int Term();

  uint32_t Count() const { return items.count; }
  KRVO10VolumeListEntry* Item(uint32_t index) {
    return reinterpret_cast<KRVO10VolumeListEntry*>(items.Item(index));
  }
};

int KRVO10VolumeCache_Init(KRVO10VolumeCache* cache, KRVO10API* api);
