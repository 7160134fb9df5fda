// A catalog store made for a test: a transactional Berkeley DB environment with the eight
// catalog databases, and their pairs read back.
#pragma once

#include <db.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct CatalogStoreFile {
  const char* file;
  DBTYPE type;
  bool duplicates;
};

inline const std::vector<CatalogStoreFile>& CatalogStoreFiles() {
  static const std::vector<CatalogStoreFile> files = {
      {"KRVO10.dictionary", DB_RECNO, false},     {"KRVO10.dictionary-data", DB_BTREE, false},
      {"KRVO10.catalog", DB_BTREE, false},        {"KRVO10.catalog-id", DB_BTREE, true},
      {"KRVO10.catalog-extent", DB_BTREE, false}, {"KRVO10.catalog-extent-time", DB_BTREE, true},
      {"KRVO10.catalog-file", DB_BTREE, false},   {"KRVO10.catalog-file-aix", DB_BTREE, true},
  };
  return files;
}

class CatalogStore {
 public:
  using Pairs = std::vector<std::pair<std::string, std::string>>;

  // Creates the environment in home and every database but the one named skip; the one named
  // refusing is made a queue of 4-byte records, which refuses every pair of a bulk load.
  explicit CatalogStore(const std::string& home, const std::string& skip = "",
                        const std::string& refusing = "")
      : home_(home) {
    DB_ENV* env = Join(DB_CREATE);
    if (env == nullptr) return;
    for (const CatalogStoreFile& f : CatalogStoreFiles()) {
      if (skip == f.file) continue;
      DB* db = nullptr;
      if (db_create(&db, env, 0) != 0) continue;
      const bool refuses = refusing == f.file;
      if (f.duplicates) db->set_flags(db, DB_DUPSORT);
      if (refuses) db->set_re_len(db, 4);
      db->open(db, nullptr, f.file, nullptr, refuses ? DB_QUEUE : f.type,
               DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0664);
      db->close(db, 0);
    }
    env->close(env, 0);
  }

  // Every pair of a database, in key order.
  Pairs Read(const std::string& file) const {
    Pairs pairs;
    DB_ENV* env = Join(0);
    if (env == nullptr) return pairs;
    DB* db = nullptr;
    if (db_create(&db, env, 0) == 0 && db->open(db, nullptr, file.c_str(), nullptr, DB_UNKNOWN,
                                                DB_AUTO_COMMIT | DB_THREAD, 0) == 0) {
      DBC* cursor = nullptr;
      db->cursor(db, nullptr, &cursor, 0);
      DBT key{}, data{};
      key.flags = data.flags = DB_DBT_REALLOC;
      while (cursor->get(cursor, &key, &data, DB_NEXT) == 0)
        pairs.emplace_back(std::string(static_cast<char*>(key.data), key.size),
                           std::string(static_cast<char*>(data.data), data.size));
      free(key.data);
      free(data.data);
      cursor->close(cursor);
    }
    if (db != nullptr) db->close(db, 0);
    env->close(env, 0);
    return pairs;
  }

  // The dictionary as number -> text.
  std::map<uint32_t, std::string> Dictionary() const {
    std::map<uint32_t, std::string> out;
    for (const auto& [key, text] : Read("KRVO10.dictionary")) {
      uint32_t number = 0;
      std::memcpy(&number, key.data(), sizeof number);
      out[number] = text;
    }
    return out;
  }

 private:
  // Creates the environment, or joins it as it is: a reader never rebuilds it under the
  // processes that use it.
  DB_ENV* Join(uint32_t create) const {
    DB_ENV* env = nullptr;
    if (db_env_create(&env, 0) != 0) return nullptr;
    env->set_flags(env, DB_CDB_ALLDB, 1);
    const uint32_t flags =
        create | DB_INIT_TXN | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_THREAD;
    if (env->open(env, home_.c_str(), flags, 0) != 0) {
      env->close(env, 0);
      return nullptr;
    }
    return env;
  }

  std::string home_;
};
