/*
 * Keeps the attribute list of one customer, media and type at a time and looks entries up by
 * volume or by value. Each lookup first goes through Refresh, which asks the server only when the
 * key differs from the held one. Both requests are built over requestedKey, so changing that
 * buffer changes what they ask for. The value map is built on the first search by value and holds
 * pointers to list entries, so it is dropped whenever the list is fetched again. Returned entries
 * belong to the list too: use them before asking for another key.
 */
#include "KRVO10Attribute_Cache.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10Request.h"
#include "QelBatch.h"

namespace {

// The 12-byte key, zeroed first so that whole-key comparisons see only the texts and type.
void MakeKey(uint8_t* key, std::string_view customerId, std::string_view mediaId, uint32_t type) {
  std::memset(key, 0, 12);
  krvo::FixedCopy(key, 4, customerId);
  krvo::FixedCopy(key + 4, 4, mediaId);
  krvo::PutLE32(key + 8, type);
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  // The cast matters: toupper is undefined for negative char values, which bytes above 127 can be.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

int KRVO10AttributeCache_Init(KRVO10AttributeCache* cache, KRVO10API* api) {
  KRVO10AttributeCache& c = *cache;
  // Lets a cache already in use be set up again: the old map, list and type table go first.
  c.Term();
  c.api = api;
  c.batch = api != nullptr ? api->batch : nullptr;
  std::memset(c.heldKey, 0, sizeof c.heldKey);
  std::memset(c.requestedKey, 0, sizeof c.requestedKey);
  c.listRequest = KRVO10Request(KRVO10Fn::ListAttributes, c.requestedKey, sizeof c.requestedKey);
  c.typeRequest = KRVO10Request(KRVO10Fn::GetAttributeType, c.requestedKey, 4);
  c.typeTable = std::make_unique<KRVO10AttributeTypeTable>();
  std::memset(c.typeTable->bytes, 0, sizeof c.typeTable->bytes);
  c.refreshRC = 0;
  c.status = 0;
  c.entryFilter = nullptr;
  // The variable's presence counts, even with an empty value. The assignment replaces all flags,
  // so quiet mode, the type table switch and the entry filter must be set after Init.
  c.flags = std::getenv("KRVOATTRIBUTENOCASELOOKUP") != nullptr ? KRVO10ATTRIBUTE_NOCASE : 0;
  return 1;
}

int KRVO10AttributeCache::Term() {
  // The map goes before the list because its pointers lead to the list's entries.
  valueMap.reset();
  mapFilter_.reset();
  items.Clear();
  typeTable.reset();
  return 1;
}

// Sent with the requested key already holding the new customer. On failure the table is
// cleared: the names it held are another customer's.
void KRVO10AttributeCache::LoadTypeTable() {
  QelTCPReply reply = api->Send(typeRequest);
  std::memset(typeTable->bytes, 0, sizeof typeTable->bytes);
  if (reply.returnCode == 0 && reply.data() != nullptr) {
    // A longer reply is cut to the table's size; after a shorter one the rest of the table stays
    // zero.
    std::memcpy(typeTable->bytes, reply.data(),
                std::min<size_t>(reply.dataLength, sizeof typeTable->bytes));
  }
}

int KRVO10AttributeCache::Refresh(std::string_view customerId, std::string_view mediaId,
                                  uint32_t type) {
  customerId = krvo::FieldOf(customerId, 4);
  mediaId = krvo::FieldOf(mediaId, 4);
  if (customerId.empty()) {
    status = kEmptyCustomer;
    return 0;
  }
  if (mediaId.empty()) {
    status = kEmptyMedia;
    return 0;
  }
  uint8_t key[12];
  MakeKey(key, customerId, mediaId, type);
  // The type is part of the key, so the same customer and media with another type is fetched anew.
  if (std::memcmp(key, heldKey, sizeof key) == 0) {
    status = 0;
    return 1;
  }
  if (std::memcmp(key, requestedKey, sizeof key) == 0) {
    // This key's refresh failed last time: not asked again until another key is asked for.
    status = refreshRC;
    return 0;
  }
  // Must be compared before requestedKey is overwritten. The first 4 bytes are the customer, so a
  // change of media or type alone keeps the type table.
  const bool newCustomer = !krvo::FixedEqual(key, requestedKey, 4);
  // Has to come before both requests, which send this buffer. It also marks the key as asked for,
  // which is how a repeat after a failure is recognised: if A fails, A is refused until some B is
  // asked for, and then A is sent again.
  std::memcpy(requestedKey, key, sizeof key);
  if (newCustomer && typeTable && !(flags & KRVO10ATTRIBUTE_NOTYPETABLE)) {
    LoadTypeTable();
  }
  const bool quiet = flags & KRVO10ATTRIBUTE_QUIET;
  if (!quiet) {
    KRVO10Log(batch, QEL_INFO, "Refreshing Attribute Cache for %.*s.%.*s",
              static_cast<int>(customerId.size()), customerId.data(),
              static_cast<int>(mediaId.size()), mediaId.data());
  }
  const int rc = KRVO10CachedList_Refresh(api, listRequest, sizeof(KRVO10AttributeEntry), items);
  status = static_cast<uint8_t>(rc);
  // Kept apart from status, which later lookups overwrite, so that a refused repeat can still
  // report the original code.
  refreshRC = static_cast<uint8_t>(rc);
  // Dropped on failure as well, since the map describes the list from before this fetch.
  valueMap.reset();
  mapFilter_.reset();
  if (rc != 0) {
    // Without this, asking for the previously held key would count as a hit although its list may
    // be gone.
    std::memset(heldKey, 0, sizeof heldKey);
    if (!quiet) KRVO10Log(batch, QEL_ERROR, "Cache Refresh failed: %s", KRVO10StrError(rc));
    return 0;
  }
  std::memcpy(heldKey, key, sizeof key);
  if (!quiet)
    KRVO10Log(batch, QEL_NOTICE, "Attribute Cache refreshed with %u entries", items.count);
  return 1;
}

const KRVO10AttributeEntry* KRVO10AttributeCache::Get(std::string_view customerId,
                                                      std::string_view mediaId,
                                                      std::string_view volumeId, uint32_t type) {
  // On failure the status set by Refresh stays for the caller, so a failed fetch can be told from
  // a missing volume.
  if (!Refresh(customerId, mediaId, type)) return nullptr;
  const std::string_view volume = krvo::FieldOf(volumeId, 10);
  const uint8_t* found = items.Search([&](const uint8_t* record) {
    // A record starts with its 10-byte volume id. compare promises only the sign of its result, so
    // it is reduced to -1, 0 or 1.
    const int order = krvo::FixedView(record, 10).compare(volume);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  });
  status = found != nullptr ? 0 : kNotFound;
  return reinterpret_cast<const KRVO10AttributeEntry*>(found);
}

const KRVO10AttributeEntry* KRVO10AttributeCache::Get2(const KRVO10VolumeKey& key, uint32_t type) {
  return Get(key.customerId(), key.mediaId(), key.volumeId(), type);
}

void KRVO10AttributeCache::BuildValueMap() {
  const bool quiet = flags & KRVO10ATTRIBUTE_QUIET;
  if (!quiet) KRVO10Log(batch, QEL_INFO, "Building Attribute Value Map");
  auto map = std::make_unique<std::unordered_map<std::string, const KRVO10AttributeEntry*>>();
  map->reserve(items.count);
  for (uint32_t i = 0; i < items.count; ++i) {
    const KRVO10AttributeEntry* entry = Item(i);
    // A filter without a Test function lets every entry through.
    if (entryFilter != nullptr && entryFilter->Test && !entryFilter->Test(*this, *entry)) {
      continue;
    }
    std::string value(entry->value());
    if (flags & KRVO10ATTRIBUTE_NOCASE) value = UpperCase(value);
    // With the no-case flag "abc" and "ABC" become one key, and the entry earlier in the list is
    // the one found.
    map->emplace(std::move(value), entry);  // the first entry of a value stays
  }
  if (!quiet) {
    KRVO10Log(batch, QEL_INFO, "Attribute Value Map build with %u item",
              static_cast<unsigned>(map->size()));
  }
  valueMap = std::move(map);
  if (entryFilter != nullptr) {
    // Remembered so that Find can notice a changed filter. Filters are told apart by name alone,
    // so a different test needs a different name.
    mapFilter_ = entryFilter->name;
  } else {
    mapFilter_.reset();
  }
}

const KRVO10AttributeEntry* KRVO10AttributeCache::Find(std::string_view customerId,
                                                       std::string_view mediaId,
                                                       std::string_view value, uint32_t type) {
  if (!Refresh(customerId, mediaId, type)) {
    // Unlike Get, this replaces the status from Refresh: a failed fetch reads as not found here.
    status = kNotFound;
    return nullptr;
  }
  const std::optional<std::string> filterInUse =
      entryFilter != nullptr ? std::optional<std::string>(entryFilter->name) : std::nullopt;
  // Setting or removing a filter counts as a change too, as an empty optional differs from any
  // name. Only the map is rebuilt; the list is not fetched again.
  if (valueMap && filterInUse != mapFilter_) valueMap.reset();
  if (!valueMap) BuildValueMap();
  std::string wanted(krvo::FieldOf(value, kKRVO10AttributeValueWidth));
  // Folded just as the map's keys were, or mixed-case values would never match.
  if (flags & KRVO10ATTRIBUTE_NOCASE) wanted = UpperCase(wanted);
  const auto found = valueMap->find(wanted);
  if (found == valueMap->end()) {
    status = kNotFound;
    return nullptr;
  }
  status = 0;
  return found->second;
}

int KRVO10AttributeCache::Dump() {
  // Prints whatever list is held, without a refresh and without applying the entry filter.
  for (uint32_t i = 0; i < items.count; ++i) {
    const KRVO10AttributeEntry* entry = Item(i);
    const std::string_view volume = entry->volumeId(), value = entry->value();
    std::printf("%s: %.*s(%.*s)\n", "KRVO10AttributeCache_Dump", static_cast<int>(volume.size()),
                volume.data(), static_cast<int>(value.size()), value.data());
  }
  return 1;
}
