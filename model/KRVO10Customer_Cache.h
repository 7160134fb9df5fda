// The server's customer list, loaded by the first lookup and kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "KRVO10CachedList.h"
#include "KRVO10Error.h"
#include "KRVO10ServerRecords.h"

struct KRVO10API;
struct QelBatchControl;

struct KRVO10CustomerCache {
  static constexpr uint8_t kNotFound = kKRVO10UnknownCustomer;
  static constexpr uint8_t kNotLoaded = kKRVO10SendFailed;

  QelBatchControl* batch = nullptr;
  KRVO10API* api = nullptr;
  KRVO10CachedList items;       // in the server's (ascending) order
  uint8_t refreshRC = 0;        // return code of the last refresh
  bool loaded = false;          // the last refresh succeeded
  uint8_t status = kNotLoaded;  // of the last Get: 0 found, 2 not found, else refreshRC

  // The record of a customer, or null (see status).
  const KRVO10CustomerRecord* Get(std::string_view customerId);
  // The description (40 characters), or "Unknown-Customer".
  std::string GetDescription(std::string_view customerId);
  int Term();
  // Add-Customer and Update-Customer; the list is not refreshed. Return the return code.
  int Update(const KRVO10CustomerRecord& record);
  int Add(const KRVO10CustomerRecord& record);
  // Reloads the list.
  void Cache();
};

int KRVO10CustomerCache_Init(KRVO10CustomerCache* cache, KRVO10API* api);
