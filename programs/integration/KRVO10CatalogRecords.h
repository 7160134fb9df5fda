// The catalog transfer records: one backup image, one fragment of an image on a volume, one
// file of an image, each sent as the data of its Put request.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

struct KRVO10API;
struct QelServerArgs;
class QelBatchFrame;

// Integers of the records are little-endian; the records are laid out as stored.
static_assert(std::endian::native == std::endian::little);

#pragma pack(push, 1)
struct KRVO10CatalogImage {
  char customer[4];
  int64_t backupTime;  // seconds since the epoch
  char client[256];
  uint32_t reserved;
  int64_t size;
  uint32_t packedDate;  // QelPackedDate
  char label1[256];
  char label2[256];
};

struct KRVO10CatalogExtent {
  char customer[4];  // with media and volume: the volume key
  char media[4];
  char volume[10];
  int64_t backupTime;
  char client[256];
  uint16_t fragment;
  uint16_t copy;
  int64_t size;
  uint32_t index;
};

struct KRVO10CatalogFile {
  char customer[4];
  int64_t backupTime;
  char client[256];
  uint32_t sequence;
  char path[256];
  int64_t size;
  uint32_t sequence2;
  int64_t number2;
  int64_t number3;
  int64_t number4;
};
#pragma pack(pop)

static_assert(sizeof(KRVO10CatalogImage) == 796);
static_assert(offsetof(KRVO10CatalogImage, backupTime) == 4);
static_assert(offsetof(KRVO10CatalogImage, client) == 12);
static_assert(offsetof(KRVO10CatalogImage, reserved) == 268);
static_assert(offsetof(KRVO10CatalogImage, size) == 272);
static_assert(offsetof(KRVO10CatalogImage, packedDate) == 280);
static_assert(offsetof(KRVO10CatalogImage, label1) == 284);
static_assert(offsetof(KRVO10CatalogImage, label2) == 540);

static_assert(sizeof(KRVO10CatalogExtent) == 298);
static_assert(offsetof(KRVO10CatalogExtent, media) == 4);
static_assert(offsetof(KRVO10CatalogExtent, volume) == 8);
static_assert(offsetof(KRVO10CatalogExtent, backupTime) == 18);
static_assert(offsetof(KRVO10CatalogExtent, client) == 26);
static_assert(offsetof(KRVO10CatalogExtent, fragment) == 282);
static_assert(offsetof(KRVO10CatalogExtent, copy) == 284);
static_assert(offsetof(KRVO10CatalogExtent, size) == 286);
static_assert(offsetof(KRVO10CatalogExtent, index) == 294);

static_assert(sizeof(KRVO10CatalogFile) == 564);
static_assert(offsetof(KRVO10CatalogFile, backupTime) == 4);
static_assert(offsetof(KRVO10CatalogFile, client) == 12);
static_assert(offsetof(KRVO10CatalogFile, sequence) == 268);
static_assert(offsetof(KRVO10CatalogFile, path) == 272);
static_assert(offsetof(KRVO10CatalogFile, size) == 528);
static_assert(offsetof(KRVO10CatalogFile, sequence2) == 536);
static_assert(offsetof(KRVO10CatalogFile, number2) == 540);
static_assert(offsetof(KRVO10CatalogFile, number3) == 548);
static_assert(offsetof(KRVO10CatalogFile, number4) == 556);

// Ends a builder's run that failed before any catalog entry was sent or stored: what the frame
// closes is closed, then a level-0 line tells it apart from a complete run, which also ends
// with 1.
[[noreturn]] void KRVO10Catalog_EndBeforeEntries(QelBatchFrame& frame);
// The run's session, owned and closed by the frame (KRVO10Session_Open); a session that does
// not log on ends the run through KRVO10Catalog_EndBeforeEntries.
KRVO10API& KRVO10Catalog_StartSession(QelBatchFrame& frame, const QelServerArgs& server,
                                      uint16_t programId);

// Sends one record as the data of function and releases the reply; returns its return code.
[[nodiscard]] int KRVO10Catalog_Put(KRVO10API* api, uint8_t function, const void* record,
                                    size_t size);
