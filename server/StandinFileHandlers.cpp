// File uploads: sections of a gzip file (Upload-FileSection) and its registration (Add-File).
#include <zlib.h>

#include <map>
#include <mutex>

#include "StandinHandlers.h"

namespace standin {
namespace {

constexpr size_t kSectionSize = 65016;
constexpr uint32_t kSectionData = 65000;
constexpr size_t kRegistrationSize = 432;
constexpr uint8_t kUploadFailed = 87;
constexpr uint8_t kAddFailed = 89;

// A file being uploaded: the sections received so far.
struct Upload {
  std::string customer;
  uint32_t nextSection = 0;
  uint64_t size = 0;
  uint32_t crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
};

std::mutex uploadsMutex;
std::map<uint32_t, Upload> uploads;  // by file identifier

}  // namespace

// Upload-FileSection (99): the first section (file id 0, section 0) opens a file with the next
// server identifier, returned as the result identifier; later sections must follow in order.
uint8_t HandleUploadFileSection(Context& ctx, Reply& reply) {
  if (ctx.data.size() != kSectionSize) return kBadLength;
  const uint8_t* d = ctx.data.data();
  const std::string customer = GetText(d, 4);
  uint32_t fileId = GetLE32(d + 4);
  const uint32_t section = GetLE32(d + 8), count = GetLE32(d + 12);
  if (count == 0 || count > kSectionData) return kUploadFailed;
  std::lock_guard<std::mutex> lock(uploadsMutex);
  if (fileId == 0) {
    if (section != 0) return kUploadFailed;
    fileId = ctx.state.server.nextIdentifier++;
    ctx.changed = true;
    uploads[fileId].customer = customer;
  }
  auto it = uploads.find(fileId);
  if (it == uploads.end() || it->second.customer != customer || it->second.nextSection != section)
    return kUploadFailed;
  it->second.crc = static_cast<uint32_t>(crc32(it->second.crc, d + 16, count));
  it->second.size += count;
  ++it->second.nextSection;
  reply.resultId = fileId;
  return kOK;
}

// Add-File (100): the file id in word 2 of the key, the compressed size (152) and the CRC-32
// of the sent bytes (136) must match the sections received, else 89. The reply data is the
// 12-byte file key: file id, compressed size (low 32 bits), file id.
uint8_t HandleAddFile(Context& ctx, Reply& reply) {
  if (ctx.data.size() != kRegistrationSize) return kBadLength;
  const uint8_t* d = ctx.data.data();
  const uint32_t fileId = GetLE32(d + 12);
  const uint64_t size = GetLE32(d + 152) | (static_cast<uint64_t>(GetLE32(d + 156)) << 32);
  std::lock_guard<std::mutex> lock(uploadsMutex);
  auto it = uploads.find(fileId);
  if (it == uploads.end() || it->second.customer != GetText(d, 4) || it->second.size != size ||
      it->second.crc != GetLE32(d + 136))
    return kAddFailed;
  uploads.erase(it);
  reply.data.assign(12, 0);
  PutLE32(reply.data.data(), fileId);
  PutLE32(reply.data.data() + 4, static_cast<uint32_t>(size));
  PutLE32(reply.data.data() + 8, fileId);
  return kOK;
}

}  // namespace standin
