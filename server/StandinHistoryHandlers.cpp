// Volume history events and disaster-recovery strategies with their items.
#include "StandinHandlers.h"

namespace standin {

// Data: the 18-byte volume key; the volume's events in fixture order.
uint8_t HandleListTracking(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 18) return kBadLength;
  return ListSection(ctx, reply, "tracking", ctx.data);
}

// Data: customer id (4); the customer's strategies in fixture order.
uint8_t HandleListDRStrategy(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 4) return kBadLength;
  return ListSection(ctx, reply, "drStrategies", ctx.data);
}

// Data: customer id (4) and strategy id (u32); the strategy's items in fixture order.
uint8_t HandleListDRStrategyItem(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 8) return kBadLength;
  return ListSection(ctx, reply, "drStrategyItems", ctx.data);
}

}  // namespace standin
