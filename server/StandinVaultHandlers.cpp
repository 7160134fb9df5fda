// Barcodes, zones and slot locations, and repository certificates.
#include <zlib.h>

#include <cctype>
#include <cstring>

#include "StandinHandlers.h"

namespace standin {
namespace {

// Set in the flags of a split barcode's reply when customer or media type is still missing.
constexpr uint32_t kNoVolume = 0x800000;

// The parameter is unsigned because isalnum is undefined for negative values other than EOF, which
// a plain char above 127 could give.
bool BarcodeCharacter(unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; }

// The server's own key text, customer.media.volume (as the clients print a volume key): true
// with its three parts when the barcode is one.
bool KeyTextParts(const std::string& text, std::string& customer, std::string& media,
                  std::string& volume) {
  const size_t first = text.find('.');
  const size_t second = first == std::string::npos ? first : text.find('.', first + 1);
  // Exactly two dots are required. "AB.LTO.V00001" gives AB, LTO and V00001, while "AB.LTO" and
  // "A.B.C.D" are refused.
  if (second == std::string::npos || text.find('.', second + 1) != std::string::npos) return false;
  customer = text.substr(0, first);
  media = text.substr(first + 1, second - first - 1);
  volume = text.substr(second + 1);
  // The pairs hold pointers to the output strings, so these are already filled when a part fails
  // and mean nothing after false.
  for (const auto& [part, width] : {std::pair{&customer, 4u}, {&media, 4u}, {&volume, 10u}}) {
    if (part->empty() || part->size() > width) return false;
    for (unsigned char c : *part)
      if (!BarcodeCharacter(c)) return false;
  }
  return true;
}

}  // namespace

// Turns a position in the zone, counted from 1, into the slot value shown to clients. With 10
// slots per level, position 23 is level 3, slot 3: 3 * 65536 + 3 = 196611, returned as -196611 in
// two's complement. A zone without levels keeps the position.
uint32_t SlotInZone(const Zone& zone, uint32_t position) {
  if (!zone.slotsPerLevel) return position;
  uint32_t level = (position - 1) / zone.slotsPerLevel + 1;
  uint32_t slot = (position - 1) % zone.slotsPerLevel + 1;
  return static_cast<uint32_t>(-static_cast<int32_t>(level * 65536 + slot));
}

// Fills 32 bytes: a name at 0, the zone number at 24 and the slot at 28. A caller may use them
// after a failure too.
uint8_t ResolveSlot(const State& st, const std::string& customer, const std::string& media,
                    const std::string& repository, uint32_t slot, uint8_t* location) {
  std::memset(location, 0, 32);
  if (slot == 0) {
    PutText(location, 10, "No-Alloc");
    return kOK;
  }
  // The repository and its own slot go in first, as the answer that stays when no zone is found.
  PutText(location, 10, repository);
  PutLE32(location + 28, slot);
  auto repositories = RepositoriesOf(st, customer, media);
  auto it = repositories.find(Padded(repository, 4));
  if (it == repositories.end()) return kUnknownRepository;
  // The zone table holds 200 entries of 12 bytes from offset 68, each beginning with a zone
  // number.
  const uint8_t* table = it->second->data() + 68;
  for (int i = 0; i < 200; ++i) {
    uint32_t id = GetLE32(table + 12 * i);
    auto zone = st.zones.find(id);
    // Unused entries and numbers without a zone are passed over; the search goes on behind them.
    if (!id || zone == st.zones.end()) continue;
    const Zone& z = zone->second;
    // A slot that is negative as a signed number is a level.slot value and fits no range. A zone
    // with range 0 to 0 matches nothing, as slot 0 was answered above.
    if (static_cast<int32_t>(slot) < 0 || slot < z.repositorySlotFirst ||
        slot > z.repositorySlotLast)
      continue;
    std::memcpy(location, z.record.data() + 56, 10);
    PutLE32(location + 24, id);
    // The range is inclusive and positions start at 1: in a zone for slots 101 to 200, slot 105 is
    // position 5.
    PutLE32(location + 28, SlotInZone(z, slot - z.repositorySlotFirst + 1));
    return kOK;
  }
  return kResolveFailed;
}

uint8_t HandleResolveLocation(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 16) return kBadLength;
  const uint8_t* d = ctx.data.data();
  uint8_t location[32];
  uint8_t rc = ResolveSlot(ctx.state, GetText(d, 4), GetText(d + 4, 4), GetText(d + 8, 4),
                           GetLE32(d + 12), location);
  // On failure the repository fallback is dropped here and the reply is the code alone.
  if (rc == kOK) reply.data.assign(location, location + 32);
  return rc;
}

uint8_t HandleGetZone(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 4) return kBadLength;
  auto it = ctx.state.zones.find(GetLE32(ctx.data.data()));
  if (it == ctx.state.zones.end()) return kUnknownZone;
  reply.data = it->second.record;
  return kOK;
}

// The volume identifier is the barcode's first 10 characters. Customer and media come from the
// request; a part it leaves empty comes from the one volume that matches the rest, else from
// the server's defaults. A result that still lacks one names no volume.
uint8_t HandleSplitBarcode(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 28) return kBadLength;
  const uint8_t* d = ctx.data.data();
  std::string barcode = GetText(d, 20);
  if (barcode.empty()) return kUnsupportedBarcode;
  std::string volume, customer, media;
  const bool keyText = KeyTextParts(barcode, customer, media, volume);
  if (!keyText) {
    for (unsigned char c : barcode)
      if (!BarcodeCharacter(c)) return kBarcodeInvalid;
    volume = barcode.substr(0, 10);
    customer = GetText(d + 20, 4);
    media = GetText(d + 24, 4);
  }
  // Key text has no empty parts, so this search runs just for plain barcodes.
  if (customer.empty() || media.empty()) {
    std::string_view found;
    int matches = 0;
    IndexOf(ctx.state).EachWithIdentifier(
        volume, customer.empty() ? "" : Padded(customer, 4), [&](std::string_view key) {
          if (!media.empty() && key.substr(4, 4) != Padded(media, 4)) return true;
          found = key;
          // The second match ends the search, since two are enough to know that the volume is
          // ambiguous.
          return ++matches < 2;
        });
    if (matches == 1) {
      customer = GetText(reinterpret_cast<const uint8_t*>(found.data()), 4);
      media = GetText(reinterpret_cast<const uint8_t*>(found.data()) + 4, 4);
    }
    // The defaults fill what is still empty after no match or several; a part given in the request
    // is kept.
    if (customer.empty()) customer = ctx.state.server.defaultCustomer;
    if (media.empty()) media = ctx.state.server.defaultMedia;
  }
  reply.data.assign(72, 0);
  uint8_t* out = reply.data.data();
  PutText(out, 4, customer);
  PutText(out + 4, 4, media);
  PutText(out + 8, 10, volume);
  PutLE32(out + 28, customer.empty() || media.empty() ? kNoVolume : 0);
  return kOK;
}

// A certificate of a repository's contents for one customer and media type: the volumes in
// it, those of them moving out (surplus) and those moving into it (deficit), and a signature
// over the identifiers of the volumes in it.
uint8_t HandleAddCertificate(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 52) return kBadLength;
  const uint8_t* d = ctx.data.data();
  Certificate c;
  c.customer = GetText(d, 4);
  c.media = GetText(d + 4, 4);
  c.repository = GetText(d + 8, 4);
  c.description = GetText(d + 12, 40);
  if (!ctx.state.customers.count(CustomerKey(c.customer))) return kUnknownCustomer;
  if (!ctx.state.media.count(MediaKey(c.customer, c.media))) return kUnknownMedia;
  if (!RepositoriesOf(ctx.state, c.customer, c.media).count(Padded(c.repository, 4)))
    return kUnknownRepository;
  // These calls return the start values, 0 for the CRC and 1 for Adler-32, which are also the
  // signatures of an empty repository.
  uLong crc = crc32(0, nullptr, 0), adler = adler32(0, nullptr, 0);
  std::string pair = MediaKey(c.customer, c.media), repository = Padded(c.repository, 4);
  // Volume keys begin with customer and media type, so the volumes of the pair lie together and
  // the scan ends at the first other prefix.
  for (auto it = ctx.state.volumes.lower_bound(pair);
       it != ctx.state.volumes.end() && it->first.compare(0, 8, pair) == 0; ++it) {
    const uint8_t* b = it->second.data();
    bool moving = GetLE32(b + 36) & 0x40;
    bool here = std::memcmp(b + 120, repository.data(), 4) == 0;
    bool target = std::memcmp(b + 76, repository.data(), 4) == 0;
    if (here) {
      ++c.items;
      // A volume that moves within the repository is no surplus: it is here and its target is here
      // as well.
      if (moving && !target) ++c.surplus;
      auto id = reinterpret_cast<const Bytef*>(it->first.data() + 8);
      // The ten identifier bytes are taken from the key in map order, so the same set of volumes
      // gives the same signatures.
      crc = crc32(crc, id, 10);
      adler = adler32(adler, id, 10);
    } else if (moving && target) {
      ++c.deficit;
    }
  }
  c.signature1 = static_cast<uint32_t>(crc);
  c.signature2 = static_cast<uint32_t>(adler);
  // Certificates and added volumes draw from the same counter, so their numbers interleave. It is
  // raised after the checks, so a refused request uses none up.
  c.number = ctx.state.server.nextIdentifier++;
  c.time = ctx.now;
  ctx.state.certificates.push_back(c);
  ctx.changed = true;
  reply.resultId = c.number;
  reply.data.assign(128, 0);
  uint8_t* out = reply.data.data();
  PutLE32(out, c.number);
  PutLE32(out + 100, c.items);
  PutLE32(out + 104, c.surplus);
  PutLE32(out + 108, c.deficit);
  PutLE32(out + 116, c.signature1);
  PutLE32(out + 120, c.signature2);
  return kOK;
}

}  // namespace standin
