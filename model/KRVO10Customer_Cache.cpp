/*
 * Answers lookups by customer identifier from a list held in memory, and sends new or changed
 * customer records to the server. Get loads the list through Cache while no refresh has succeeded,
 * and GetDescription builds on Get. Add and Update share one send routine; a list already loaded
 * shows their effect only after another Cache.
 */
#include "KRVO10Customer_Cache.h"

#include <cstring>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10Request.h"
#include "QelBatch.h"

int KRVO10CustomerCache_Init(KRVO10CustomerCache* cache, KRVO10API* api) {
  *cache = KRVO10CustomerCache();
  cache->api = api;
  cache->batch = api != nullptr ? api->batch : nullptr;
  return 1;
}

int KRVO10CustomerCache::Term() {
  items.Clear();
  return 1;
}

void KRVO10CustomerCache::Cache() {
  KRVO10Log(batch, QEL_INFO, "Refreshing Customer Cache");
  QelTCPRequest request = KRVO10Request(KRVO10Fn::ListCustomer, nullptr, 0, kKRVO10ListFlag);
  refreshRC = static_cast<uint8_t>(
      KRVO10CachedList_Refresh(api, request, sizeof(KRVO10CustomerRecord), items));
  loaded = refreshRC == 0;
  if (loaded) {
    KRVO10Log(batch, QEL_NOTICE, "Customer Cache refreshed with %u entries", items.count);
  } else {
    KRVO10Log(batch, QEL_ERROR, "Cache Refresh failed: %s", KRVO10StrError(refreshRC));
  }
}

const KRVO10CustomerRecord* KRVO10CustomerCache::Get(std::string_view customerId) {
  // An identifier without text ends here, before the list is loaded: the status says not found
  // although the server was not asked.
  const std::string_view id = krvo::FieldOf(customerId, 4);
  if (id.empty()) {
    status = kNotFound;
    return nullptr;
  }
  // Loaded by the first Get that names a customer, even after an empty one; reloaded only
  // after a failed refresh, never after a miss.
  if (!loaded) Cache();
  // Either the refresh failed or the server has no customers; refreshRC tells the two apart.
  if (items.count == 0) {
    status = refreshRC != 0 ? refreshRC : kNotFound;
    return nullptr;
  }
  // Four characters fill the key and leave no terminator, so the bound given to strncmp is what
  // ends the comparison.
  char key[4];
  krvo::FixedCopy(key, sizeof key, id);
  const uint8_t* found = items.Search([&](const uint8_t* record) {
    return std::strncmp(reinterpret_cast<const char*>(record), key, sizeof key);
  });
  status = found != nullptr ? 0 : kNotFound;
  return reinterpret_cast<const KRVO10CustomerRecord*>(found);
}

std::string KRVO10CustomerCache::GetDescription(std::string_view customerId) {
  const KRVO10CustomerRecord* record = Get(customerId);
  return record != nullptr ? std::string(record->description()) : "Unknown-Customer";
}

namespace {

// The notice naming the customer is logged before the request; the error logged after a refusal
// carries only the word in failed.
int SendCustomer(KRVO10CustomerCache& cache, uint8_t function, const char* doing,
                 const char* failed, const KRVO10CustomerRecord& record) {
  const std::string_view id = record.customerId();
  KRVO10Log(cache.batch, QEL_NOTICE, "%s Customer: %.*s", doing, static_cast<int>(id.size()),
            id.data());
  return KRVO10SendChange(cache.api, cache.batch, function, failed, record.bytes,
                          sizeof record.bytes);
}

}  // namespace

int KRVO10CustomerCache::Add(const KRVO10CustomerRecord& record) {
  return SendCustomer(*this, KRVO10Fn::AddCustomer, "Adding", "Add", record);
}

int KRVO10CustomerCache::Update(const KRVO10CustomerRecord& record) {
  return SendCustomer(*this, KRVO10Fn::UpdateCustomer, "Updating", "Update", record);
}
