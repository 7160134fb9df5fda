// Disaster-recovery strategies and their items, kept in the drStrategies and drStrategyItems
// sections that the listings read.
#include <algorithm>
#include <cstring>

#include "StandinHandlers.h"

namespace standin {
namespace {

constexpr size_t kStrategySize = 5732;
constexpr size_t kItemSize = 24;
constexpr uint8_t kUnknownStrategy = 98;

// Item status: 0 OK, 1 volume not found.
constexpr uint32_t kItemVolumeNotFound = 1;

Bytes* FindStrategy(State& state, const uint8_t* key8) {
  auto& list = state.statistics.sections["drStrategies"];
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const Bytes& rec) { return std::memcmp(rec.data(), key8, 8) == 0; });
  return it == list.end() ? nullptr : &*it;
}

}  // namespace

// Put-DRStrategy (113): a new strategy of a known customer; its identifier is the creation
// time (the next free second), returned as the result identifier.
uint8_t HandlePutDRStrategy(Context& ctx, Reply& reply) {
  if (ctx.data.size() != kStrategySize) return kBadLength;
  if (!ctx.state.customers.count(CustomerKey(GetText(ctx.data.data(), 4)))) return kUnknownCustomer;
  Bytes rec = ctx.data;
  uint32_t id = ctx.now;
  for (;; ++id) {
    PutLE32(rec.data() + 4, id);
    if (FindStrategy(ctx.state, rec.data()) == nullptr) break;
  }
  PutLE32(rec.data() + 32, id);
  PutLE32(rec.data() + 96, 0);
  PutLE32(rec.data() + 100, 0);
  ctx.state.statistics.sections["drStrategies"].push_back(std::move(rec));
  reply.resultId = id;
  ctx.changed = true;
  return kOK;
}

// Get-DRStrategy (114): data customer and strategy id; the record without its key, or 98.
uint8_t HandleGetDRStrategy(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 8) return kBadLength;
  const Bytes* rec = FindStrategy(ctx.state, ctx.data.data());
  if (rec == nullptr) return kUnknownStrategy;
  reply.data.assign(rec->begin() + 8, rec->end());
  return kOK;
}

// Put-DRStrategyItem (117): appends the item with its status to drStrategyItems and counts it
// in the strategy; an unknown volume is kept with status 1, counted as an error and answered
// with 4.
uint8_t HandlePutDRStrategyItem(Context& ctx, Reply& reply) {
  (void)reply;
  if (ctx.data.size() != kItemSize) return kBadLength;
  Bytes* strategy = FindStrategy(ctx.state, ctx.data.data());
  if (strategy == nullptr) return kUnknownStrategy;
  const std::string customer = GetText(ctx.data.data(), 4);
  const bool known = ctx.state.volumes.count(VolumeKey(customer, GetText(ctx.data.data() + 8, 4),
                                                       GetText(ctx.data.data() + 12, 10))) != 0;
  Bytes item(ctx.data.begin(), ctx.data.end());
  item.resize(kItemSize + 4, 0);
  PutLE32(item.data() + 24, known ? 0 : kItemVolumeNotFound);
  ctx.state.statistics.sections["drStrategyItems"].push_back(std::move(item));
  PutLE32(strategy->data() + 96, GetLE32(strategy->data() + 96) + 1);
  if (!known) PutLE32(strategy->data() + 100, GetLE32(strategy->data() + 100) + 1);
  ctx.changed = true;
  return known ? kOK : kUnknownVolume;
}

}  // namespace standin
