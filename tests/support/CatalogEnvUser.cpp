// A process that uses a catalog environment the way its creator or a reader does: it joins
// without registering, then commits one put after another into a database of its own until
// SIGTERM. Every 10 commits it prints "committed N". A failed call prints the call and the
// library's text on standard error and ends with 2; at SIGTERM it checks that every record is
// there, closes, prints "records N" and ends with 0.
#include <db.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

volatile sig_atomic_t stopping = 0;

void Stop(int) { stopping = 1; }

void Check(int rc, const char* call) {
  if (rc == 0) return;
  std::fprintf(stderr, "%s: %s\n", call, db_strerror(rc));
  std::exit(2);
}

DBT Number(uint32_t* number) {
  DBT dbt{};
  dbt.data = number;
  dbt.size = sizeof *number;
  return dbt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: catalog-env-user home\n");
    return 2;
  }
  signal(SIGTERM, Stop);
  DB_ENV* environment = nullptr;
  Check(db_env_create(&environment, 0), "db_env_create");
  Check(environment->open(environment, argv[1],
                          DB_INIT_TXN | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_THREAD, 0),
        "DB_ENV->open");
  DB* db = nullptr;
  Check(db_create(&db, environment, 0), "db_create");
  Check(db->open(db, nullptr, "outside.db", nullptr, DB_BTREE, DB_CREATE | DB_AUTO_COMMIT, 0664),
        "DB->open");
  uint32_t committed = 0;
  while (!stopping) {
    DB_TXN* txn = nullptr;
    Check(environment->txn_begin(environment, nullptr, &txn, 0), "DB_ENV->txn_begin");
    uint32_t key = committed + 1;
    DBT keyDbt = Number(&key);
    DBT dataDbt = Number(&key);
    Check(db->put(db, txn, &keyDbt, &dataDbt, 0), "DB->put");
    Check(txn->commit(txn, 0), "DB_TXN->commit");
    if (++committed % 10 == 0) {
      std::printf("committed %u\n", committed);
      std::fflush(stdout);
    }
    usleep(10 * 1000);
  }
  DB_TXN* txn = nullptr;
  Check(environment->txn_begin(environment, nullptr, &txn, 0), "DB_ENV->txn_begin");
  uint32_t records = 0;
  for (uint32_t key = 1; key <= committed; ++key) {
    uint32_t value = 0;
    DBT keyDbt = Number(&key);
    DBT dataDbt{};
    dataDbt.data = &value;
    dataDbt.ulen = sizeof value;
    dataDbt.flags = DB_DBT_USERMEM;
    Check(db->get(db, txn, &keyDbt, &dataDbt, 0), "DB->get");
    records += value == key ? 1 : 0;
  }
  Check(txn->commit(txn, 0), "DB_TXN->commit");
  Check(db->close(db, 0), "DB->close");
  Check(environment->close(environment, 0), "DB_ENV->close");
  std::printf("records %u of %u\n", records, committed);
  return records == committed ? 0 : 3;
}
