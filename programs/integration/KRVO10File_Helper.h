// Puts a local file on the server: gzip into a temporary file, upload in 65,000-byte sections
// (Upload-FileSection), register it (Add-File).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "KRVO10Bytes.h"
#include "QelZipFile.h"

struct KRVO10API;
struct QelBatchControl;

// Payload of one section; the 16 bytes of fields before it bring the record to 65,016 bytes.
constexpr uint32_t kKRVO10FileSectionData = 65000;

// Data of Upload-FileSection (99).
struct KRVO10FileSection : krvo::Record<16 + kKRVO10FileSectionData> {
  void setCustomer(std::string_view v) { SetText<0, 4>(v); }
  // Zero means that no reply has assigned an id yet, which is how Upload recognises the first
  // section.
  uint32_t fileId() const { return U32<4>(); }
  void setFileId(uint32_t v) { SetU32<4>(v); }
  uint32_t sectionNumber() const { return U32<8>(); }
  void setSectionNumber(uint32_t v) { SetU32<8>(v); }
  void setByteCount(uint32_t v) { SetU32<12>(v); }
  // The payload starts right after the four 4-byte fields; at most kKRVO10FileSectionData bytes
  // may be written here.
  uint8_t* data() { return bytes + 16; }
};
static_assert(sizeof(KRVO10FileSection) == 65016);

// Data of Add-File (100).
struct KRVO10FileRegistration : krvo::Record<432> {
  void setCustomer(std::string_view v) { SetText<0, 4>(v); }
  // word runs from 0 to 2: the key fills bytes 4 to 15, so word 2 lies at 4 + 4 * 2 = 12.
  uint32_t fileKey(int word) const { return krvo::GetLE32(bytes + 4 + 4 * word); }
  // Shares its bytes with the last key word; Upload puts the section file id here for the request.
  void setFileKeyWord2(uint32_t v) { SetU32<12>(v); }
  // key12 must point to at least 12 readable bytes.
  void setFileKey(const uint8_t* key12) { std::memcpy(bytes + 4, key12, 12); }
  void setType(uint32_t v) { SetU32<88>(v); }
  void setDescription(std::string_view v) { SetText<92, 40>(v); }
  void setCrcUncompressed(uint32_t v) { SetU32<132>(v); }
  void setCrcSent(uint32_t v) { SetU32<136>(v); }
  void setOptionalWord(uint32_t v) { SetU32<140>(v); }
  void setUncompressedSize(int64_t v) { PutI64(144, v); }
  void setCompressedSize(int64_t v) { PutI64(152, v); }
  void setFileName(std::string_view v) { SetText<176, 256>(v); }

 private:
  // Stores the low word first, then the high word, each little-endian: 0x100000005 becomes the
  // words 5 and 1. The offset is a run-time argument, so the caller must keep at + 8 within the
  // record.
  void PutI64(size_t at, int64_t v) {
    krvo::PutLE32(bytes + at, static_cast<uint32_t>(static_cast<uint64_t>(v)));
    krvo::PutLE32(bytes + at + 4, static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
  }
};
// The file name ends the record: 176 + 256 = 432.
static_assert(sizeof(KRVO10FileRegistration) == 432);

// State of one file's transfer. The function members are empty until KRVO10FileHelper_Init sets
// them, and each takes the helper explicitly because it wraps a free function.
struct KRVO10FileHelper {
  std::function<int(KRVO10FileHelper& helper)> Term;
  std::function<int(KRVO10FileHelper& helper, const char* inputPath)> Compress;
  std::function<int(KRVO10FileHelper& helper, KRVO10API* session, const char* customer,
                    const char* description, const char* fileName, const uint32_t* optionalWord,
                    uint32_t type)>
      Upload;
  QelZipFile zip;
  QelBatchControl* batch = nullptr;
  std::string tempFileName;  // the gzip file, at most 4096 characters
  // After a successful Upload this still holds the registration, with the server's file key if the
  // reply carried one.
  KRVO10FileRegistration registration{};
  KRVO10FileSection section{};
};

void KRVO10FileHelper_Init(KRVO10FileHelper* helper, QelBatchControl* batch);
int KRVO10FileHelper_CompressExit(QelZipFile& zip);
int KRVO10FileHelper_Compress(KRVO10FileHelper& helper, const char* inputPath);
// 0, the return code of the refused request, or 1 when the gzip file cannot be opened.
int KRVO10FileHelper_Upload(KRVO10FileHelper& helper, KRVO10API* session, const char* customer,
                            const char* description, const char* fileName,
                            const uint32_t* optionalWord, uint32_t type);
int KRVO10FileHelper_Term(KRVO10FileHelper& helper);
