// The dictionary: texts stored under record numbers, found again through their index by text.
#include <cstdlib>
#include <cstring>

#include "KRVO10CatalogDB.h"

namespace {

// Only points at the caller's bytes, so they must stay valid for the duration of the call. The
// cast is needed because the DBT field is not const.
DBT Bytes(const void* data, size_t size) {
  DBT dbt{};
  dbt.data = const_cast<void*>(data);
  dbt.size = static_cast<uint32_t>(size);
  return dbt;
}

// With DB_DBT_USERMEM the library writes a returned record number straight into the caller's
// variable. The size stays 0 here, so a caller that passes the number in must set it.
DBT Identifier(uint32_t* identifier) {
  DBT dbt{};
  dbt.data = identifier;
  dbt.ulen = sizeof *identifier;
  dbt.flags = DB_DBT_USERMEM;
  return dbt;
}

// Finds the text through the index: 0 (identifier set), DB_NOTFOUND or the library's result.
int Find(DB* dictionaryData, DB_TXN* txn, const char* text, size_t length, uint32_t* identifier) {
  DBT key = Bytes(text, length);
  DBT primary = Identifier(identifier);
  DBT data{};
  // The library allocates the returned text, which must be freed although only the identifier is
  // wanted; after a failure the pointer is null and free does nothing.
  data.flags = DB_DBT_MALLOC;
  const int rc = dictionaryData->pget(dictionaryData, txn, &key, &primary, &data, 0);
  std::free(data.data);
  return rc;
}

}  // namespace

int LibKRVO10Dictionary_Callback(DB*, const DBT*, const DBT* data, DBT* result) {
  // The index key is the whole text. The result points into the record itself, so nothing is
  // allocated for it.
  result->data = data->data;
  result->size = data->size;
  return 0;
}

uint32_t LibKRVO10Dictionary_Lookup(DB_ENV* environment, DB* dictionary, DB* dictionaryData,
                                    const char* text, size_t length, int insert) {
  // 0 stands for "no identifier", which cannot clash with a stored text because Berkeley DB
  // numbers records from 1.
  if (length == 0) return 0;
  uint32_t identifier = 0;
  if (!insert)
    return Find(dictionaryData, nullptr, text, length, &identifier) == 0 ? identifier : 0;
  if (QelDB_Ended(environment)) return 0;
  // A deadlock or time-out spoils the whole transaction: it is aborted and the lookup starts
  // again.
  QelDBBusy busy(environment);
  QelDBRetry retry(environment);
  int rc = 0;
  do {
    DB_TXN* txn = nullptr;
    if (environment->txn_begin(environment, nullptr, &txn, 0) != 0) return 0;
    // Search and insertion share one transaction, and the text is appended only when the search
    // finds nothing.
    rc = Find(dictionaryData, txn, text, length, &identifier);
    if (rc == 0) {
      // Nothing was written, so aborting loses nothing.
      txn->abort(txn);
      return identifier;
    }
    if (rc == DB_NOTFOUND) {
      DBT key = Identifier(&identifier);
      DBT data = Bytes(text, length);
      // DB_APPEND picks the next record number and returns it through key into identifier.
      rc = dictionary->put(dictionary, txn, &key, &data, DB_APPEND);
      // The handle is finished after commit, whatever its result, so this path must not reach the
      // abort below.
      if (rc == 0) return txn->commit(txn, 0) == 0 ? identifier : 0;
    }
    txn->abort(txn);
  } while (retry.Again(rc));
  return 0;
}

int LibKRVO10Dictionary_ReverseLookup(DB_ENV* environment, DB* dictionary, uint32_t identifier,
                                      char* buffer, size_t size) {
  if (size == 0) return 0;
  DBT key = Identifier(&identifier);
  // Here the number is input, so its size has to be given.
  key.size = sizeof identifier;
  DBT data{};
  data.flags = DB_DBT_MALLOC;
  // Cleared first, so the buffer holds zeros when the lookup fails and behind a text shorter than
  // the buffer.
  std::memset(buffer, 0, size);
  if (QelDB_Ended(environment)) return 0;
  QelDBBusy busy(environment);
  QelDBRetry retry(environment);
  int rc = 0;
  do {
    rc = dictionary->get(dictionary, nullptr, &key, &data, 0);
  } while (rc != 0 && retry.Again(rc));
  if (rc != 0) return 0;
  // Copies the smaller of the two sizes: a text of 12 bytes fills a buffer of 8 with its first 8.
  std::memcpy(buffer, data.data, data.size < size ? data.size : size);
  std::free(data.data);
  return 1;
}
