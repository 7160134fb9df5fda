// Volume attributes: the list records of the server, and the cache that keeps the attributes
// of one type for one customer and media type, found by volume or, through a value map, by
// value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "KRVO10Bytes.h"
#include "KRVO10CachedList.h"
#include "KRVO10Error.h"
#include "KRVO10VolumeRecord.h"
#include "QelTCPWire.h"

struct KRVO10API;
struct KRVO10TraverseControl;
struct QelBatchControl;

constexpr unsigned kKRVO10AttributeTypes = 200;  // types 0-199; 0 is the description
constexpr size_t kKRVO10AttributeValueWidth = 256;

// The 308-byte attribute body: 52 reserved bytes, then the value.
struct KRVO10AttributeBody : krvo::Record<308> {
  std::string_view value() const { return Text<52, kKRVO10AttributeValueWidth>(); }
  void setValue(std::string_view v) { SetText<52, kKRVO10AttributeValueWidth>(v); }
};
static_assert(sizeof(KRVO10AttributeBody) == 308);

// One item of List-Attributes.
struct KRVO10AttributeEntry : krvo::Record<324> {
  std::string_view volumeId() const { return Text<0, 10>(); }
  void setVolumeId(std::string_view v) { SetText<0, 10>(v); }
  uint32_t type() const { return U32<12>(); }
  void setType(uint32_t v) { SetU32<12>(v); }
  std::string_view value() const { return Text<68, kKRVO10AttributeValueWidth>(); }
  void setValue(std::string_view v) { SetText<68, kKRVO10AttributeValueWidth>(v); }
  const KRVO10AttributeBody& body() const {
    return *reinterpret_cast<const KRVO10AttributeBody*>(bytes + 16);
  }
};
static_assert(sizeof(KRVO10AttributeEntry) == 324);

// Reply of Get-AttributeType: a 36-byte head and the names of types 1 to 200.
struct KRVO10AttributeTypeTable : krvo::Record<11236> {
  static constexpr size_t kNameWidth = 40;
  // The name of a type; empty for type 0 and types without an entry.
  std::string_view name(unsigned type) const {
    if (type == 0 || type > 200) return {};
    return krvo::FixedView(bytes + 40 + size_t{type - 1} * 56, kNameWidth);
  }
};
static_assert(sizeof(KRVO10AttributeTypeTable) == 11236);

// Flags of KRVO10AttributeCache.
enum : uint8_t {
  KRVO10ATTRIBUTE_QUIET = 0x01,        // no messages
  KRVO10ATTRIBUTE_NOCASE = 0x02,       // value lookups ignore case (KRVOATTRIBUTENOCASELOOKUP)
  KRVO10ATTRIBUTE_NOTYPETABLE = 0x04,  // the customer's type table is not loaded
};

struct KRVO10AttributeCache;

// Chooses the entries that the value map takes. Filters with the same name select the same
// entries; the map is rebuilt when the filter in use has another name than the one it was
// built with.
struct KRVO10AttributeEntryFilter {
  std::string name;
  std::function<bool(KRVO10AttributeCache& cache, const KRVO10AttributeEntry& entry)> Test;
};

struct KRVO10AttributeCache {
  static constexpr uint8_t kEmptyCustomer = kKRVO10UnknownCustomer,
                           kEmptyMedia = kKRVO10UnknownMedia, kNotFound = kKRVO10UnknownVolume;

  QelBatchControl* batch = nullptr;  // the session's
  KRVO10API* api = nullptr;
  QelTCPRequest listRequest;  // List-Attributes with the requested key
  QelTCPRequest typeRequest;  // Get-AttributeType with the requested customer
  // customer char[4], media char[4], attribute type u32 (little-endian): the key whose list
  // the items hold, and the key of the last refresh. Zero beyond their texts.
  uint8_t heldKey[12] = {};
  uint8_t requestedKey[12] = {};
  KRVO10CachedList items;  // ascending volume identifier
  std::unique_ptr<KRVO10AttributeTypeTable> typeTable;
  uint8_t refreshRC = 0;
  uint8_t status = 0;
  std::unique_ptr<std::unordered_map<std::string, const KRVO10AttributeEntry*>> valueMap;
  const KRVO10AttributeEntryFilter* entryFilter = nullptr;  // none: every entry
  uint8_t flags = 0;

  KRVO10AttributeCache() = default;
  KRVO10AttributeCache(const KRVO10AttributeCache&) = delete;
  KRVO10AttributeCache& operator=(const KRVO10AttributeCache&) = delete;

  const KRVO10AttributeEntry* Get(std::string_view customerId, std::string_view mediaId,
                                  std::string_view volumeId, uint32_t type);
  const KRVO10AttributeEntry* Get2(const KRVO10VolumeKey& key, uint32_t type);
  // The first entry, in list order, whose value equals the text (ignoring case under
  // KRVO10ATTRIBUTE_NOCASE) among those the entry filter takes.
  const KRVO10AttributeEntry* Find(std::string_view customerId, std::string_view mediaId,
                                   std::string_view value, uint32_t type);
  // Every entry on standard output.
  int Dump();
  // Releases the value map, the items and the type table; returns 1.
  int Term();
  // 1 when the list of the key is held.
  int Refresh(std::string_view customerId, std::string_view mediaId, uint32_t type);

  // The attribute type of the cache (the type of the requested key until a refresh).
  uint32_t type() const { return krvo::GetLE32(requestedKey + 8); }
  void setType(uint32_t type) { krvo::PutLE32(requestedKey + 8, type); }
  uint32_t Count() const { return items.count; }
  const KRVO10AttributeEntry* Item(uint32_t index) const {
    return reinterpret_cast<const KRVO10AttributeEntry*>(items.Item(index));
  }

 private:
  void BuildValueMap();
  void LoadTypeTable();
  std::optional<std::string> mapFilter_;  // name of the filter the map was built with
};

int KRVO10AttributeCache_Init(KRVO10AttributeCache* cache, KRVO10API* api);

// The traversal's default InitAttrCacheType: creates the cache of a type (0-199) on first use.
// 1 created, 0 already there (or no such type); memory that cannot be had ends the run.
int KRVO10TraveseVolumes_InitAttrCacheType(KRVO10TraverseControl& trav, unsigned type);
