// Blocked slots of a repository.
#include "StandinHandlers.h"

namespace standin {

// The checks run from customer to media type to repository, so the code returned names the first
// part that is unknown.
uint8_t HandleListBadSlots(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 12) return kBadLength;
  const std::string customer = GetText(ctx.data.data(), 4), media = GetText(ctx.data.data() + 4, 4);
  const std::string repository = PaddedField(ctx.data.data() + 8, 4);
  if (!ctx.state.customers.count(CustomerKey(customer))) return kUnknownCustomer;
  if (!ctx.state.media.count(MediaKey(customer, media))) return kUnknownMedia;
  if (!RepositoriesOf(ctx.state, customer, media).count(repository)) return kUnknownRepository;
  // The record length is set before the lookup, so a repository without blocked slots still
  // answers with length 4 and no records.
  reply.recordLength = 4;
  auto it = ctx.state.badSlots.find(MediaKey(customer, media) + repository);
  if (it != ctx.state.badSlots.end()) {
    uint8_t slot[4];
    for (uint32_t s : it->second) {
      PutLE32(slot, s);
      AddRecord(reply, slot, sizeof slot);
    }
  }
  reply.available = reply.count;
  return kOK;
}

}  // namespace standin
