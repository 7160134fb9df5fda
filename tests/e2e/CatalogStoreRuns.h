// KRVO10Catalog_NBU runs on a local catalog store: their options, NetBackup input with many
// images, and what the runs logged and stored.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "CatalogStore.h"
#include "CatalogSupport.h"
#include "Harness.h"

inline const std::vector<std::string> kCatalogDefaults = {"-C", "C001", "-M", "LTO5"};

// A run that stores into the environment in home, in UTC.
inline vtest::RunOptions CatalogStoreRun(const std::string& home, const std::string& input,
                                         const std::vector<std::string>& extra = {}) {
  vtest::RunOptions o;
  o.args = kCatalogDefaults;
  o.args.insert(o.args.end(), {"-h", home});
  o.args.insert(o.args.end(), extra.begin(), extra.end());
  o.stdinData = input;
  o.env = {{"TZ", "UTC"}};
  o.unsetEnv = {"KRVOSERVERPROXY", "KRVOSTDERRDIR", "KRVOSLACKURL"};
  return o;
}

// count images, each with one fragment, backed up one second apart from firstTime, with client
// names and volumes that repeat and a label of their own.
inline std::string CatalogImages(int count, int64_t firstTime = 1600000000) {
  std::string input;
  for (int n = 0; n < count; ++n) {
    input += "IMAGE host" + std::to_string(n % 23) + " 3 x y 0 POL 0 x x R" + std::to_string(n) +
             " 0 0 " + std::to_string(firstTime + n) + " 0 0 0 0 10 end\nFRAG 1 1 10 0 0 0 1 VOL" +
             std::to_string(n % 50) + " end\n";
  }
  return input;
}

inline size_t Occurrences(const std::string& text, const std::string& what) {
  size_t found = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
  return found;
}

// Images in the store backed up in [from, to).
inline size_t StoredImages(const CatalogStore& store, int64_t from, int64_t to) {
  size_t stored = 0;
  for (const auto& [key, data] : store.Read("KRVO10.catalog")) {
    const int64_t time = RecordInt(key, 4, 8);
    stored += time >= from && time < to ? 1 : 0;
  }
  return stored;
}
