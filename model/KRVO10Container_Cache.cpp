/*
 * Finds a container by number in a list fetched from the server, and turns a volume's container
 * field into display text. Init leaves the status non-zero, so the first Get loads the list; after
 * that the status one Get leaves behind decides whether the next one reloads.
 */
#include "KRVO10Container_Cache.h"

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10Request.h"
#include "KRVO10VolumeRecord.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatch.h"
#include "QelFormat.h"

int KRVO10ContainerCache_Init(KRVO10ContainerCache* cache, KRVO10API* api) {
  *cache = KRVO10ContainerCache();
  cache->api = api;
  cache->batch = api != nullptr ? api->batch : nullptr;
  return 1;
}

int KRVO10ContainerCache::Term() {
  items.Clear();
  return 1;
}

const KRVO10ContainerRecord* KRVO10ContainerCache::Get(uint32_t containerNumber) {
  // A miss is answered from the list as it stands; the reload comes with the next call, whatever
  // number that one names. Successive hits send no request.
  if (status != 0) {
    KRVO10Log(batch, QEL_INFO, "Refreshing Container Cache");
    QelTCPRequest request = KRVO10Request(KRVO10Fn::ListContainer, nullptr, 0);
    refreshRC = static_cast<uint8_t>(
        KRVO10CachedList_Refresh(api, request, sizeof(KRVO10ContainerRecord), items));
    if (refreshRC == 0) {
      KRVO10Log(batch, QEL_NOTICE, "Container Cache refreshed with %u entries", items.count);
    } else {
      KRVO10Log(batch, QEL_ERROR, "Cache Refresh failed: %s", KRVO10StrError(refreshRC));
    }
  }
  if (items.count == 0) {
    status = refreshRC != 0 ? refreshRC : kNotFound;
    return nullptr;
  }
  // Compared rather than subtracted, since an unsigned difference would wrap: record 3 against a
  // sought 5 must give -1.
  const uint8_t* found = items.Search([&](const uint8_t* record) {
    const uint32_t number = krvo::GetLE32(record);
    return number < containerNumber ? -1 : (number > containerNumber ? 1 : 0);
  });
  status = found != nullptr ? 0 : kNotFound;
  return reinterpret_cast<const KRVO10ContainerRecord*>(found);
}

std::string KRVO10ContainerCache_ContainerText(KRVO10ContainerCache& cache,
                                               const KRVO10VolumeBody& body) {
  if (body.flags() & KRVO10FlagContainer) return QelFormat("Is-Container:%u", body.contentCount());
  if (body.container() == 0) return "";
  const KRVO10ContainerRecord* record = cache.Get(body.container());
  return record != nullptr ? KRVO10VolumeHelper_FormatKeyAsString(record->key()) : "error";
}
