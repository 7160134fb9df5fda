// Requests that add or change customers, repositories and attributes.
#include "StandinHandlers.h"

namespace standin {
namespace {

// A created record gets the next identifier of the server, returned as the result identifier.
void Created(Context& ctx, Reply& reply) {
  // The post-increment hands out the current number: with 7 stored, the reply carries 7 and the
  // next created record gets 8.
  reply.resultId = ctx.state.server.nextIdentifier++;
  ctx.changed = true;
}

// The length is checked before any field is read, and the request data is then stored whole as the
// record. An add refuses a key that exists, an update one that does not. Only an add calls
// Created, so an update uses up no identifier.
uint8_t PutCustomer(Context& ctx, Reply& reply, bool add) {
  if (ctx.data.size() != 336) return kBadLength;
  std::string id = GetText(ctx.data.data(), 4);
  if (id.empty()) return kIllegalKey;
  auto it = ctx.state.customers.find(CustomerKey(id));
  if (add) {
    if (it != ctx.state.customers.end()) return kCustomerDefined;
    ctx.state.customers.emplace(CustomerKey(id), ctx.data);
    Created(ctx, reply);
    return kOK;
  }
  if (it == ctx.state.customers.end()) return kUnknownCustomer;
  it->second = ctx.data;
  ctx.changed = true;
  return kOK;
}

uint8_t PutRepository(Context& ctx, Reply& reply, bool add) {
  // The first 8 bytes name the customer and the media, four each; the 3164-byte record follows and
  // begins with its own identifier.
  if (ctx.data.size() != 8 + 3164) return kBadLength;
  std::string customer = GetText(ctx.data.data(), 4), media = GetText(ctx.data.data() + 4, 4);
  std::string id = GetText(ctx.data.data() + 8, 4);
  if (!ctx.state.customers.count(CustomerKey(customer))) return kUnknownCustomer;
  if (!ctx.state.media.count(MediaKey(customer, media))) return kUnknownMedia;
  if (id.empty()) return kIllegalKey;
  Bytes rec(ctx.data.begin() + 8, ctx.data.end());
  auto visible = RepositoriesOf(ctx.state, customer, media);
  // Existence is judged by what this customer and media pair sees, so a record shared by every
  // pair also makes an add fail.
  bool exists = visible.count(Padded(id, 4)) != 0;
  if (add) {
    if (exists) return kRepositoryDefined;
    ctx.state.repositories[MediaKey(customer, media) + Padded(id, 4)] = std::move(rec);
    Created(ctx, reply);
    return kOK;
  }
  // Must come before the lookup below, where visible[] would insert an empty entry for a missing
  // identifier. The stored record is then found by address, since a shared one need not be under
  // this pair's key.
  if (!exists) return kUnknownRepository;
  // The record the pair sees is replaced, also when it is one shared by every pair.
  for (auto& [key, stored] : ctx.state.repositories)
    if (&stored == visible[Padded(id, 4)]) stored = std::move(rec);
  ctx.changed = true;
  return kOK;
}

}  // namespace

uint8_t HandleAddCustomer(Context& ctx, Reply& reply) { return PutCustomer(ctx, reply, true); }
uint8_t HandleUpdateCustomer(Context& ctx, Reply& reply) { return PutCustomer(ctx, reply, false); }
uint8_t HandleAddRepository(Context& ctx, Reply& reply) { return PutRepository(ctx, reply, true); }
uint8_t HandleUpdateRepository(Context& ctx, Reply& reply) {
  return PutRepository(ctx, reply, false);
}

uint8_t HandlePutAttribute(Context& ctx, Reply&) {
  if (ctx.data.size() != 332) return kBadLength;
  const uint8_t* d = ctx.data.data();
  std::string customer = GetText(d, 4), media = GetText(d + 4, 4), volume = GetText(d + 8, 10);
  uint32_t type = GetLE32(d + 20);
  if (type > 199) return kIllegalKey;
  if (!ctx.state.volumes.count(VolumeKey(customer, media, volume))) return kUnknownVolume;
  // Customer, media, type and volume go into the key and only the 308 bytes from offset 24 are
  // stored, so sending the same four again replaces the value.
  ctx.state.attributes[MediaKey(customer, media) + NumberKey(type) + Padded(volume, 10)] =
      Bytes(d + 24, d + 332);
  ctx.changed = true;
  return kOK;
}

}  // namespace standin
