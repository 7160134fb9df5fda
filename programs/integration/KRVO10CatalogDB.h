// The local catalog store: images, their fragments on volumes and their files, with every text
// replaced by its number in a dictionary database, in eight databases of a Berkeley DB
// environment.
#pragma once

#include <db.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KRVO10CatalogRecords.h"
#include "QelDB.h"

// Indexes of the catalog table; each odd entry is the secondary index of the entry before it.
enum : uint32_t {
  kKRVO10Dictionary = 0,
  kKRVO10DictionaryData = 1,
  kKRVO10Catalog = 2,
  kKRVO10CatalogId = 3,
  kKRVO10CatalogExtentDB = 4,
  kKRVO10CatalogExtentTime = 5,
  kKRVO10CatalogFileDB = 6,
  kKRVO10CatalogFileAix = 7,
  kKRVO10CatalogTableSize = 8,
};

// The eight databases, in table order, with their handles empty.
void KRVO10Catalog_Table(QelDBEntry (&table)[kKRVO10CatalogTableSize]);

#pragma pack(push, 1)
struct KRVO10CatalogImageKey {
  char customer[4];
  int64_t backupTime;
  uint32_t client;  // dictionary number
};
struct KRVO10CatalogImageData {
  uint32_t reserved;
  uint32_t packedDate;
  int64_t size;
  uint32_t label1;
  uint32_t label2;
};
struct KRVO10CatalogStoredImage {
  KRVO10CatalogImageKey key;
  KRVO10CatalogImageData data;
};

struct KRVO10CatalogExtentKey {
  char customer[4];
  char media[4];
  char volume[10];
  int64_t backupTime;
  uint32_t client;
  uint16_t fragment;
  uint16_t copy;
};
struct KRVO10CatalogExtentData {
  uint32_t index;
  uint32_t zero;
  uint32_t index2;
};
struct KRVO10CatalogStoredExtent {
  KRVO10CatalogExtentKey key;
  KRVO10CatalogExtentData data;
};

struct KRVO10CatalogFileKey {
  char customer[4];
  int64_t backupTime;
  uint32_t client;
  uint32_t sequence;
};
struct KRVO10CatalogFileData {
  uint32_t directory;
  uint32_t name;
  int64_t size;
  int64_t number2;
  int64_t number3;
  int64_t number4;
};
struct KRVO10CatalogStoredFile {
  KRVO10CatalogFileKey key;
  KRVO10CatalogFileData data;
};

// Keys of the secondary indexes.
struct KRVO10CatalogIdKey {
  char customer[4];
  uint32_t client;
};
struct KRVO10CatalogFileAixKey {
  uint32_t name;
  uint32_t directory;
  uint32_t client;
  uint32_t sequence;
  char customer[4];
};
#pragma pack(pop)

static_assert(sizeof(KRVO10CatalogImageKey) == 16 && sizeof(KRVO10CatalogImageData) == 24);
static_assert(offsetof(KRVO10CatalogImageKey, backupTime) == 4);
static_assert(offsetof(KRVO10CatalogImageKey, client) == 12);
static_assert(offsetof(KRVO10CatalogImageData, packedDate) == 4);
static_assert(offsetof(KRVO10CatalogImageData, size) == 8);
static_assert(offsetof(KRVO10CatalogImageData, label1) == 16);
static_assert(offsetof(KRVO10CatalogImageData, label2) == 20);
static_assert(sizeof(KRVO10CatalogStoredImage) == 40);

static_assert(sizeof(KRVO10CatalogExtentKey) == 34 && sizeof(KRVO10CatalogExtentData) == 12);
static_assert(offsetof(KRVO10CatalogExtentKey, volume) == 8);
static_assert(offsetof(KRVO10CatalogExtentKey, backupTime) == 18);
static_assert(offsetof(KRVO10CatalogExtentKey, client) == 26);
static_assert(offsetof(KRVO10CatalogExtentKey, fragment) == 30);
static_assert(offsetof(KRVO10CatalogExtentKey, copy) == 32);
static_assert(offsetof(KRVO10CatalogExtentData, index2) == 8);
static_assert(sizeof(KRVO10CatalogStoredExtent) == 46);

static_assert(sizeof(KRVO10CatalogFileKey) == 20 && sizeof(KRVO10CatalogFileData) == 40);
static_assert(offsetof(KRVO10CatalogFileKey, backupTime) == 4);
static_assert(offsetof(KRVO10CatalogFileKey, client) == 12);
static_assert(offsetof(KRVO10CatalogFileKey, sequence) == 16);
static_assert(offsetof(KRVO10CatalogFileData, size) == 8);
static_assert(offsetof(KRVO10CatalogFileData, number2) == 16);
static_assert(offsetof(KRVO10CatalogFileData, number4) == 32);
static_assert(sizeof(KRVO10CatalogStoredFile) == 60);

static_assert(sizeof(KRVO10CatalogIdKey) == 8);
static_assert(sizeof(KRVO10CatalogFileAixKey) == 20);
static_assert(offsetof(KRVO10CatalogFileAixKey, customer) == 16);

// Slots waiting for a bulk load.
template <typename Slot>
struct KRVO10CatalogPending {
  static constexpr uint32_t kSlots = 1024;
  uint32_t count = 0;
  std::vector<Slot> slots = std::vector<Slot>(kSlots);
};

// Associates each odd entry of table as the secondary index of the entry before it.
[[nodiscard]] int LibKRVO10Catalog_Associate(QelDBEntry* table, uint32_t dictionary,
                                             uint32_t dictionaryData, uint32_t catalog,
                                             uint32_t catalogId, uint32_t extent,
                                             uint32_t extentTime, uint32_t file, uint32_t fileAix);

int LibKRVO10Dictionary_Callback(DB* secondary, const DBT* key, const DBT* data, DBT* result);
int LibKRVO10Catalog_IDCallBack(DB* secondary, const DBT* key, const DBT* data, DBT* result);
int LibKRVO10Catalog_ExtentCallBack(DB* secondary, const DBT* key, const DBT* data, DBT* result);
int LibKRVO10Catalog_FileCallBack(DB* secondary, const DBT* key, const DBT* data, DBT* result);

// The text's dictionary number; 0 for an empty text, an unknown text without insert, or a
// failure.
uint32_t LibKRVO10Dictionary_Lookup(DB_ENV* environment, DB* dictionary, DB* dictionaryData,
                                    const char* text, size_t length, int insert);
// 1 and the text of identifier in buffer (cleared first; terminated only when shorter than
// size), or 0.
[[nodiscard]] int LibKRVO10Dictionary_ReverseLookup(DB_ENV* environment, DB* dictionary,
                                                    uint32_t identifier, char* buffer, size_t size);

// "customer:client:backup time" of a stored image key, with the client name (at most 256
// characters) looked up by its number; an unknown number gives an empty name.
std::string LibKRVO10Catalog_FormatCatalogKey(DB_ENV* environment, DB* dictionary,
                                              const KRVO10CatalogImageKey& imageKey);

void LibKRVO10Catalog_ImageLarge2DB(DB_ENV* environment, DB* dictionary, DB* dictionaryData,
                                    const KRVO10CatalogImage& image,
                                    KRVO10CatalogStoredImage* slot);
void LibKRVO10Catalog_ExtentLarge2DB(DB_ENV* environment, DB* dictionary, DB* dictionaryData,
                                     const KRVO10CatalogExtent& extent,
                                     KRVO10CatalogStoredExtent* slot);
void LibKRVO10Catalog_FileLarge2DB(DB_ENV* environment, DB* dictionary, DB* dictionaryData,
                                   const KRVO10CatalogFile& file, KRVO10CatalogStoredFile* slot);

// Write every pending slot in one transaction and empty the list: 0, or the library's result of
// the failure, reported through the environment's error output (the transaction is aborted).
[[nodiscard]] int BulkLoadImage(DB_ENV* environment,
                                KRVO10CatalogPending<KRVO10CatalogStoredImage>& pending);
[[nodiscard]] int BulkLoadExtent(DB_ENV* environment,
                                 KRVO10CatalogPending<KRVO10CatalogStoredExtent>& pending);
[[nodiscard]] int BulkLoadFiles(DB_ENV* environment,
                                KRVO10CatalogPending<KRVO10CatalogStoredFile>& pending);
