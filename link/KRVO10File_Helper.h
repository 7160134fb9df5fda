// Puts a local file on the server: gzip it into a temporary file, upload that in sections of
// 65,000 bytes (Upload-FileSection) and register it (Add-File).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "QelOwnFile.h"
#include "QelZipFile.h"

struct KRVO10API;
struct QelBatchControl;

constexpr size_t KRVO10FILESECTION_DATA = 65000;
constexpr size_t KRVO10FILESECTION_SIZE = 16 + KRVO10FILESECTION_DATA;
constexpr size_t KRVO10FILEREGISTRATION_SIZE = 432;

struct KRVO10FileHelper {
  QelZipFile zip;
  QelBatchControl* batch = nullptr;
  char tempName[4097] = {};  // the gzip file
  // The gzip copy of a customer's file is this run's own: Term removes it, and so does every
  // other way the run ends.
  QelOwnFile copy;
  // Add-File data; the file key (words at 4, 8, 12) is the server's after a successful Upload.
  std::array<uint8_t, KRVO10FILEREGISTRATION_SIZE> registration{};
  std::vector<uint8_t> section =
      std::vector<uint8_t>(KRVO10FILESECTION_SIZE);  // Upload-FileSection

  int Term();
  // Compresses inputPath into a new temporary file; 1 or 0.
  [[nodiscard]] int Compress(const char* inputPath);
  // Uploads the compressed file and registers it. 0, the failing request's return code, or 1
  // when the gzip file cannot be read. optionalWord may be null.
  [[nodiscard]] int Upload(KRVO10API* session, const char* customer, const char* description,
                           const char* fileName, const uint32_t* optionalWord, uint32_t type);
  // Word 0-2 of the file key.
  uint32_t FileKey(int word) const;
};

void KRVO10FileHelper_Init(KRVO10FileHelper& helper, QelBatchControl* batch);
// The compression progress callback: "Compression Progress: %u of %u".
int KRVO10FileHelper_CompressExit(QelZipFile* zip);
