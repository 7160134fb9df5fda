/*
 * Answers media lookups from a sorted list that holds the records of one customer at a time, and
 * sends new or changed records to the server. A lookup for another customer first replaces the
 * whole list, then searches it by media identifier. Two customer fields steer this: one names the
 * customer whose records are held, the other the last one asked for, so that a failed request is
 * remembered. Changes do not touch the list, so a caller that wants to see them has to call Cache
 * again.
 */
#include "KRVO10Media_Cache.h"

#include <cstring>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10Request.h"
#include "QelBatch.h"

namespace {

// Four bytes from offset 4 of the record are compared, so neither side needs a terminator. The
// sort and the search both use this order; the search finds nothing reliably if the two ever
// differ.
int CompareMediaId(const uint8_t* a, const char* b) {
  return std::strncmp(reinterpret_cast<const char*>(a) + 4, b, 4);
}

int SendMedia(KRVO10MediaCache& cache, uint8_t function, const char* doing, const char* failed,
              const KRVO10MediaRecord& record) {
  const std::string_view customer = record.customerId(), media = record.mediaId();
  KRVO10Log(cache.batch, QEL_NOTICE, "%s Media Type: %.*s.%.*s", doing,
            static_cast<int>(customer.size()), customer.data(), static_cast<int>(media.size()),
            media.data());
  return KRVO10SendChange(cache.api, cache.batch, function, failed, record.bytes,
                          sizeof record.bytes);
}

}  // namespace

KRVO10MediaCache* KRVO10MediaCache_Init(KRVO10MediaCache* cache, KRVO10API* api) {
  *cache = KRVO10MediaCache();
  cache->api = api;
  // A null api is accepted here and leaves batch null as well.
  cache->batch = api != nullptr ? api->batch : nullptr;
  return cache;
}

int KRVO10MediaCache::Term() {
  items.Clear();
  // With both names zeroed, the next Get for any customer loads the list again, even for the one
  // just held.
  std::memset(cachedCustomer, 0, sizeof cachedCustomer);
  std::memset(requestedCustomer, 0, sizeof requestedCustomer);
  return 1;
}

void KRVO10MediaCache::Cache(std::string_view customerId) {
  // Stored before the request is sent, so the name stays behind when the refresh fails and Get can
  // recognise the customer.
  krvo::FixedCopy(requestedCustomer, sizeof requestedCustomer, customerId);
  const std::string_view customer = krvo::FixedView(requestedCustomer, 4);
  KRVO10Log(batch, QEL_INFO, "Refreshing Media Cache for %.*s", static_cast<int>(customer.size()),
            customer.data());
  QelTCPRequest request = KRVO10Request(KRVO10Fn::ListMedia, requestedCustomer,
                                        sizeof requestedCustomer, kKRVO10ListFlag);
  refreshRC = static_cast<uint8_t>(
      KRVO10CachedList_Refresh(api, request, sizeof(KRVO10MediaRecord), items));
  if (refreshRC != 0) {
    // Records of an earlier list must not answer for this customer.
    items.Clear();
    std::memset(cachedCustomer, 0, sizeof cachedCustomer);
    KRVO10Log(batch, QEL_ERROR, "Cache Refresh failed: %s", KRVO10StrError(refreshRC));
    return;
  }
  std::memcpy(cachedCustomer, requestedCustomer, sizeof cachedCustomer);
  items.Sort([](const uint8_t* a, const uint8_t* b) {
    return CompareMediaId(a, reinterpret_cast<const char*>(b) + 4) < 0;
  });
  KRVO10Log(batch, QEL_NOTICE, "Media Cache refreshed with %u entries", items.count);
}

const KRVO10MediaRecord* KRVO10MediaCache::Get(std::string_view customerId,
                                               std::string_view mediaId) {
  if (krvo::FieldOf(customerId, 4).empty()) {
    status = kNoCustomer;
    return nullptr;
  }
  if (krvo::FieldOf(mediaId, 4).empty()) {
    status = kNotFound;
    return nullptr;
  }
  char customer[4];
  krvo::FixedCopy(customer, sizeof customer, customerId);
  if (std::memcmp(customer, cachedCustomer, sizeof customer) != 0) {
    // A customer whose refresh just failed is not asked for again.
    if (std::memcmp(customer, requestedCustomer, sizeof customer) == 0) {
      // The first failing Get returns the refresh's own code; repeated ones for the same customer
      // end here without a request.
      status = kNoCustomer;
      return nullptr;
    }
    Cache(customerId);
    if (refreshRC != 0) {
      status = refreshRC;
      return nullptr;
    }
  }
  char key[4];
  krvo::FixedCopy(key, sizeof key, mediaId);
  const uint8_t* found =
      items.Search([&](const uint8_t* record) { return CompareMediaId(record, key); });
  status = found != nullptr ? 0 : kNotFound;
  return reinterpret_cast<const KRVO10MediaRecord*>(found);
}

int KRVO10MediaCache::Update(const KRVO10MediaRecord& record) {
  return SendMedia(*this, KRVO10Fn::UpdateMedia, "Updating", "Update", record);
}

int KRVO10MediaCache::Add(const KRVO10MediaRecord& record) {
  return SendMedia(*this, KRVO10Fn::AddMedia, "Adding", "Add", record);
}
