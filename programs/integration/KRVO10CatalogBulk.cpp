// Bulk loads of pending stored pairs: one transaction and one multiple-key put per list.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "KRVO10CatalogDB.h"

namespace {

// Packs the pending slots into one buffer on the first pass and puts that same buffer again on
// each retry. The list counts as empty only after a commit, so a failed load leaves count and
// slots as they were.
template <typename Slot>
int BulkLoad(DB_ENV* environment, uint32_t index, KRVO10CatalogPending<Slot>& pending,
             uint32_t bufferSize) {
  auto* table = QelDB_Table(environment);
  DB* db = table[index].db;
  std::unique_ptr<void, decltype(&std::free)> buffer(nullptr, &std::free);
  DBT pairs{};
  // A transaction that loses a deadlock or times out is aborted as a whole: the load starts
  // again.
  QelDBBusy busy(environment);
  QelDBRetry retry(environment);
  for (;;) {
    DB_TXN* txn = nullptr;
    int rc = environment->txn_begin(environment, nullptr, &txn, 0);
    if (rc != 0) {
      environment->err(environment, rc, "Transaction Creation");
      return rc;
    }
    // Built inside the open transaction, so each failure here has to abort it before returning.
    if (!buffer) {
      buffer.reset(std::malloc(bufferSize));
      if (!buffer) {
        environment->err(environment, ENOMEM, "Malloc failed");
        txn->abort(txn);
        return ENOMEM;
      }
      pairs.data = buffer.get();
      pairs.ulen = bufferSize;
      pairs.flags = DB_DBT_USERMEM | DB_DBT_BULK;
      void* at = nullptr;
      DB_MULTIPLE_WRITE_INIT(at, &pairs);
      // The write macro sets at to null once a pair no longer fits. A full image list holds 1024 *
      // 40 = 40960 bytes of pairs, so 98304 leaves room for their offsets and lengths.
      for (uint32_t n = 0; n < pending.count && at != nullptr; ++n) {
        Slot& slot = pending.slots[n];
        DB_MULTIPLE_KEY_WRITE_NEXT(at, &pairs, &slot.key, sizeof slot.key, &slot.data,
                                   sizeof slot.data);
      }
      // Puts the pairs in the database's key order; the data argument is null because with
      // DB_MULTIPLE_KEY one DBT holds keys and data together.
      rc = at == nullptr ? ENOMEM : db->sort_multiple(db, &pairs, nullptr, DB_MULTIPLE_KEY);
      if (rc != 0) {
        environment->err(environment, rc, "Bulk Put");
        txn->abort(txn);
        return rc;
      }
    }
    rc = db->put(db, txn, &pairs, nullptr, DB_MULTIPLE_KEY);
    if (rc == 0) {
      // A commit that fails has ended the transaction too.
      rc = txn->commit(txn, 0);
    } else {
      txn->abort(txn);
    }
    if (rc == 0) break;
    // Only the put and the commit are repeated; a code that Again refuses ends the load.
    if (!retry.Again(rc)) {
      environment->err(environment, rc, "Bulk Put");
      return rc;
    }
  }
  pending.count = 0;
  return 0;
}

}  // namespace

int BulkLoadImage(DB_ENV* environment, KRVO10CatalogPending<KRVO10CatalogStoredImage>& pending) {
  return BulkLoad(environment, kKRVO10Catalog, pending, 98304);
}

int BulkLoadExtent(DB_ENV* environment, KRVO10CatalogPending<KRVO10CatalogStoredExtent>& pending) {
  return BulkLoad(environment, kKRVO10CatalogExtentDB, pending, 104448);
}

int BulkLoadFiles(DB_ENV* environment, KRVO10CatalogPending<KRVO10CatalogStoredFile>& pending) {
  return BulkLoad(environment, kKRVO10CatalogFileDB, pending, 118784);
}
