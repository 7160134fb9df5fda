// The repositories of one customer and media type, reloaded when a lookup names another pair.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "KRVO10CachedList.h"
#include "KRVO10Error.h"
#include "KRVO10ServerRecords.h"

struct KRVO10API;
struct QelBatchControl;

struct KRVO10RepositoryCache {
  static constexpr uint8_t kEmptyCustomer = kKRVO10UnknownCustomer,
                           kEmptyMedia = kKRVO10UnknownMedia, kNotFound = kKRVO10UnknownRepository;

  QelBatchControl* batch = nullptr;
  KRVO10API* api = nullptr;
  char cachedKey[8] = {};     // customer, media whose list the items hold
  char requestedKey[8] = {};  // customer, media of the last refresh
  KRVO10CachedList items;     // sorted by repository identifier
  uint8_t refreshRC = 0;
  uint8_t status = 0;  // of the last Get: 0, 2, 3, 5, or the failed refresh's return code

  // The last Get found no list to look in (a failed refresh, or no customer or media): a null
  // it returned says nothing about whether the repository exists.
  bool ListMissing() const { return status != 0 && status != kNotFound; }
  // The repository of the pair, or null (see status). Without a repository identifier only
  // makes sure the pair's list is loaded (status 0 when it is).
  const KRVO10RepositoryRecord* Get(std::string_view customerId, std::string_view mediaId,
                                    std::optional<std::string_view> repositoryId);
  // First repository, in identifier order, whose description equals the text.
  const KRVO10RepositoryRecord* GetByDescription(std::string_view customerId,
                                                 std::string_view mediaId,
                                                 std::string_view description);
  // "Initial Repository" for INIT, else the description, else "ID(<id>)".
  std::string GetDescription(std::string_view customerId, std::string_view mediaId,
                             std::string_view repositoryId);
  // First primary repository, in identifier order, that is off-site (kind 1) or not (kind 0).
  const KRVO10RepositoryRecord* GetPrimary(std::string_view customerId, std::string_view mediaId,
                                           int kind);
  int Term();
  // Refreshes the list of the pair.
  void Cache(std::string_view customerId, std::string_view mediaId);
  // Add-Repository and Update-Repository for the named pair; the list is not refreshed.
  int Add(std::string_view customerId, std::string_view mediaId,
          const KRVO10RepositoryRecord& record);
  int Update(std::string_view customerId, std::string_view mediaId,
             const KRVO10RepositoryRecord& record);
};

int KRVO10RepositoryCache_Init(KRVO10RepositoryCache* cache, KRVO10API* api);
