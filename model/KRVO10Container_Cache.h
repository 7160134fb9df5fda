// The containers of all customers, found by number; reloaded after every miss so that
// containers created during the run are found.
#pragma once

#include <cstdint>
#include <string>

#include "KRVO10CachedList.h"
#include "KRVO10Error.h"
#include "KRVO10ServerRecords.h"

struct KRVO10API;
struct KRVO10VolumeBody;
struct QelBatchControl;

struct KRVO10ContainerCache {
  static constexpr uint8_t kNotFound = kKRVO10UnknownCustomer, kNotLoaded = kKRVO10SendFailed;

  QelBatchControl* batch = nullptr;
  KRVO10API* api = nullptr;
  KRVO10CachedList items;  // in the server's (ascending number) order
  uint8_t refreshRC = 0;
  uint8_t status = kNotLoaded;

  const KRVO10ContainerRecord* Get(uint32_t containerNumber);
  int Term();
};

int KRVO10ContainerCache_Init(KRVO10ContainerCache* cache, KRVO10API* api);

// The container column of a volume list: "Is-Container:%u" (its content count) for a container,
// the key of the container holding the volume as text ("error" when the cache does not find
// it), or empty for a volume in no container.
std::string KRVO10ContainerCache_ContainerText(KRVO10ContainerCache& cache,
                                               const KRVO10VolumeBody& body);
