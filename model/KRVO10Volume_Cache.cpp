/*
 * Holds the volume list of one customer and media pair in memory and finds volumes in it. Get
 * first calls Cache, which accepts the held list, repeats the last refresh's failure or fetches a
 * new list, and then searches the items. heldKey names the pair the items belong to and
 * requestedKey the pair last asked for; after a failed refresh only the second is set. Init must
 * come first, because a refresh sends through api.
 */
#include "KRVO10Volume_Cache.h"

#include <cstring>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10Request.h"
#include "QelBatch.h"
#include "QelFilter.h"

namespace {

constexpr size_t kVolumeWidth = 10;

bool Removed(const uint8_t* item) {
  return item[0] == 0xFF && item[1] == 0xFF && item[2] == 0xFF && item[3] == 0xFF;
}

const char* VolumeOf(const uint8_t* item) { return reinterpret_cast<const char*>(item); }

}  // namespace

// Assigning a fresh object also drops an earlier filter and flags, so set those after this call.
// Success is 1 here but 0 in Cache.
int KRVO10VolumeCache_Init(KRVO10VolumeCache* cache, KRVO10API* api) {
  *cache = KRVO10VolumeCache();
  cache->api = api;
  cache->batch = api != nullptr ? api->batch : nullptr;
  return 1;
}

int KRVO10VolumeCache::Term() {
  items.Clear();
  // Zeroed keys match no lookup, since Cache turns away empty names, so the next valid lookup asks
  // the server again.
  std::memset(heldKey, 0, sizeof heldKey);
  std::memset(requestedKey, 0, sizeof requestedKey);
  return 1;
}

uint8_t KRVO10VolumeCache::Cache(std::string_view customerId, std::string_view mediaId) {
  char key[8];
  krvo::FixedCopy(key, 4, customerId);
  krvo::FixedCopy(key + 4, 4, mediaId);
  // Leaves before kRefreshNext is cleared, so a pending refresh survives a lookup with an empty
  // name.
  if (key[0] == '\0' || key[4] == '\0') return kNotFound;
  if (!(flags & kRefreshNext)) {
    if (std::memcmp(key, heldKey, sizeof key) == 0) return 0;
    // A pair whose refresh failed gets the same code again without another request, until
    // kRefreshNext is set or another pair is requested.
    if (std::memcmp(key, requestedKey, sizeof key) == 0) return refreshRC;
  }
  flags &= static_cast<uint8_t>(~kRefreshNext);
  std::memcpy(requestedKey, key, sizeof key);
  // The refresh replaces the held list, or empties it when it fails: no pair is held until
  // it succeeds.
  std::memset(heldKey, 0, sizeof heldKey);
  items.Clear();
  const std::string_view customer = krvo::FixedView(key, 4), media = krvo::FixedView(key + 4, 4);
  KRVO10Log(batch, QEL_INFO, "Refreshing Volume Cache for %.*s.%.*s",
            static_cast<int>(customer.size()), customer.data(), static_cast<int>(media.size()),
            media.data());
  QelTCPRequest request =
      KRVO10Request(KRVO10Fn::ListVolume, requestedKey, sizeof requestedKey, kKRVO10ListFlag);
  refreshRC = static_cast<uint8_t>(
      KRVO10CachedList_Refresh(api, request, sizeof(KRVO10VolumeListEntry), items));
  status = refreshRC;
  if (refreshRC != 0) {
    KRVO10Log(batch, QEL_ERROR, "Cache Refresh failed: %s", KRVO10StrError(refreshRC));
    return refreshRC;
  }
  std::memcpy(heldKey, key, sizeof key);
  KRVO10Log(batch, QEL_NOTICE, "Volume Cache refreshed with %u entries", items.count);
  // The filter is applied only during a refresh; changing it does not alter a list already held.
  if (repositoryFilter) {
    uint32_t removed = 0;
    for (uint32_t i = 0; i < items.count; ++i) {
      uint8_t* item = items.Item(i);
      const std::string_view target =
          reinterpret_cast<const KRVO10VolumeListEntry*>(item)->body.targetRepository();
      if (!QelFilter(repositoryFilter->c_str(), target.data(), repositoryFilter->size(),
                     target.size())) {
        // Covers the whole ten-byte identifier. strncmp compares unsigned bytes, so marked items
        // sort last and lowering the count drops them: 5 items with 2 marked leave 3.
        std::memset(item, 0xFF, 12);
        ++removed;
      }
    }
    items.Sort([](const uint8_t* a, const uint8_t* b) {
      return std::strncmp(VolumeOf(a), VolumeOf(b), kVolumeWidth) < 0;
    });
    items.count -= removed;
    KRVO10Log(batch, QEL_INFO, "Removed %u items using filter: %s", removed,
              repositoryFilter->c_str());
  }
  return 0;
}

KRVO10VolumeListEntry* KRVO10VolumeCache::Get(std::string_view customerId, std::string_view mediaId,
                                              std::string_view volumeId) {
  const uint8_t rc = Cache(customerId, mediaId);
  if (rc != 0) {
    status = rc;
    return nullptr;
  }
  char volume[kVolumeWidth];
  krvo::FixedCopy(volume, sizeof volume, volumeId);
  uint8_t* found = items.Search(
      [&](const uint8_t* item) { return std::strncmp(VolumeOf(item), volume, kVolumeWidth); });
  status = found != nullptr ? 0 : kNotFound;
  return reinterpret_cast<KRVO10VolumeListEntry*>(found);
}

// Marked items sort to the end and the scan stops at the first: 6 items with 2 marked leave a
// count of 4 and return 6. heldKey stays, so dropped volumes are missing until the next refresh.
uint32_t KRVO10VolumeCache::Prune() {
  const uint32_t examined = items.count;
  items.Sort(
      [](const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, kVolumeWidth) < 0; });
  uint32_t kept = 0;
  while (kept < examined && !Removed(items.Item(kept))) ++kept;
  items.count = kept;
  return examined;
}
