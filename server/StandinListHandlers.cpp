// List requests: customers, media, volumes, repositories, clusters, containers, attributes.
#include <algorithm>

#include "StandinHandlers.h"
#include "StandinLayouts.h"

namespace standin {
namespace {

// A key shorter than the prefix compares unequal and is no match; an empty prefix matches every
// key.
bool HasPrefix(const std::string& key, const std::string& prefix) {
  return key.compare(0, prefix.size(), prefix) == 0;
}

// Walks the entries of a map whose keys begin with prefix, in key order.
template <typename Map, typename Fn>
void EachWithPrefix(const Map& map, const std::string& prefix, Fn fn) {
  // In a sorted map the keys that share a prefix are neighbours and lower_bound lands on the
  // first, so the walk can stop at the first mismatch. fn must not erase the entry it is given,
  // because the iterator still has to advance from it.
  for (auto it = map.lower_bound(prefix); it != map.end() && HasPrefix(it->first, prefix); ++it)
    fn(it->first, it->second);
}

// Customer and media of request data that begins with them; 0 or the miss code.
uint8_t CheckPair(const State& st, const std::string& customer, const std::string& media) {
  // The customer is tested first, so a pair with both parts unknown reports kUnknownCustomer.
  if (!st.customers.count(CustomerKey(customer))) return kUnknownCustomer;
  if (!st.media.count(MediaKey(customer, media))) return kUnknownMedia;
  return kOK;
}

}  // namespace

std::map<std::string, const Bytes*> RepositoriesOf(const State& st, const std::string& customer,
                                                   const std::string& media) {
  // Keyed by repository id, so an id occurs once and the result is in id order. The pointers lead
  // into st.repositories and are good only as long as those records stay in place.
  std::map<std::string, const Bytes*> out;
  // Records for every pair first, so a record of the pair itself replaces one of the same id.
  const std::string prefixes[] = {MediaKey("", ""), MediaKey(customer, ""), MediaKey("", media),
                                  MediaKey(customer, media)};
  // Later passes overwrite earlier ones, from general to specific. A record for the media type
  // alone therefore wins over one for the customer alone, and one for the exact pair wins over
  // both.
  for (const std::string& prefix : prefixes)
    EachWithPrefix(st.repositories, prefix, [&](const std::string& key, const Bytes& rec) {
      // A full key has 8 characters for the pair and 4 for the repository id; keys of another
      // length are passed over.
      if (key.size() == 12) out[key.substr(8)] = &rec;
    });
  return out;
}

// Does not look at the request data; with no customers the reply is an empty list and kOK.
uint8_t HandleListCustomer(Context& ctx, Reply& reply) {
  reply.recordLength = 336;
  for (const auto& [key, rec] : ctx.state.customers) AddRecord(reply, rec.data(), rec.size());
  reply.available = reply.count;
  return kOK;
}

uint8_t HandleListMedia(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 4) return kBadLength;
  std::string customer = GetText(ctx.data.data(), 4);
  if (!ctx.state.customers.count(CustomerKey(customer))) return kUnknownCustomer;
  reply.recordLength = 600;
  // Media keys begin with the customer's key, so this prefix alone selects all media types of the
  // customer.
  EachWithPrefix(ctx.state.media, CustomerKey(customer), [&](const std::string&, const Bytes& rec) {
    AddRecord(reply, rec.data(), rec.size());
  });
  reply.available = reply.count;
  return kOK;
}

uint8_t HandleListVolume(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 8) return kBadLength;
  std::string customer = GetText(ctx.data.data(), 4), media = GetText(ctx.data.data() + 4, 4);
  if (uint8_t rc = CheckPair(ctx.state, customer, media)) return rc;
  bool masked = ctx.header.flags & kFlagMask;
  uint32_t mask = ctx.header.argument;
  reply.recordLength = 312;
  uint8_t entry[312];
  EachWithPrefix(ctx.state.volumes, MediaKey(customer, media),
                 [&](const std::string& key, const Bytes& body) {
                   // A volume needs every bit of the mask, not just one: with mask 0x00020002,
                   // flags of 0x00020000 fail because bit 1 is missing. A zero mask excludes
                   // nothing.
                   if (masked && (GetLE32(body.data() + 36) & mask) != mask) {
                     ++reply.excluded;
                     return;
                   }
                   // entry is reused for each volume, so its 12-byte head is cleared first. The
                   // key without its 8-character pair takes 10 bytes and leaves two zeros before
                   // the body, and 12 + 300 fills the 312 bytes.
                   std::fill(entry, entry + 12, 0);
                   std::copy(key.begin() + 8, key.end(), entry);
                   std::copy(body.begin(), body.end(), entry + 12);
                   AddRecord(reply, entry, sizeof entry);
                 });
  // Excluded volumes still count as available: 3 listed and 2 excluded give 5.
  reply.available = reply.count + reply.excluded;
  return kOK;
}

uint8_t HandleListRepository(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 8) return kBadLength;
  std::string customer = GetText(ctx.data.data(), 4), media = GetText(ctx.data.data() + 4, 4);
  if (uint8_t rc = CheckPair(ctx.state, customer, media)) return rc;
  reply.recordLength = 3164;
  for (const auto& [id, rec] : RepositoriesOf(ctx.state, customer, media))
    AddRecord(reply, rec->data(), rec->size());
  reply.available = reply.count;
  return kOK;
}

uint8_t HandleListCluster(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 4) return kBadLength;
  std::string customer = GetText(ctx.data.data(), 4);
  if (!ctx.state.customers.count(CustomerKey(customer))) return kUnknownCustomer;
  reply.recordLength = 160;
  EachWithPrefix(
      ctx.state.clusters, CustomerKey(customer),
      [&](const std::string&, const Bytes& rec) { AddRecord(reply, rec.data(), rec.size()); });
  reply.available = reply.count;
  return kOK;
}

uint8_t HandleListContainer(Context& ctx, Reply& reply) {
  // Containers are the volumes with flag B; each carries its own number at body offset 264.
  reply.recordLength = 24;
  // The number takes 4 bytes and the volume key 18, so the last two of the 24 keep the zeros set
  // here.
  uint8_t rec[24] = {};
  IndexOf(ctx.state).AllContainers([&](uint32_t number, std::string_view key) {
    PutLE32(rec, number);
    std::copy(key.begin(), key.end(), rec + 4);
    AddRecord(reply, rec, sizeof rec);
  });
  reply.available = reply.count;
  return kOK;
}

uint8_t HandleListContainerContents(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 4) return kBadLength;
  const uint32_t number = GetLE32(ctx.data.data());
  const VolumeIndex& index = IndexOf(ctx.state);
  bool known = false;
  // One hit settles the question, so the callback sets known and returns false, while the content
  // walk below returns true for each key.
  index.EachContainer(number, [&](std::string_view) { return known = true, false; });
  // A known container without contents passes this test and gets an empty list with kOK; number 0
  // is refused even if the index has it.
  if (number == 0 || !known) return kUndefinedContainer;
  reply.recordLength = 18;
  index.EachContent(number, [&](std::string_view key) {
    AddRecord(reply, reinterpret_cast<const uint8_t*>(key.data()), key.size());
    return true;
  });
  reply.available = reply.count;
  return kOK;
}

uint8_t HandleListAttributes(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 12) return kBadLength;
  std::string customer = GetText(ctx.data.data(), 4), media = GetText(ctx.data.data() + 4, 4);
  if (uint8_t rc = CheckPair(ctx.state, customer, media)) return rc;
  uint32_t type = GetLE32(ctx.data.data() + 8);
  reply.recordLength = 324;
  uint8_t entry[324];
  // The type is part of the key after the 8-character pair, so the prefix walk needs no further
  // filter. A type without attributes gives an empty list, not an error.
  EachWithPrefix(ctx.state.attributes, MediaKey(customer, media) + NumberKey(type),
                 [&](const std::string& key, const Bytes& body) {
                   std::fill(entry, entry + 16, 0);
                   // What follows the pair and the type in the key goes to the front of the entry,
                   // the type to byte 12 and the 308-byte body to byte 16, which makes 324.
                   std::copy(key.begin() + 12, key.end(), entry);
                   PutLE32(entry + 12, type);
                   std::copy(body.begin(), body.end(), entry + 16);
                   AddRecord(reply, entry, sizeof entry);
                 });
  reply.available = reply.count;
  return kOK;
}

uint8_t HandleGetAttributeType(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 4) return kBadLength;
  std::string customer = GetText(ctx.data.data(), 4);
  if (!ctx.state.customers.count(CustomerKey(customer))) return kUnknownCustomer;
  // One fixed-size block instead of a record list; the places of types without a name stay zero.
  reply.data.assign(11236, 0);
  EachWithPrefix(ctx.state.attributeTypes, CustomerKey(customer),
                 [&](const std::string& key, const std::string& name) {
                   uint32_t type = GetBE32(reinterpret_cast<const uint8_t*>(key.data()) + 4);
                   // Types count from 1 and take 56 bytes each, so the name of type 3 goes to 40 +
                   // 2 * 56 = 152. The block has room for types 1 to 200: the last name ends at
                   // 11224.
                   PutText(reply.data.data() + 40 + (type - 1) * 56, 40, name);
                 });
  return kOK;
}

}  // namespace standin
