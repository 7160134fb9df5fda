// Requests that add or change media types.
#include "StandinHandlers.h"

namespace standin {
namespace {

// Nothing is stored until length, customer, id and existence have all been checked, so a refused
// request leaves the state and ctx.changed alone. An update replaces the whole 600-byte record,
// not single fields.
uint8_t PutMedia(Context& ctx, Reply& reply, bool add) {
  if (ctx.data.size() != 600) return kBadLength;
  std::string customer = GetText(ctx.data.data(), 4), id = GetText(ctx.data.data() + 4, 4);
  if (!ctx.state.customers.count(CustomerKey(customer))) return kUnknownCustomer;
  if (id.empty()) return kIllegalKey;
  auto it = ctx.state.media.find(MediaKey(customer, id));
  if (add) {
    if (it != ctx.state.media.end()) return kMediaDefined;
    ctx.state.media.emplace(MediaKey(customer, id), ctx.data);
    // Only an add uses up an identifier; it goes into the reply, not into the stored record.
    reply.resultId = ctx.state.server.nextIdentifier++;
  } else {
    if (it == ctx.state.media.end()) return kUnknownMedia;
    it->second = ctx.data;
  }
  ctx.changed = true;
  return kOK;
}

}  // namespace

uint8_t HandleAddMedia(Context& ctx, Reply& reply) { return PutMedia(ctx, reply, true); }
uint8_t HandleUpdateMedia(Context& ctx, Reply& reply) { return PutMedia(ctx, reply, false); }

}  // namespace standin
