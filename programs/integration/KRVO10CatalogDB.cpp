// The catalog table, its secondary indexes and the conversion of transfer records into stored
// pairs.
#include "KRVO10CatalogDB.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "QelFormat.h"
#include "QelUtilities.h"

namespace {

// A secondary key in a block the library frees; a static block when none can be had.
template <typename Key>
Key* SecondaryKey(DBT* result) {
  static Key fallback;
  // Zero-filled, so a callback has to set only the members it derives.
  auto* key = static_cast<Key*>(std::calloc(1, sizeof(Key)));
  result->size = sizeof(Key);
  if (key == nullptr) {
    fallback = Key{};
    result->data = &fallback;
    return &fallback;
  }
  result->data = key;
  // Set for the heap block alone: the flag makes Berkeley DB free the data, which must not happen
  // to the static block.
  result->flags = DB_DBT_APPMALLOC;
  return key;
}

// Inserts a text the dictionary lacks, so converting a record can write to the dictionary. The
// width bounds the scan, because a text that fills its field has no terminator.
uint32_t Lookup(DB_ENV* environment, DB* dictionary, DB* dictionaryData, const char* text,
                size_t width) {
  return LibKRVO10Dictionary_Lookup(environment, dictionary, dictionaryData, text,
                                    strnlen(text, width), 1);
}

// DB_IMMUTABLE_KEY promises Berkeley DB that overwriting a primary record does not change its
// secondary key, so the library can leave the index alone on such an update.
int Associate(DB* primary, DB* secondary, int (*callback)(DB*, const DBT*, const DBT*, DBT*)) {
  return primary->associate(primary, nullptr, secondary, callback, DB_IMMUTABLE_KEY);
}

}  // namespace

// The rows must stay in the order of the index enum, since callers pick a database by position.
// Each caller gets its own copy, whose null handles are filled when the databases are opened.
void KRVO10Catalog_Table(QelDBEntry (&table)[kKRVO10CatalogTableSize]) {
  static const QelDBEntry kTable[kKRVO10CatalogTableSize] = {
      {nullptr, "KRVO10.dictionary", "Dictionary Database"},
      {nullptr, "KRVO10.dictionary-data", "Dictionary Database AIX"},
      {nullptr, "KRVO10.catalog", "Catalog Database"},
      {nullptr, "KRVO10.catalog-id", "Catalog Database AIX"},
      {nullptr, "KRVO10.catalog-extent", "Catalog Extent Database"},
      {nullptr, "KRVO10.catalog-extent-time", "Catalog Extent Database AIX"},
      {nullptr, "KRVO10.catalog-file", "Catalog File Database"},
      {nullptr, "KRVO10.catalog-file-aix", "Catalog File Database AIX"},
  };
  for (uint32_t n = 0; n < kKRVO10CatalogTableSize; ++n) table[n] = kTable[n];
}

// The first failure stops the chain and is returned; the pairs before it stay associated. The
// databases must be open, because the handles are taken from the table here.
int LibKRVO10Catalog_Associate(QelDBEntry* table, uint32_t dictionary, uint32_t dictionaryData,
                               uint32_t catalog, uint32_t catalogId, uint32_t extent,
                               uint32_t extentTime, uint32_t file, uint32_t fileAix) {
  int rc = Associate(table[dictionary].db, table[dictionaryData].db, LibKRVO10Dictionary_Callback);
  if (rc == 0) rc = Associate(table[catalog].db, table[catalogId].db, LibKRVO10Catalog_IDCallBack);
  if (rc == 0)
    rc = Associate(table[extent].db, table[extentTime].db, LibKRVO10Catalog_ExtentCallBack);
  if (rc == 0) rc = Associate(table[file].db, table[fileAix].db, LibKRVO10Catalog_FileCallBack);
  return rc;
}

// Leaves the backup time out, so all images of one customer's client share a single secondary key.
int LibKRVO10Catalog_IDCallBack(DB*, const DBT* key, const DBT*, DBT* result) {
  KRVO10CatalogImageKey image;
  std::memcpy(&image, key->data, sizeof image);
  KRVO10CatalogIdKey* out = SecondaryKey<KRVO10CatalogIdKey>(result);
  std::memcpy(out->customer, image.customer, sizeof out->customer);
  out->client = image.client;
  return 0;
}

// Reduces a fragment's key to the key of its image: media, volume, fragment and copy are dropped,
// so the image key finds all of the image's fragments.
int LibKRVO10Catalog_ExtentCallBack(DB*, const DBT* key, const DBT*, DBT* result) {
  KRVO10CatalogExtentKey extent;
  std::memcpy(&extent, key->data, sizeof extent);
  KRVO10CatalogImageKey* out = SecondaryKey<KRVO10CatalogImageKey>(result);
  std::memcpy(out->customer, extent.customer, sizeof out->customer);
  out->backupTime = extent.backupTime;
  out->client = extent.client;
  return 0;
}

// Needs the data as well as the key, because the name and directory numbers are kept there. Name
// comes first in the result, then directory; the backup time is not part of it.
int LibKRVO10Catalog_FileCallBack(DB*, const DBT* key, const DBT* data, DBT* result) {
  KRVO10CatalogFileKey file;
  KRVO10CatalogFileData fileData;
  std::memcpy(&file, key->data, sizeof file);
  std::memcpy(&fileData, data->data, sizeof fileData);
  KRVO10CatalogFileAixKey* out = SecondaryKey<KRVO10CatalogFileAixKey>(result);
  out->name = fileData.name;
  out->directory = fileData.directory;
  out->client = file.client;
  out->sequence = file.sequence;
  std::memcpy(out->customer, file.customer, sizeof out->customer);
  return 0;
}

std::string LibKRVO10Catalog_FormatCatalogKey(DB_ENV* environment, DB* dictionary,
                                              const KRVO10CatalogImageKey& imageKey) {
  // Only shown: an identifier the dictionary does not hold shows as an empty client.
  char client[256] = {};
  (void)LibKRVO10Dictionary_ReverseLookup(environment, dictionary, imageKey.client, client,
                                          sizeof client);
  // The precisions bound both fields, since neither needs a terminator: customer C001, client
  // host1 and time 1700000000 give C001:host1:1700000000.
  return QelFormat("%.*s:%.*s:%lld", 4, imageKey.customer, static_cast<int>(sizeof client), client,
                   static_cast<long long>(imageKey.backupTime));
}

// Shrinks the 796-byte transfer record to a 40-byte pair by replacing its three 256-byte texts
// with dictionary numbers. A lookup that fails leaves 0, the same as an empty text, and is not
// reported here.
void LibKRVO10Catalog_ImageLarge2DB(DB_ENV* environment, DB* dictionary, DB* dictionaryData,
                                    const KRVO10CatalogImage& image,
                                    KRVO10CatalogStoredImage* slot) {
  *slot = KRVO10CatalogStoredImage{};
  std::memcpy(slot->key.customer, image.customer, sizeof slot->key.customer);
  slot->key.backupTime = image.backupTime;
  slot->key.client = Lookup(environment, dictionary, dictionaryData, image.client, 256);
  slot->data.reserved = image.reserved;
  slot->data.packedDate = image.packedDate;
  slot->data.size = image.size;
  slot->data.label1 = Lookup(environment, dictionary, dictionaryData, image.label1, 256);
  slot->data.label2 = Lookup(environment, dictionary, dictionaryData, image.label2, 256);
}

// Turns 298 bytes into a 46-byte pair; the fragment's size is not carried into the store.
void LibKRVO10Catalog_ExtentLarge2DB(DB_ENV* environment, DB* dictionary, DB* dictionaryData,
                                     const KRVO10CatalogExtent& extent,
                                     KRVO10CatalogStoredExtent* slot) {
  *slot = KRVO10CatalogStoredExtent{};
  // Copies customer, media and volume in one go: 4 + 4 + 10 = 18 bytes, adjacent and in the same
  // order in both structs. A change to either layout breaks this.
  std::memcpy(slot->key.customer, extent.customer, 18);
  slot->key.backupTime = extent.backupTime;
  slot->key.fragment = extent.fragment;
  slot->key.copy = extent.copy;
  // An empty name skips the lookup and leaves 0, which lets a caller that already knows the
  // client's number fill it in afterwards.
  if (extent.client[0] != '\0')
    slot->key.client = Lookup(environment, dictionary, dictionaryData, extent.client, 256);
  slot->data.index = extent.index;
  slot->data.zero = 0;
  slot->data.index2 = extent.index;
}

// The key identifies a file by its sequence within the image; the path is stored only in the data,
// and sequence2 is not stored.
void LibKRVO10Catalog_FileLarge2DB(DB_ENV* environment, DB* dictionary, DB* dictionaryData,
                                   const KRVO10CatalogFile& file, KRVO10CatalogStoredFile* slot) {
  *slot = KRVO10CatalogStoredFile{};
  std::memcpy(slot->key.customer, file.customer, sizeof slot->key.customer);
  slot->key.backupTime = file.backupTime;
  slot->key.sequence = file.sequence;
  if (file.client[0] != '\0')
    slot->key.client = Lookup(environment, dictionary, dictionaryData, file.client, 256);
  // Directory and name get separate numbers, so a directory shared by many files takes one
  // dictionary text instead of one for each path.
  std::string directory, name;
  QelGetPathFile(std::string_view(file.path, strnlen(file.path, sizeof file.path)), &directory,
                 &name);
  slot->data.directory =
      Lookup(environment, dictionary, dictionaryData, directory.data(), directory.size());
  slot->data.name = Lookup(environment, dictionary, dictionaryData, name.data(), name.size());
  slot->data.size = file.size;
  slot->data.number2 = file.number2;
  slot->data.number3 = file.number3;
  slot->data.number4 = file.number4;
}
