// Backup-catalog entries: images, their fragments on volumes and their files. The stand-in
// checks what it is sent and keeps nothing; tests read the request log.
#include "StandinHandlers.h"

namespace standin {
namespace {

constexpr size_t kImageSize = 796;
constexpr size_t kExtentSize = 298;
constexpr size_t kFileSize = 564;

bool KnownCustomer(const Context& ctx) {
  return ctx.state.customers.count(CustomerKey(GetText(ctx.data.data(), 4))) > 0;
}

}  // namespace

uint8_t HandlePutCatalog(Context& ctx, Reply&) {
  if (ctx.data.size() != kImageSize) return kBadLength;
  return KnownCustomer(ctx) ? kOK : kUnknownCustomer;
}

uint8_t HandlePutCatalogExtent(Context& ctx, Reply&) {
  if (ctx.data.size() != kExtentSize) return kBadLength;
  if (!KnownCustomer(ctx)) return kUnknownCustomer;
  const uint8_t* d = ctx.data.data();
  return ctx.state.volumes.count(VolumeKey(GetText(d, 4), GetText(d + 4, 4), GetText(d + 8, 10)))
             ? kOK
             : kUnknownVolume;
}

uint8_t HandlePutCatalogFile(Context& ctx, Reply&) {
  if (ctx.data.size() != kFileSize) return kBadLength;
  return KnownCustomer(ctx) ? kOK : kUnknownCustomer;
}

}  // namespace standin
