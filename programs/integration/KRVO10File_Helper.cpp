/*
 * Compresses a local file into a temporary gzip file, sends that file to the server in sections
 * and registers the result. Init wires the function members, after which Compress must succeed
 * before Upload: Upload takes the temporary file's name, the input size and the uncompressed
 * checksum from what Compress left in the helper. The identifier in the first section's reply ties
 * the later sections and the registration together. Compress returns 1 for success, whereas Upload
 * returns 0.
 */
#include "KRVO10File_Helper.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10Request.h"
#include "QelBatch.h"

namespace {

// Lets a unique_ptr own the stream, so that Upload's early returns close it too; a null stream is
// never passed here.
struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};

constexpr uint8_t kUploadFileSection = 99;
constexpr uint8_t kAddFile = 100;

int UploadFailed(KRVO10FileHelper& helper, int code) {
  helper.batch->Print(QEL_ERROR, 0, "Upload Failed: %s",
                      KRVO10StrError(static_cast<unsigned>(code)));
  return code;
}

}  // namespace

// The helper and its zip both keep the batch pointer without owning it, so the batch must outlive
// the helper.
void KRVO10FileHelper_Init(KRVO10FileHelper* helper, QelBatchControl* batch) {
  helper->tempFileName.clear();
  std::memset(helper->registration.bytes, 0, sizeof helper->registration.bytes);
  std::memset(helper->section.bytes, 0, sizeof helper->section.bytes);
  QelZipFile_Init(&helper->zip);
  helper->batch = batch;
  helper->zip.batch = batch;
  helper->zip.progress = KRVO10FileHelper_CompressExit;
  helper->Term = KRVO10FileHelper_Term;
  helper->Compress = KRVO10FileHelper_Compress;
  helper->Upload = KRVO10FileHelper_Upload;
}

// Reached through zip.progress with the zip alone, hence the messages go to zip.batch and not to
// the helper's batch.
int KRVO10FileHelper_CompressExit(QelZipFile& zip) {
  zip.batch->Print(QEL_NOTICE, 0, "Compression Progress: %u of %u", zip.bytesProcessed,
                   zip.inputSize);
  return 1;
}

int KRVO10FileHelper_Compress(KRVO10FileHelper& helper, const char* inputPath) {
  const char* name = helper.zip.GetTempFileName();
  if (name == nullptr) {
    helper.batch->Print(QEL_ERROR, 0, "Failed to create temporary file name");
    return 0;
  }
  // At most 4096 characters are copied; Upload opens the file by this stored name later.
  helper.tempFileName.assign(name, strnlen(name, 4096));
  helper.batch->Print(QEL_NOTICE, 0, "Compressing input file to temporary file %s",
                      helper.tempFileName.c_str());
  if (!helper.zip.Compress(helper.zip, inputPath, helper.tempFileName.c_str())) return 0;
  helper.batch->Print(QEL_NOTICE, 0, "Compression Complete");
  return 1;
}

int KRVO10FileHelper_Upload(KRVO10FileHelper& helper, KRVO10API* session, const char* customer,
                            const char* description, const char* fileName,
                            const uint32_t* optionalWord, uint32_t type) {
  KRVO10FileSection& section = helper.section;
  KRVO10FileRegistration& registration = helper.registration;
  // Clearing lets one helper upload several files: a file id left from the previous upload would
  // be non-zero and the new sections would be sent under it.
  std::memset(section.bytes, 0, sizeof section.bytes);
  std::memset(registration.bytes, 0, sizeof registration.bytes);
  section.setCustomer(customer);
  // This running checksum covers the gzip bytes as sent; the one for the uncompressed input comes
  // from the zip.
  uint32_t sentCrc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
  helper.batch->Print(QEL_NOTICE, 0, "Uploading File");

  std::unique_ptr<FILE, FileClose> file(std::fopen(helper.tempFileName.c_str(), "rb"));
  if (!file) {
    helper.batch->Print(QEL_ERROR, 0, "Failed to open compressing file: %s", std::strerror(errno));
    return 1;
  }
  struct stat status {};
  fstat(fileno(file.get()), &status);
  const uint32_t fileSize = static_cast<uint32_t>(status.st_size);
  uint32_t sent = 0;
  for (;;) {
    const size_t n = std::fread(section.data(), 1, kKRVO10FileSectionData, file.get());
    if (n == 0) break;
    sentCrc = static_cast<uint32_t>(crc32(sentCrc, section.data(), static_cast<uInt>(n)));
    // The whole record is sent each time, so in a short last section the byte count marks where
    // the data ends. A gzip file of 150,000 bytes goes out as sections 0, 1 and 2 with 65,000,
    // 65,000 and 20,000 bytes.
    section.setByteCount(static_cast<uint32_t>(n));
    QelTCPRequest request = KRVO10Request(kUploadFileSection, section.bytes, sizeof section.bytes);
    QelTCPReply reply = session->Send(request);
    // Section 0 goes out with id 0 and takes the id from its reply, which must be read before
    // FreeReply.
    if (section.fileId() == 0) section.setFileId(reply.resultIdentifier);
    const int code = KRVO10API::FreeReply(reply);
    if (code != 0) return UploadFailed(helper, code);
    sent += static_cast<uint32_t>(n);
    helper.batch->Print(QEL_NOTICE, 0, "Send Progress: %u of %u", sent, fileSize);
    section.setSectionNumber(section.sectionNumber() + 1);
  }
  // A read error would register a file cut short.
  if (std::ferror(file.get())) {
    helper.batch->Print(QEL_ERROR, 0, "Failed to open compressing file: %s", std::strerror(errno));
    return 1;
  }
  file.reset();

  helper.batch->Print(QEL_NOTICE, 0, "Registering File with Server");
  registration.setCustomer(customer);
  registration.setFileKeyWord2(section.fileId());
  registration.setDescription(description);
  registration.setFileName(fileName);
  registration.setUncompressedSize(helper.zip.bytesProcessed);
  registration.setCompressedSize(sent);
  registration.setCrcUncompressed(helper.zip.crc32);
  registration.setCrcSent(sentCrc);
  registration.setType(type);
  if (optionalWord) registration.setOptionalWord(*optionalWord);
  QelTCPRequest request = KRVO10Request(kAddFile, registration.bytes, sizeof registration.bytes);
  QelTCPReply reply = session->Send(request);
  // The key is 12 bytes long, so a shorter reply is not copied. It replaces all three key words,
  // including the file id set in word 2 above, and must be taken before the reply is freed.
  if (reply.returnCode == 0 && reply.dataLength >= 12) registration.setFileKey(reply.data());
  const int code = KRVO10API::FreeReply(reply);
  if (code != 0) return UploadFailed(helper, code);
  return 0;
}

int KRVO10FileHelper_Term(KRVO10FileHelper& helper) { return helper.zip.Term(helper.zip); }
