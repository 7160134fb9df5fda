#include "QelDB.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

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

namespace {

// A handle with the settings every join of the environment uses; nullptr after a logged failure.
DB_ENV* CreateEnvironment(QelBatchControl* batch) {
  DB_ENV* environment = nullptr;
  const int rc = db_env_create(&environment, 0);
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
  return environment;
}

// True when home holds an environment to join: its primary region file, or the registry of the
// runs that use it (while one of them recovers it, the regions are gone for a moment). The
// registered open below would make an empty directory an environment.
bool EnvironmentExists(const char* home) {
  struct stat info;
  return stat((std::string(home) + "/__db.001").c_str(), &info) == 0 ||
         stat((std::string(home) + "/__db.register").c_str(), &info) == 0;
}

// Collects the library's recovery messages while the environment opens.
void CollectMessage(const DB_ENV* environment, const char* message) {
  static_cast<std::vector<std::string>*>(environment->app_private)->emplace_back(message);
}

}  // namespace

DB_ENV* DBOpen(QelBatchControl* batch, const char* home, QelDBEntry* table, uint32_t count,
               int /*mode*/) {
  batch->Print(QEL_NOTICE, 0, "Opening Database Environment");
  DB_ENV* environment = CreateEnvironment(batch);
  if (environment == nullptr) return nullptr;
  // Every run registers itself in the environment. One that joins after a run died in it
  // (killed, or ended inside the library) finds the dead run's registration and recovers the
  // environment first, instead of waiting for good on what the dead run held. Recovery builds
  // the regions anew, with the subsystems the catalog's transactions need; a join that needs
  // no recovery keeps the environment as it is.
  int rc = ENOENT;
  std::vector<std::string> recovery;
  if (EnvironmentExists(home)) {
    environment->app_private = &recovery;
    environment->set_msgcall(environment, CollectMessage);
    environment->set_verbose(environment, DB_VERB_RECOVERY, 1);
    const uint32_t flags = DB_THREAD | DB_REGISTER | DB_RECOVER | DB_CREATE | DB_INIT_TXN |
                           DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL;
    rc = environment->open(environment, home, flags, 0);
    environment->set_verbose(environment, DB_VERB_RECOVERY, 0);
    environment->set_msgcall(environment, nullptr);
    environment->app_private = nullptr;
  }
  for (const std::string& line : recovery) {
    batch->Print(QEL_NOTICE, 0, "Database Environment Recovery: %s", line.c_str());
  }
  batch->Print(QEL_NOTICE, 0, "Database Environment Open Status: %s", db_strerror(rc));
  if (rc != 0) {
    environment->close(environment, 0);
    return nullptr;
  }
  for (uint32_t n = 0; n < count; ++n) {
    QelDBEntry& entry = table[n];
    uint32_t attempts = 0;
    do {
      // A handle whose open failed cannot be opened again: each attempt has a new one.
      if (entry.db != nullptr) entry.db->close(entry.db, 0);
      entry.db = nullptr;
      rc = db_create(&entry.db, environment, 0);
      if (rc != 0) {
        entry.db = nullptr;
        batch->Print(QEL_ERROR, 0, "Failed to create Database Handle: %s", db_strerror(rc));
        CloseHandles(table, n);
        environment->close(environment, 0);
        return nullptr;
      }
      rc = entry.db->open(entry.db, nullptr, entry.file, nullptr, DB_UNKNOWN, DB_AUTO_COMMIT, 0664);
      ++attempts;
      // Runs that open the same databases at once wait on each other's locks; a wait that
      // outlasted the lock time-out is tried again like a deadlock.
    } while (attempts < kQelDBDeadlockAttempts &&
             DBDLCheck(environment, rc == DB_LOCK_NOTGRANTED ? DB_LOCK_DEADLOCK : rc, attempts));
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
