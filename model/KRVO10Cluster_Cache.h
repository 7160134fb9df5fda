// The data clusters of one customer, found by name or by number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "KRVO10CachedList.h"
#include "KRVO10Error.h"
#include "KRVO10ServerRecords.h"

struct KRVO10API;
struct QelBatchControl;

struct KRVO10ClusterCache {
  static constexpr uint8_t kEmptyCustomer = kKRVO10UnknownCustomer,
                           kNotFound = kKRVO10UndefinedDataCluster;

  QelBatchControl* batch = nullptr;
  KRVO10API* api = nullptr;
  char heldCustomer[4] = {};       // whose list the items hold
  char requestedCustomer[4] = {};  // of the last refresh
  KRVO10CachedList items;          // sorted by name
  uint8_t refreshRC = 0;
  uint8_t status = 0;

  // By name, normalised: spaces and dashes read as underscores, letters upper case.
  const KRVO10DataClusterRecord* Get(std::string_view customerId, std::string_view name);
  // The first cluster, in name order, with the number; the status is not changed by the search.
  const KRVO10DataClusterRecord* GetByIndex(std::string_view customerId, uint32_t number);
  int Term();

 private:
  // True when the items hold the customer's list (refreshing when needed).
  [[nodiscard]] bool Refresh(std::string_view customerId);
};

int KRVO10ClusterCache_Init(KRVO10ClusterCache* cache, KRVO10API* api);
// The form a cluster name is looked up in: at most 80 characters, " " and "-" as "_", upper case.
std::string KRVO10ClusterCache_Normalise(std::string_view name);
