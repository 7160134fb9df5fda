// Requests on one volume: read, add, change, delete, find, locate, annotate; containers.
#include <cstring>
#include <ctime>

#include "StandinHandlers.h"

namespace standin {
namespace {

constexpr size_t kLastUpdate = 24;  // u32 seconds, u32 microseconds
constexpr size_t kFlags = 36;
constexpr size_t kTargetRepository = 76;  // char[4], then the target slot

// The key at the start of request data: customer(4), media(4), volume(10).
std::string KeyOf(const Bytes& data) {
  // Each part is read as text and padded again, so the key has the form under which the volume is
  // stored.
  return VolumeKey(GetText(data.data(), 4), GetText(data.data() + 4, 4),
                   GetText(data.data() + 8, 10));
}

// The data must hold at least the 18 key bytes, which callers check first. The pointer leads into
// the map, so it must not be used once the volume is erased.
const Bytes* FindVolume(Context& ctx) {
  auto it = ctx.state.volumes.find(KeyOf(ctx.data));
  return it == ctx.state.volumes.end() ? nullptr : &it->second;
}

}  // namespace

uint8_t HandleGetVolume(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 18) return kBadLength;
  const Bytes* body = FindVolume(ctx);
  if (!body) return kUnknownVolume;
  reply.data = *body;
  return kOK;
}

uint8_t HandleGetVolumeExpiry(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 18) return kBadLength;
  const Bytes* body = FindVolume(ctx);
  if (!body) return kUnknownVolume;
  // The expiry is the four bytes at 232 of the body, sent as stored.
  reply.data.assign(body->begin() + 232, body->begin() + 236);
  return kOK;
}

// Writes a new stamp into the body that is later than the one in previous. Both may be the same
// object, because the old stamp is read before anything is written.
void StampVolumeBody(Bytes& body, const Bytes& previous) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t seconds = static_cast<uint32_t>(now.tv_sec);
  uint64_t micros = static_cast<uint64_t>(now.tv_nsec) / 1000;
  // Never the stamp the record had, also when the clock stands still or goes back.
  const uint64_t was = uint64_t{GetLE32(previous.data() + kLastUpdate)} * 1000000 +
                       GetLE32(previous.data() + kLastUpdate + 4);
  uint64_t stamp = seconds * 1000000 + micros;
  // If the old stamp is 100 s and 999999 us and the clock reads less, the result is 101000000 us,
  // stored as 101 s and 0 us. Counting in microseconds carries into the seconds.
  if (stamp <= was) stamp = was + 1;
  PutLE32(body.data() + kLastUpdate, static_cast<uint32_t>(stamp / 1000000));
  PutLE32(body.data() + kLastUpdate + 4, static_cast<uint32_t>(stamp % 1000000));
}

// Carries out the kTouch rule on the volume whose key begins the request data. It returns false
// without a change when the data is too short for a key or the volume is unknown.
bool TouchVolume(State& state, const Bytes& requestData, const FaultRule& rule) {
  if (requestData.size() < 18) return false;
  const std::string key = KeyOf(requestData);
  auto it = state.volumes.find(key);
  if (it == state.volumes.end()) return false;
  // The change is made on a copy, so the stored body can still give the previous stamp.
  Bytes body = it->second;
  // Flag bits are added to those already set; the rule clears none.
  PutLE32(body.data() + kFlags, GetLE32(body.data() + kFlags) | rule.flags);
  if (!rule.target.empty()) {  // another mover's new target: a repository, no slot yet
    // Eight bytes are cleared, the repository and the slot behind it, so the old slot is not left
    // with the new target.
    std::memset(body.data() + kTargetRepository, 0, 8);
    std::memcpy(body.data() + kTargetRepository, rule.target.data(), rule.target.size());
  }
  StampVolumeBody(body, it->second);
  return SetVolumeBody(state, key, std::move(body));
}

uint8_t HandleUpdateVolume(Context& ctx, Reply&) {
  if (ctx.data.size() != 320) return kBadLength;
  const std::string key = KeyOf(ctx.data);
  const Bytes* stored = FindVolume(ctx);
  if (!stored) return kUnknownVolume;
  // The body starts at 20, two bytes after the 18-byte key, and takes the other 300.
  Bytes body(ctx.data.begin() + 20, ctx.data.end());
  // An update made from an older copy of the record would undo the updates since.
  if (std::memcmp(body.data() + kLastUpdate, stored->data() + kLastUpdate, 8) != 0)
    return kMoreRecentUpdate;
  // The new stamp makes every other client's copy outdated: of two updates made from the same
  // copy, the second gets kMoreRecentUpdate.
  StampVolumeBody(body, *stored);
  SetVolumeBody(ctx.state, key, std::move(body));
  ctx.changed = true;
  return kOK;
}

uint8_t HandleAddVolume(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 320) return kBadLength;
  std::string customer = GetText(ctx.data.data(), 4), media = GetText(ctx.data.data() + 4, 4);
  if (GetText(ctx.data.data() + 8, 10).empty()) return kIllegalKey;
  if (!ctx.state.customers.count(CustomerKey(customer))) return kUnknownCustomer;
  if (!ctx.state.media.count(MediaKey(customer, media))) return kUnknownMedia;
  Bytes body(ctx.data.begin() + 20, ctx.data.end());
  // The body serves as its own previous record, so the stamp comes out later than the one the
  // client sent.
  StampVolumeBody(body, body);
  // An existing key is refused here, before an identifier is drawn.
  if (!AddVolumeRecord(ctx.state, KeyOf(ctx.data), std::move(body))) return kVolumeDefined;
  reply.resultId = ctx.state.server.nextIdentifier++;
  ctx.changed = true;
  return kOK;
}

uint8_t HandleDeleteVolume(Context& ctx, Reply&) {
  if (ctx.data.size() != 18) return kBadLength;
  std::string key = KeyOf(ctx.data);
  if (!EraseVolumeRecord(ctx.state, key)) return kUnknownVolume;
  // Its attributes go with it.
  std::string pair = key.substr(0, 8), volume = key.substr(8);
  // Attribute keys put the type between the pair and the volume, so one volume's attributes are
  // not adjacent and the whole pair has to be scanned.
  for (auto it = ctx.state.attributes.lower_bound(pair);
       it != ctx.state.attributes.end() && it->first.compare(0, 8, pair) == 0;) {
    // The iterator moves on here because erase invalidates it and returns the next one.
    it = it->first.compare(12, 10, volume) == 0 ? ctx.state.attributes.erase(it) : std::next(it);
  }
  ctx.changed = true;
  return kOK;
}

uint8_t HandleGetGenericVolume(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 14) return kBadLength;
  std::string customer = CustomerKey(GetText(ctx.data.data(), 4));
  std::string volume = Padded(GetText(ctx.data.data() + 4, 10), 10);
  // The first media type (by identifier) of the customer that holds the volume.
  IndexOf(ctx.state).EachWithIdentifier(volume, customer, [&](std::string_view key) {
    reply.data.assign(key.begin(), key.end());
    // The 18-byte key is filled up with zeros to the 20 bytes of the reply.
    reply.data.resize(20, 0);
    return false;
  });
  // A match leaves 20 bytes in the reply, so empty data means that none was found.
  return reply.data.empty() ? kUnknownVolume : kOK;
}

uint8_t HandleGetVolumeAbsolute(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 18) return kBadLength;
  const Bytes* body = FindVolume(ctx);
  if (!body) return kUnknownVolume;
  std::string customer = GetText(ctx.data.data(), 4), media = GetText(ctx.data.data() + 4, 4);
  const uint8_t* b = body->data();
  reply.data.assign(120, 0);
  uint8_t* out = reply.data.data();
  // Target, current and confirmed locations; a slot in no zone is named by its repository.
  const int places[3][2] = {{76, 80}, {120, 124}, {164, 168}};
  // The codes are ignored on purpose: after a failure the 32 bytes still name repository and slot.
  // The three locations start at 0, 32 and 64.
  for (int i = 0; i < 3; ++i)
    ResolveSlot(ctx.state, customer, media, GetText(b + places[i][0], 4), GetLE32(b + places[i][1]),
                out + 32 * i);
  // The unresolved target and current places follow, each a repository and its slot as stored.
  std::memcpy(out + 96, b + 76, 8);
  std::memcpy(out + 104, b + 120, 8);
  return kOK;
}

uint8_t HandleAddNote(Context& ctx, Reply&) {
  if (ctx.data.size() != 336) return kBadLength;
  if (!FindVolume(ctx)) return kUnknownVolume;
  const uint8_t* d = ctx.data.data();
  // The text is taken from byte 80 to the end of the request; the bytes between the key and the
  // text are not read.
  ctx.state.notes.push_back(
      Note{GetText(d, 4), GetText(d + 4, 4), GetText(d + 8, 10), GetText(d + 80, 256), ctx.now});
  ctx.changed = true;
  return kOK;
}

uint8_t HandleGetContainer(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 4) return kBadLength;
  const uint32_t number = GetLE32(ctx.data.data());
  // The callback returns false at once, so the first volume the index gives for the number is the
  // answer, as its bare key.
  IndexOf(ctx.state).EachContainer(number, [&](std::string_view key) {
    reply.data.assign(key.begin(), key.end());
    return false;
  });
  return reply.data.empty() ? kUndefinedContainer : kOK;
}

}  // namespace standin
