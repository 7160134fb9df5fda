/*
 * Holds the repositories of one customer and media pair at a time, finds them by identifier,
 * description or role, and sends added or changed ones to the server. The lookups go through Get,
 * which calls Cache when the pair differs from the one loaded. Cache notes the pair it asked for
 * in requestedKey and, after success, in cachedKey; comparing the two lets Get tell a failed list
 * from one not yet fetched. Alternating between two pairs costs a request at each change.
 */
#include "KRVO10Repository_Cache.h"

#include <cstring>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10Request.h"
#include "QelBatch.h"
#include "QelFormat.h"

namespace {

// Customer goes in bytes 0 to 3 and media in bytes 4 to 7, each fitted to its width, so that pairs
// can be compared with memcmp. The same 8 bytes are the key of the list request.
void PairKey(char (&key)[8], std::string_view customerId, std::string_view mediaId) {
  krvo::FixedCopy(key, 4, customerId);
  krvo::FixedCopy(key + 4, 4, mediaId);
}

}  // namespace

int KRVO10RepositoryCache_Init(KRVO10RepositoryCache* cache, KRVO10API* api) {
  *cache = KRVO10RepositoryCache();
  cache->api = api;
  cache->batch = api != nullptr ? api->batch : nullptr;
  return 1;
}

int KRVO10RepositoryCache::Term() {
  items.Clear();
  // Both keys must go with the items. A cachedKey left behind would make Get search the emptied
  // list and report not found; a requestedKey left behind would make it repeat the old return code
  // instead of loading.
  std::memset(cachedKey, 0, sizeof cachedKey);
  std::memset(requestedKey, 0, sizeof requestedKey);
  return 1;
}

void KRVO10RepositoryCache::Cache(std::string_view customerId, std::string_view mediaId) {
  // Set before the request is sent, so that a failed refresh also leaves a record of the pair it
  // was for.
  PairKey(requestedKey, customerId, mediaId);
  const std::string_view customer = krvo::FixedView(requestedKey, 4);
  const std::string_view media = krvo::FixedView(requestedKey + 4, 4);
  KRVO10Log(batch, QEL_INFO, "Refreshing Repository Cache for %.*s.%.*s",
            static_cast<int>(customer.size()), customer.data(), static_cast<int>(media.size()),
            media.data());
  QelTCPRequest request =
      KRVO10Request(KRVO10Fn::ListRepository, requestedKey, sizeof requestedKey, kKRVO10ListFlag);
  refreshRC = static_cast<uint8_t>(
      KRVO10CachedList_Refresh(api, request, sizeof(KRVO10RepositoryRecord), items));
  if (refreshRC != 0) {
    // The list was emptied: the previous pair's repositories are not this pair's.
    std::memset(cachedKey, 0, sizeof cachedKey);
    KRVO10Log(batch, QEL_ERROR, "Cache Refresh failed: %s", KRVO10StrError(refreshRC));
    return;
  }
  std::memcpy(cachedKey, requestedKey, sizeof cachedKey);
  // Get searches with the same four-byte comparison, so the list must be in this order. It also
  // settles which record GetByDescription and GetPrimary return when several match.
  items.Sort([](const uint8_t* a, const uint8_t* b) {
    return std::strncmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), 4) < 0;
  });
  KRVO10Log(batch, QEL_NOTICE, "Repository Cache refreshed with %u entries", items.count);
}

const KRVO10RepositoryRecord* KRVO10RepositoryCache::Get(
    std::string_view customerId, std::string_view mediaId,
    std::optional<std::string_view> repositoryId) {
  if (krvo::FieldOf(customerId, 4).empty()) {
    status = kEmptyCustomer;
    return nullptr;
  }
  if (krvo::FieldOf(mediaId, 4).empty()) {
    status = kEmptyMedia;
    return nullptr;
  }
  char key[8];
  PairKey(key, customerId, mediaId);
  // After a failure for pair A, another Get for A returns the same code without a request. A Get
  // for pair B then overwrites requestedKey, so a later Get for A asks the server again.
  if (std::memcmp(key, cachedKey, sizeof key) != 0) {
    // A pair whose refresh just failed is not asked for again; its failure is the answer.
    if (std::memcmp(key, requestedKey, sizeof key) == 0) {
      status = refreshRC;
      return nullptr;
    }
    Cache(customerId, mediaId);
  }
  // Cache returns nothing; its success shows in cachedKey, which takes the new pair only after a
  // good refresh.
  if (std::memcmp(key, cachedKey, sizeof key) != 0) {
    status = refreshRC;
    return nullptr;
  }
  status = 0;
  // Null with status 0 is the good result for a caller that only wants the list loaded. An
  // identifier that is present but empty does not stop here; it is searched for.
  if (!repositoryId) return nullptr;
  char id[4];
  krvo::FixedCopy(id, sizeof id, *repositoryId);
  const uint8_t* found = items.Search([&](const uint8_t* record) {
    return std::strncmp(reinterpret_cast<const char*>(record), id, sizeof id);
  });
  if (found == nullptr) status = kNotFound;
  return reinterpret_cast<const KRVO10RepositoryRecord*>(found);
}

const KRVO10RepositoryRecord* KRVO10RepositoryCache::GetByDescription(
    std::string_view customerId, std::string_view mediaId, std::string_view description) {
  Get(customerId, mediaId, std::nullopt);
  // Only a list that could not be had sets the status here. When the list is loaded but no
  // description matches, null is returned with status still 0.
  if (status != 0) return nullptr;
  description = krvo::FieldOf(description, KRVO10RepositoryRecord::kDescriptionWidth);
  for (uint32_t i = 0; i < items.count; ++i) {
    const auto* record = reinterpret_cast<const KRVO10RepositoryRecord*>(items.Item(i));
    if (record->description() == description) return record;
  }
  return nullptr;
}

const KRVO10RepositoryRecord* KRVO10RepositoryCache::GetPrimary(std::string_view customerId,
                                                                std::string_view mediaId,
                                                                int kind) {
  Get(customerId, mediaId, std::nullopt);
  if (status != 0) return nullptr;
  for (uint32_t i = 0; i < items.count; ++i) {
    const auto* record = reinterpret_cast<const KRVO10RepositoryRecord*>(items.Item(i));
    // Any kind other than 1 selects a repository that is not off-site, so kind 2 acts like kind 0.
    if (record->option(KRVO10Option::primary) &&
        record->option(KRVO10Option::offsite) == (kind == 1)) {
      return record;
    }
  }
  return nullptr;
}

std::string KRVO10RepositoryCache::GetDescription(std::string_view customerId,
                                                  std::string_view mediaId,
                                                  std::string_view repositoryId) {
  repositoryId = krvo::FieldOf(repositoryId, 4);
  // Answered without Get, so no list is loaded and status keeps the value of the previous lookup.
  if (repositoryId == "INIT") return "Initial Repository";
  const KRVO10RepositoryRecord* record = Get(customerId, mediaId, repositoryId);
  if (record != nullptr && !record->description().empty()) {
    return std::string(record->description());
  }
  // Reached by a failed lookup and by a record with an empty description alike: R001 becomes
  // ID(R001).
  return QelFormat("ID(%.*s)", static_cast<int>(repositoryId.size()), repositoryId.data());
}

namespace {

int SendRepository(KRVO10RepositoryCache& cache, uint8_t function, const char* doing,
                   const char* failed, std::string_view customerId, std::string_view mediaId,
                   const KRVO10RepositoryRecord& record) {
  // The record does not carry its customer and media, so the pair goes in front and the record
  // starts at offset 8.
  uint8_t data[8 + sizeof record.bytes];
  krvo::FixedCopy(data, 4, customerId);
  krvo::FixedCopy(data + 4, 4, mediaId);
  std::memcpy(data + 8, record.bytes, sizeof record.bytes);
  // These views read the fitted fields back from the request data, so the log names the pair as it
  // is sent.
  const std::string_view customer = krvo::FixedView(data, 4), media = krvo::FixedView(data + 4, 4),
                         id = record.repositoryId();
  KRVO10Log(cache.batch, QEL_NOTICE, "%s Repository: %.*s.%.*s.%.*s", doing,
            static_cast<int>(customer.size()), customer.data(), static_cast<int>(media.size()),
            media.data(), static_cast<int>(id.size()), id.data());
  return KRVO10SendChange(cache.api, cache.batch, function, failed, data, sizeof data);
}

}  // namespace

int KRVO10RepositoryCache::Add(std::string_view customerId, std::string_view mediaId,
                               const KRVO10RepositoryRecord& record) {
  return SendRepository(*this, KRVO10Fn::AddRepository, "Adding", "Add", customerId, mediaId,
                        record);
}

int KRVO10RepositoryCache::Update(std::string_view customerId, std::string_view mediaId,
                                  const KRVO10RepositoryRecord& record) {
  return SendRepository(*this, KRVO10Fn::UpdateRepository, "Updating", "Update", customerId,
                        mediaId, record);
}
