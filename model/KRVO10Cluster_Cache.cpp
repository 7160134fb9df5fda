/*
 * Holds the data cluster list of one customer at a time and answers lookups by name or number from
 * it. Both lookups go through Refresh, which sends a request only for a customer that is neither
 * the one held nor the one last asked for. A successful refresh sorts the records by name, which
 * the binary search in Get depends on. Returned records point into the list, so they must not be
 * used after a refresh for another customer or after Term.
 */
#include "KRVO10Cluster_Cache.h"

#include <cctype>
#include <cstring>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10Request.h"
#include "QelBatch.h"

namespace {

constexpr size_t kNameOffset = 44;
constexpr size_t kNameWidth = KRVO10DataClusterRecord::kNameWidth;

const char* NameOf(const uint8_t* record) {
  return reinterpret_cast<const char*>(record + kNameOffset);
}

}  // namespace

int KRVO10ClusterCache_Init(KRVO10ClusterCache* cache, KRVO10API* api) {
  *cache = KRVO10ClusterCache();
  cache->api = api;
  cache->batch = api != nullptr ? api->batch : nullptr;
  return 1;
}

int KRVO10ClusterCache::Term() {
  items.Clear();
  std::memset(heldCustomer, 0, sizeof heldCustomer);
  std::memset(requestedCustomer, 0, sizeof requestedCustomer);
  return 1;
}

std::string KRVO10ClusterCache_Normalise(std::string_view name) {
  name = krvo::FieldOf(name, kNameWidth);
  std::string normal(name);
  for (char& c : normal) {
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    // "data-set 1" becomes "DATA_SET_1".
    c = (c == ' ' || c == '-') ? '_'
                               : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return normal;
}

bool KRVO10ClusterCache::Refresh(std::string_view customerId) {
  char customer[4];
  krvo::FixedCopy(customer, sizeof customer, customerId);
  // A zeroed heldCustomer means that no list is held. Turning away an identifier that starts with
  // a zero byte keeps it from matching that state below.
  if (customer[0] == '\0') {
    status = kEmptyCustomer;
    return false;
  }
  if (std::memcmp(customer, heldCustomer, sizeof customer) == 0) return true;
  // The last request for this customer failed, so its code is given again without a new request.
  // It is sent again only after another customer was asked for or after Term.
  if (std::memcmp(customer, requestedCustomer, sizeof customer) == 0) {
    status = refreshRC;
    return false;
  }
  std::memcpy(requestedCustomer, customer, sizeof customer);
  const std::string_view shown = krvo::FixedView(customer, sizeof customer);
  KRVO10Log(batch, QEL_INFO, "Refreshing Data Cluster Cache for %.*s",
            static_cast<int>(shown.size()), shown.data());
  QelTCPRequest request = KRVO10Request(KRVO10Fn::ListCluster, requestedCustomer,
                                        sizeof requestedCustomer, kKRVO10ListFlag);
  refreshRC = static_cast<uint8_t>(
      KRVO10CachedList_Refresh(api, request, sizeof(KRVO10DataClusterRecord), items));
  status = refreshRC;
  if (refreshRC != 0) {
    // The failed refresh has emptied the list, so the customer held before is forgotten too and
    // its next lookup sends a new request.
    std::memset(heldCustomer, 0, sizeof heldCustomer);
    KRVO10Log(batch, QEL_ERROR, "Cache Refresh failed: %s", KRVO10StrError(refreshRC));
    return false;
  }
  std::memcpy(heldCustomer, customer, sizeof customer);
  // The order must be the one Get searches by. The comparison stops at the field width, so a name
  // that fills the field needs no terminator.
  items.Sort([](const uint8_t* a, const uint8_t* b) {
    return std::strncmp(NameOf(a), NameOf(b), kNameWidth) < 0;
  });
  KRVO10Log(batch, QEL_NOTICE, "Cluster Cache refreshed with %u entries", items.count);
  return true;
}

const KRVO10DataClusterRecord* KRVO10ClusterCache::Get(std::string_view customerId,
                                                       std::string_view name) {
  // Tested before Refresh, so an empty name costs no request.
  if (krvo::FieldOf(name, kNameWidth).empty()) {
    status = kNotFound;
    return nullptr;
  }
  if (!Refresh(customerId)) return nullptr;
  char key[kNameWidth];
  krvo::FixedCopy(key, sizeof key, KRVO10ClusterCache_Normalise(name));
  const uint8_t* found = items.Search(
      [&](const uint8_t* record) { return std::strncmp(NameOf(record), key, kNameWidth); });
  status = found != nullptr ? 0 : kNotFound;
  return reinterpret_cast<const KRVO10DataClusterRecord*>(found);
}

const KRVO10DataClusterRecord* KRVO10ClusterCache::GetByIndex(std::string_view customerId,
                                                              uint32_t number) {
  if (!Refresh(customerId)) return nullptr;
  // The records are in name order, not number order, so the search has to be linear.
  for (uint32_t i = 0; i < items.count; ++i) {
    const auto* record = reinterpret_cast<const KRVO10DataClusterRecord*>(items.Item(i));
    if (record->number() == number) return record;
  }
  return nullptr;
}
