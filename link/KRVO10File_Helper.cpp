/*
 * Compresses a local file into a temporary gzip file, sends that to the server in numbered
 * sections and then registers it under the customer. KRVO10FileHelper_Init must run first, then
 * Compress, then Upload, and Term at the end. Compress leaves the temporary file's name, sizes and
 * checksum in the helper, and Upload reads them from there. Upload builds its two request blocks
 * in the helper's own buffers, and FileKey reads the registration block once the server has
 * answered. Progress and errors go to the batch control, which Compress and Upload use without a
 * null check.
 */
#include "KRVO10File_Helper.h"

#include <zlib.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10Function.h"
#include "KRVO10Request.h"
#include "QelBatch.h"
#include "QelOwnFile.h"

namespace {

// Stores the low bytes of value, lowest first, so the request layout does not depend on the byte
// order of the machine. With 65000 (hex FDE8) and bytes 4 it writes E8 FD 00 00. bytes may be at
// most 8, as a larger shift would exceed the width of value.
void PutLE(uint8_t* p, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The counterpart of PutLE for four bytes. Each byte is widened to unsigned before the shift,
// because a byte of 0x80 or more shifted by 24 as a plain int would run into the sign bit.
uint32_t GetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Lets a unique_ptr own a FILE, so every return from Upload closes it. unique_ptr does not call
// its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

// Puts the helper into its starting state. It keeps the size of the section buffer and just clears
// the contents, as Upload writes into it without resizing.
void KRVO10FileHelper_Init(KRVO10FileHelper& helper, QelBatchControl* batch) {
  helper.tempName[0] = '\0';
  helper.registration.fill(0);
  std::fill(helper.section.begin(), helper.section.end(), 0);
  QelZipFile_Init(helper.zip);
  helper.batch = batch;
  // The batch and the callback are set after QelZipFile_Init, so they stand whatever that call
  // puts into the struct.
  helper.zip.batch = batch;
  helper.zip.progress = KRVO10FileHelper_CompressExit;
}

// Returns 1 whether or not there is a batch to print to.
int KRVO10FileHelper_CompressExit(QelZipFile* zip) {
  if (zip->batch)
    zip->batch->Print(QEL_NOTICE, 0, "Compression Progress: %" PRIu64 " of %" PRIu64,
                      zip->bytesProcessed, zip->inputSize);
  return 1;
}

// The result is that of zip.Term alone; removing the temporary file has no influence on it.
int KRVO10FileHelper::Term() {
  copy.Remove();
  return zip.Term();
}

// The key starts at byte 4 of the registration block, behind the customer, so words 0, 1 and 2 lie
// at bytes 4, 8 and 12. word is not range checked. Before a successful registration word 2 holds
// the upload identifier that was sent, or zero if the upload did not get that far.
uint32_t KRVO10FileHelper::FileKey(int word) const {
  return GetLE32(registration.data() + 4 + 4 * word);
}

int KRVO10FileHelper::Compress(const char* inputPath) {
  // A missing callback and a callback that returns null end the same way, with no file created.
  const char* name = zip.GetTempFileName ? zip.GetTempFileName() : nullptr;
  if (name == nullptr) {
    batch->Print(QEL_ERROR, 0, "Failed to create temporary file name");
    return 0;
  }
  // The name is copied into the helper because Upload needs it later. At most 4096 characters fit,
  // and snprintf always ends the text with a null.
  std::snprintf(tempName, sizeof tempName, "%s", name);
  batch->Print(QEL_NOTICE, 0, "Compressing input file to temporary file %s", tempName);
  // Removed with the helper, never what another put under the name since.
  if (!copy.Claim(tempName)) {
    // Not the regular file just made for the run: writing through the name is not safe.
    batch->Print(QEL_ERROR, 0, "Failed to create temporary file %s (%s)", tempName,
                 std::strerror(errno));
    return 0;
  }
  // The name is claimed before this call, so a partly written file already belongs to the helper
  // if compression stops halfway.
  if (!zip.Compress(inputPath, tempName)) {
    // A failure that left no error number is reported as an I/O error, so the message never
    // carries the text for success.
    const char* reason = std::strerror(zip.savedErrno != 0 ? zip.savedErrno : EIO);
    if (zip.inputFailed) {
      batch->Print(QEL_ERROR, 0, "Read of %s failed (%s)", inputPath, reason);
    } else {
      batch->Print(QEL_ERROR, 0, "Write to %s failed (%s)", tempName, reason);
    }
    // The incomplete gzip file goes at once instead of waiting for Term, and its name is dropped
    // with it. The reason was taken before this point, so the removal cannot change it.
    copy.Remove();
    tempName[0] = '\0';
    return 0;
  }
  batch->Print(QEL_NOTICE, 0, "Compression Complete");
  return 1;
}

// Sends one section at a time and waits for each reply, since the first reply supplies the
// identifier the later sections carry. The first failing request ends the run before anything is
// registered. The temporary file is left for Term in either case, and another call starts again
// with section 0 and identifier 0.
int KRVO10FileHelper::Upload(KRVO10API* session, const char* customer, const char* description,
                             const char* fileName, const uint32_t* optionalWord, uint32_t type) {
  // Both blocks are cleared so that nothing from an earlier upload, such as its file key or
  // optional word, is sent again.
  std::fill(section.begin(), section.end(), 0);
  registration.fill(0);
  // The customer is the same in every section, so it is written once; the loop rewrites just the
  // fields behind it.
  KRVO10PutText(section.data(), 4, customer);
  // zlib returns its starting checksum when given a null buffer; the loop then extends it section
  // by section.
  uint32_t sentCrc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
  batch->Print(QEL_NOTICE, 0, "Uploading File");

  std::unique_ptr<FILE, FileClose> file(std::fopen(tempName, "rb"));
  if (!file) {
    batch->Print(QEL_ERROR, 0, "Failed to open compressing file: %s", std::strerror(errno));
    return 1;
  }
  // Reports a server return code as text and hands the same code back, so callers can print and
  // return in one statement.
  auto failed = [&](int rc) {
    batch->Print(QEL_ERROR, 0, "Upload Failed: %s", KRVO10StrError(static_cast<unsigned>(rc)));
    return rc;
  };
  uint32_t fileId = 0;
  uint32_t number = 0;
  uint64_t sent = 0;
  // A gzip file of 150,000 bytes goes out as sections 0, 1 and 2 with 65,000, 65,000 and 20,000
  // bytes; the fourth read returns 0 and ends the loop.
  for (;;) {
    // The first 16 bytes are the header: customer at 0, upload identifier at 4, section number at
    // 8 and data length at 12.
    uint8_t* data = section.data() + 16;
    const size_t n = std::fread(data, 1, KRVO10FILESECTION_DATA, file.get());
    // fread returns 0 at the end of the file and on an error alike, so the two are told apart
    // after the loop.
    if (n == 0) break;
    sentCrc = static_cast<uint32_t>(crc32(sentCrc, data, static_cast<uInt>(n)));
    PutLE(section.data() + 4, fileId, 4);
    PutLE(section.data() + 8, number, 4);
    // The request has the full block size even for a short last section, so this length tells how
    // many data bytes count.
    PutLE(section.data() + 12, n, 4);
    QelTCPRequest request =
        KRVO10Request(KRVO10Fn::UploadFileSection, section.data(), section.size());
    QelTCPReply reply = session->Send(request);
    // The first section goes out with identifier 0 and takes the one from its reply. It has to be
    // read before FreeReply releases the reply.
    if (fileId == 0) fileId = reply.resultIdentifier;
    const int rc = KRVO10API::FreeReply(reply);
    if (rc != 0) return failed(rc);
    sent += n;
    batch->Print(QEL_NOTICE, 0, "Send Progress: %" PRIu64 " of %" PRIu64, sent, zip.outputSize);
    ++number;
  }
  // A read error would register a cut file as complete.
  if (std::ferror(file.get())) {
    batch->Print(QEL_ERROR, 0, "Failed to read compressing file: %s", std::strerror(errno));
    return 1;
  }
  file.reset();

  batch->Print(QEL_NOTICE, 0, "Registering File with Server");
  // Bytes that are not filled below stay zero from the clearing at the start, including the word
  // at 140 when no optional word is given.
  uint8_t* r = registration.data();
  KRVO10PutText(r, 4, customer);
  // Ties the registration to the sections just sent. The server's key later overwrites this field,
  // as it covers bytes 4 to 15.
  PutLE(r + 12, fileId, 4);
  PutLE(r + 88, type, 4);
  KRVO10PutText(r + 92, 40, description);
  PutLE(r + 132, zip.crc32, 4);
  // This checksum covers the gzip bytes as they were read back and sent, while the one before it
  // comes from the compression step.
  PutLE(r + 136, sentCrc, 4);
  if (optionalWord != nullptr) PutLE(r + 140, *optionalWord, 4);
  // The two sizes take eight bytes each, so files of 4 GB and more keep their full length.
  PutLE(r + 144, zip.bytesProcessed, 8);
  PutLE(r + 152, zip.outputSize, 8);
  KRVO10PutText(r + 176, 256, fileName);
  QelTCPRequest request = KRVO10Request(KRVO10Fn::AddFile, r, registration.size());
  QelTCPReply reply = session->Send(request);
  // The key is copied before the reply is freed. The length test keeps the copy from reading past
  // a reply shorter than the three key words.
  if (reply.returnCode == 0 && reply.dataLength >= 12) std::memcpy(r + 4, reply.data(), 12);
  const int rc = KRVO10API::FreeReply(reply);
  return rc == 0 ? 0 : failed(rc);
}
