#include "QelDB.h"

#include <unistd.h>

#include <cstdio>

#include "QelBatch.h"

namespace {

void CloseHandles(QelDBEntry* table, uint32_t count) {
  for (uint32_t n = 0; n < count; ++n) {
    if (table[n].db != nullptr) table[n].db->close(table[n].db, 0);
    table[n].db = nullptr;
  }
}

}  // namespace

int DBDLCheck(DB_ENV* environment, int result, uint32_t iteration) {
  if (result != DB_LOCK_DEADLOCK) return 0;
  if (environment != nullptr && iteration != 0) {
    environment->errx(environment, "Retrying after deadlock. Iteration=%u", iteration);
    if (iteration > 3) sleep(1);
  }
  return 1;
}

DB_ENV* DBOpen(QelBatchControl* batch, const char* home, QelDBEntry* table, uint32_t count,
               int mode) {
  batch->Print(QEL_NOTICE, 0, "Opening Database Environment");
  DB_ENV* environment = nullptr;
  int rc = db_env_create(&environment, 0);
  if (rc != 0) {
    batch->Print(QEL_ERROR, 0, "Failed to create Database Environment: %s", db_strerror(rc));
    return nullptr;
  }
  environment->set_errfile(environment, stdout);
  environment->set_flags(environment, DB_CDB_ALLDB, 1);
  environment->set_timeout(environment, 5000, DB_SET_LOCK_TIMEOUT);
  environment->set_timeout(environment, 10000, DB_SET_TXN_TIMEOUT);
  // Time-outs are enforced and deadlocks broken only when the detector runs: run it whenever
  // a lock request has to wait, so that concurrent runs on the environment always progress.
  environment->set_lk_detect(environment, DB_LOCK_DEFAULT);
  const uint32_t flags = mode >= 2 ? DB_THREAD | DB_INIT_MPOOL : DB_THREAD;
  rc = environment->open(environment, home, flags, 0);
  batch->Print(QEL_NOTICE, 0, "Database Environment Open Status: %s", db_strerror(rc));
  if (rc != 0) {
    environment->close(environment, 0);
    return nullptr;
  }
  for (uint32_t n = 0; n < count; ++n) {
    QelDBEntry& entry = table[n];
    rc = db_create(&entry.db, environment, 0);
    if (rc != 0) {
      entry.db = nullptr;
      batch->Print(QEL_ERROR, 0, "Failed to create Database Handle: %s", db_strerror(rc));
      CloseHandles(table, n);
      environment->close(environment, 0);
      return nullptr;
    }
    uint32_t attempts = 0;
    do {
      rc = entry.db->open(entry.db, nullptr, entry.file, nullptr, DB_UNKNOWN, DB_AUTO_COMMIT,
                          0664);
      ++attempts;
    } while (attempts < kQelDBDeadlockAttempts && DBDLCheck(environment, rc, attempts));
    batch->Print(QEL_NOTICE, 0, "Database(%s) File(%s) Open Status: %s", entry.description,
                 entry.file, db_strerror(rc));
    if (rc != 0) {
      CloseHandles(table, n + 1);
      environment->close(environment, 0);
      return nullptr;
    }
  }
  return environment;
}

void DBClose(QelBatchControl*, DB_ENV* environment, QelDBEntry* table, uint32_t count) {
  CloseHandles(table, count);
  if (environment != nullptr) environment->close(environment, 0);
}
