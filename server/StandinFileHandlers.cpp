// File uploads: sections of a gzip file, then its registration.
#include <zlib.h>

#include "StandinHandlers.h"

namespace standin {
namespace {

constexpr size_t kSectionSize = 65016;  // customer, file id, section number, count, 65000 data
// The data area follows 16 bytes of header and has this size in every section; the count tells how
// much of it is used.
constexpr size_t kSectionData = 65000;
constexpr size_t kRegistrationSize = 432;
constexpr uint8_t kUploadNotPossible = 86;
constexpr uint8_t kUploadFailed = 87;

// The upper word is widened before the shift, because shifting a 32-bit value by 32 is undefined.
uint64_t GetLE64(const uint8_t* p) { return GetLE32(p) | uint64_t{GetLE32(p + 4)} << 32; }

uint32_t Crc(const uint8_t* data, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
}

// Expands a whole gzip file; false when it is not one.
bool Gunzip(const Bytes& in, Bytes& out) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib accept only the gzip format and check its trailer.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  uint8_t block[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = block;
    z.avail_out = sizeof block;
    rc = inflate(&z, Z_NO_FLUSH);
    // Appends what this round produced: the block size less the space left in it.
    out.insert(out.end(), block, block + (sizeof block - z.avail_out));
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  // Bytes after the end of the stream make the file invalid too, so a second gzip member is
  // refused.
  return rc == Z_STREAM_END && z.avail_in == 0;
}

}  // namespace

// Identifier 0 with section number 0 opens an upload and returns its new identifier, which the
// following sections must carry. After sections 0 and 1 only number 2 is accepted; sending 1 again
// gives 87 and leaves the upload as it was.
uint8_t HandleUploadFileSection(Context& ctx, Reply& reply) {
  if (ctx.data.size() != kSectionSize) return kBadLength;
  const uint8_t* d = ctx.data.data();
  const std::string customer = GetText(d, 4);
  if (!ctx.state.customers.count(CustomerKey(customer))) return kUnknownCustomer;
  const uint32_t count = GetLE32(d + 12);
  // Keeps the insert below inside the data area of the section.
  if (count > kSectionData) return kBadLength;
  uint32_t id = GetLE32(d + 4);
  if (id == 0) {
    if (GetLE32(d + 8) != 0) return kUploadFailed;
    id = ctx.state.server.nextIdentifier++;
    ctx.state.uploads[id].customer = customer;
  }
  auto it = ctx.state.uploads.find(id);
  // Another customer's identifier gets the same answer as an unknown one.
  if (it == ctx.state.uploads.end() || it->second.customer != customer) return kUploadNotPossible;
  PendingUpload& upload = it->second;
  if (GetLE32(d + 8) != upload.sections) return kUploadFailed;  // sections arrive in order
  upload.data.insert(upload.data.end(), d + 16, d + 16 + count);
  ++upload.sections;
  reply.resultId = id;
  return kOK;
}

uint8_t HandleAddFile(Context& ctx, Reply& reply) {
  if (ctx.data.size() != kRegistrationSize) return kBadLength;
  const uint8_t* d = ctx.data.data();
  const uint32_t id = GetLE32(d + 12);
  auto it = ctx.state.uploads.find(id);
  if (it == ctx.state.uploads.end() || it->second.customer != GetText(d, 4))
    return kUploadNotPossible;
  // Taken out before the checks, so a failed registration also discards the sections and the file
  // has to be uploaded again under a new identifier.
  const PendingUpload upload = std::move(it->second);
  ctx.state.uploads.erase(it);
  // What was received must be the gzip file described, and expand to the file described.
  Bytes expanded;
  // The order matters: checksum and size of the received bytes are compared first, and the last
  // two tests need expanded, which Gunzip fills.
  if (Crc(upload.data.data(), upload.data.size()) != GetLE32(d + 136) ||
      upload.data.size() != GetLE64(d + 152) || !Gunzip(upload.data, expanded) ||
      expanded.size() != GetLE64(d + 144) ||
      Crc(expanded.data(), expanded.size()) != GetLE32(d + 132))
    return kUploadFailed;
  StoredFile f;
  f.id = id;
  f.customer = upload.customer;
  f.description = GetText(d + 92, 40);
  f.name = GetText(d + 176, 256);
  f.type = GetLE32(d + 88);
  f.expiry = GetLE32(d + 140);
  f.crc = GetLE32(d + 132);
  f.sentCrc = GetLE32(d + 136);
  f.sections = upload.sections;
  f.size = expanded.size();
  f.compressedSize = upload.data.size();
  ctx.state.files.push_back(f);
  // Set only at registration; received sections alone do not mark the state as changed.
  ctx.changed = true;
  // The file key: 1, the registration time, the file identifier.
  reply.data.assign(12, 0);
  PutLE32(reply.data.data(), 1);
  PutLE32(reply.data.data() + 4, ctx.now);
  PutLE32(reply.data.data() + 8, id);
  return kOK;
}

}  // namespace standin
