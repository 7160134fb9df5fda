// Statistics lists: volume usage, repository usage and moves, clients, outages.
#include <algorithm>
#include <cstring>

#include "StandinHandlers.h"
#include "StandinStatistics.h"

namespace standin {

// A name that is not in the section table leaves the reply as it was and still returns kOK.
uint8_t ListSection(const Context& ctx, Reply& reply, const char* name, const Bytes& key) {
  for (const StatisticsSection& section : StatisticsSections()) {
    if (std::strcmp(section.name, name) != 0) continue;
    // The length excludes the key: repositoryUsage sends 36 - 12 = 24 bytes a record. It is set
    // even when no entry matches.
    reply.recordLength = static_cast<uint32_t>(section.layout.size - section.keySize);
    auto it = ctx.state.statistics.sections.find(name);
    if (it != ctx.state.statistics.sections.end()) {
      for (const Bytes& rec : it->second) {
        // The key is compared as a prefix of the entry. An empty key matches every entry, which is
        // how clients and outages are listed whole.
        if (!std::equal(key.begin(), key.end(), rec.begin())) continue;
        AddRecord(reply, rec.data() + section.keySize, section.layout.size - section.keySize);
      }
    }
    reply.available = reply.count;
  }
  return kOK;
}

uint8_t HandleListVolumeUsage(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 4) return kBadLength;
  return ListSection(ctx, reply, "volumeUsage", ctx.data);
}

uint8_t HandleListRepositoryUsage(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 12) return kBadLength;
  return ListSection(ctx, reply, "repositoryUsage", ctx.data);
}

uint8_t HandleListRepositoryMoveStats(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 16) return kBadLength;
  // Customer and media, then the day after four reserved bytes.
  Bytes key(ctx.data.begin(), ctx.data.begin() + 8);
  // The 16 request bytes become a 12-byte key: 0 to 7, then 12 to 15. With the reserved bytes left
  // in, the day would not line up with offset 8 of the entry.
  key.insert(key.end(), ctx.data.begin() + 12, ctx.data.end());
  return ListSection(ctx, reply, "repositoryMoves", key);
}

uint8_t HandleListClient(Context& ctx, Reply& reply) {
  if (!ctx.data.empty()) return kBadLength;
  return ListSection(ctx, reply, "clients", {});
}

uint8_t HandleListOutage(Context& ctx, Reply& reply) {
  if (!ctx.data.empty()) return kBadLength;
  return ListSection(ctx, reply, "outages", {});
}

}  // namespace standin
