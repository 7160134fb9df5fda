// The media types of one customer, reloaded when a lookup names another customer.
#pragma once

#include <cstdint>
#include <string_view>

#include "KRVO10CachedList.h"
#include "KRVO10Error.h"
#include "KRVO10ServerRecords.h"

struct KRVO10API;
struct QelBatchControl;

struct KRVO10MediaCache {
  static constexpr uint8_t kNoCustomer = kKRVO10UnknownCustomer, kNotFound = kKRVO10UnknownMedia;

  QelBatchControl* batch = nullptr;
  KRVO10API* api = nullptr;
  char cachedCustomer[4] = {};     // customer whose media types the items hold
  char requestedCustomer[4] = {};  // customer of the last refresh
  KRVO10CachedList items;          // sorted by media identifier
  uint8_t refreshRC = 0;           // return code of the last refresh
  uint8_t status = 0;  // of the last Get: 0 found, 2 no or refused customer, 3 not found,
                       // else the failed refresh's return code

  // The media record of the customer, or null (see status); valid until the next refresh.
  const KRVO10MediaRecord* Get(std::string_view customerId, std::string_view mediaId);
  int Term();
  // Reloads the customer's media types; on failure the cache holds none.
  void Cache(std::string_view customerId);
  // Update-Media and Add-Media with the whole record; the list is not refreshed. Return the
  // return code.
  int Update(const KRVO10MediaRecord& record);
  int Add(const KRVO10MediaRecord& record);
};

KRVO10MediaCache* KRVO10MediaCache_Init(KRVO10MediaCache* cache, KRVO10API* api);
