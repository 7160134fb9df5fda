// Data-set names of a volume: list, erase all, add one.
#include "StandinHandlers.h"

namespace standin {
namespace {

constexpr size_t kKeySize = 18;
constexpr size_t kEntrySize = 336;   // list entry: name (256) at 8
constexpr size_t kRecordSize = 360;  // Add-DSN data: key at 0, name (256) at 104
constexpr size_t kNameSize = 256;

// The key of the request's volume, or empty when the volume is unknown.
std::string KnownVolume(const Context& ctx) {
  const uint8_t* d = ctx.data.data();
  std::string key = VolumeKey(GetText(d, 4), GetText(d + 4, 4), GetText(d + 8, 10));
  return ctx.state.volumes.count(key) ? key : std::string();
}

}  // namespace

uint8_t HandleListDataSets(Context& ctx, Reply& reply) {
  if (ctx.data.size() != kKeySize) return kBadLength;
  const std::string key = KnownVolume(ctx);
  if (key.empty()) return kUnknownVolume;
  reply.recordLength = kEntrySize;
  auto it = ctx.state.dataSets.find(key);
  if (it == ctx.state.dataSets.end()) return kOK;
  for (const std::string& name : it->second) {
    uint8_t entry[kEntrySize] = {};
    PutText(entry + 8, kNameSize, name);
    AddRecord(reply, entry, sizeof entry);
  }
  reply.available = reply.count;
  return kOK;
}

uint8_t HandleEraseDataSets(Context& ctx, Reply&) {
  if (ctx.data.size() != kKeySize) return kBadLength;
  const std::string key = KnownVolume(ctx);
  if (key.empty()) return kUnknownVolume;
  ctx.changed = ctx.state.dataSets.erase(key) > 0;
  return kOK;
}

uint8_t HandleAddDataSet(Context& ctx, Reply&) {
  if (ctx.data.size() != kRecordSize) return kBadLength;
  const std::string key = KnownVolume(ctx);
  if (key.empty()) return kUnknownVolume;
  ctx.state.dataSets[key].push_back(GetText(ctx.data.data() + 104, kNameSize));
  ctx.changed = true;
  return kOK;
}

}  // namespace standin
