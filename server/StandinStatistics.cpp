/*
 * Describes each kind of statistics entry as a byte layout and uses these layouts to read the
 * fixture and to write it back. One table ties a section name to its key size and layout, and both
 * loading and dumping loop over it. Loading turns each group of the fixture into one flat entry,
 * key first, and appends it to the section's vector. The list requests later compare the key bytes
 * and send the rest, so the key size and the offsets in a layout have to agree.
 */
#include "StandinStatistics.h"

#include "StandinRecordConfig.h"

namespace standin {
namespace {

using K = FieldKind;

// Volume usage: usage key, then the 316-byte record of List-VolumeUsage.
const Layout& VolumeUsageLayout() {
  // The layout is static because the section table keeps a reference to it. Offsets count from the
  // key: time, at 4 + 32, is byte 36 of the entry but byte 32 of the record sent.
  static const Layout layout{"volumeUsage",
                             4 + 316,
                             {{"usageKey", K::kU32, 0, 4},
                              {"time", K::kU32, 4 + 32, 4},
                              {"score", K::kU8, 4 + 48, 1}}};  // 128-255: negative scores
  return layout;
}

// Daily repository usage: customer, media, repository, then the 24-byte day record.
const Layout& RepositoryUsageLayout() {
  // The three text fields fill the 12 key bytes in the order the request gives them, so a request
  // can be compared with the entry as it stands. The day begins the record part at 12.
  static const Layout layout{"repositoryUsage",
                             12 + 24,
                             {{"customer", K::kText, 0, 4},
                              {"media", K::kText, 4, 4},
                              {"repository", K::kText, 8, 4},
                              {"day", K::kU32, 12, 4},
                              {"samples", K::kU32, 16, 4},
                              {"low", K::kU32, 20, 4},
                              {"high", K::kU32, 24, 4},
                              {"sum", K::kU32, 28, 4}}};  // low word of the 64-bit sum
  return layout;
}

// Daily moves: customer, media, day (packed date), then the 132-byte record.
const Layout& RepositoryMovesLayout() {
  // A function builds this layout, since the 24 hour fields are added in a loop. It runs once, at
  // the first call.
  static const Layout layout = [] {
    Layout l{"repositoryMoves",
             12 + 132,
             {{"customer", K::kText, 0, 4},
              {"media", K::kText, 4, 4},
              {"date", K::kDate, 8, 4},
              {"to", K::kText, 12 + 12, 4},
              {"from", K::kText, 12 + 16, 4},
              {"duration", K::kU32, 12 + 20, 4},  // low word of the 64-bit total
              {"shortest", K::kU32, 12 + 28, 4},
              {"longest", K::kU32, 12 + 32, 4}}};
    // The names are string literals, which last as long as the program, so they stay valid even if
    // a field keeps just the pointer.
    static const char* const kHours[24] = {
        "hour0",  "hour1",  "hour2",  "hour3",  "hour4",  "hour5",  "hour6",  "hour7",
        "hour8",  "hour9",  "hour10", "hour11", "hour12", "hour13", "hour14", "hour15",
        "hour16", "hour17", "hour18", "hour19", "hour20", "hour21", "hour22", "hour23"};
    // The hour counts close the record: hour0 lies at 48 and hour23 at 140, which ends at 144, the
    // full 12 + 132 bytes.
    for (uint16_t h = 0; h < 24; ++h)
      l.fields.push_back({kHours[h], K::kU32, static_cast<uint16_t>(12 + 36 + 4 * h), 4});
    return l;
  }();
  return layout;
}

// Client registrations: the 184-byte record of List-Client (machine id as reserved bytes at 4).
const Layout& ClientLayout() {
  // No selection key comes first here: offset 0 is already the record's own first field.
  static const Layout layout{"clients",
                             184,
                             {{"program", K::kU32, 0, 4},
                              {"user", K::kText, 20, 16},
                              {"time", K::kU32, 36, 4},
                              {"address", K::kU32, 44, 4},  // network byte order in the record
                              {"connections", K::kU32, 84, 4}}};
  return layout;
}

// Heartbeat intervals: start and end time.
const Layout& OutageLayout() {
  static const Layout layout{"outages", 8, {{"start", K::kU32, 0, 4}, {"end", K::kU32, 4, 4}}};
  return layout;
}

// Volume history events: the volume key, then the 84-byte tracking record of List Tracking.
const Layout& TrackingLayout() {
  // The key takes 4 + 4 + 10 = 18 bytes, so the record's time at 24 is found at 42 of the entry.
  static const Layout layout{"tracking",
                             18 + 84,
                             {{"customer", K::kText, 0, 4},
                              {"media", K::kText, 4, 4},
                              {"volume", K::kText, 8, 10},
                              {"program", K::kU16, 18 + 4, 2},
                              {"user", K::kText, 18 + 8, 16},
                              {"time", K::kU32, 18 + 24, 4},
                              {"order", K::kU32, 18 + 28, 4},
                              {"type", K::kU16, 18 + 36, 2},
                              {"oldRepository", K::kText, 18 + 40, 4},
                              {"oldSlot", K::kI32, 18 + 44, 4},
                              {"newRepository", K::kText, 18 + 48, 4},
                              {"newSlot", K::kI32, 18 + 52, 4},
                              {"moveDate", K::kDate, 18 + 60, 4},
                              {"container", K::kU32, 18 + 64, 4},
                              {"flags", K::kFlags, 18 + 68, 4}}};
  return layout;
}

// Disaster-recovery strategies: the 5732-byte record of List-DRStrategy (customer first).
const Layout& StrategyLayout() {
  // The customer at 0 belongs to the record itself, so the section has key size 0 although it
  // begins like a keyed one.
  static const Layout layout{"drStrategies",
                             5732,
                             {{"customer", K::kText, 0, 4},
                              {"id", K::kU32, 4, 4},
                              {"created", K::kU32, 32, 4},
                              {"description", K::kText, 44, 40},
                              {"expiry", K::kDate, 92, 4},
                              {"items", K::kU32, 96, 4},
                              {"errors", K::kU32, 100, 4}}};
  return layout;
}

// The volumes a strategy names: the 28-byte record of List-ListDRStrategyItem.
const Layout& StrategyItemLayout() {
  // The volume ends at byte 22 and the status starts at 24; the two bytes between have no field.
  static const Layout layout{"drStrategyItems",
                             28,
                             {{"customer", K::kText, 0, 4},
                              {"strategy", K::kU32, 4, 4},
                              {"media", K::kText, 8, 4},
                              {"volume", K::kText, 12, 10},
                              {"status", K::kU32, 24, 4}}};
  return layout;
}

}  // namespace

const std::vector<StatisticsSection>& StatisticsSections() {
  // A key size of 0 means the whole entry is the record. Elsewhere the record is what remains
  // after the key: 320 - 4 = 316 bytes for volumeUsage. A section has to stand in this table to be
  // loaded, dumped or listed.
  static const std::vector<StatisticsSection> sections = {
      {"volumeUsage", 4, VolumeUsageLayout()},
      {"repositoryUsage", 12, RepositoryUsageLayout()},
      {"repositoryMoves", 12, RepositoryMovesLayout()},
      {"clients", 0, ClientLayout()},
      {"outages", 0, OutageLayout()},
      {"tracking", 18, TrackingLayout()},
      {"drStrategies", 0, StrategyLayout()},
      {"drStrategyItems", 0, StrategyItemLayout()},
  };
  return sections;
}

// Loading stops at the first bad entry. What was read before it stays in the statistics, so after
// false they hold part of the fixture.
bool LoadStatistics(const config_t* c, Statistics& statistics, std::string& error) {
  for (const StatisticsSection& section : StatisticsSections()) {
    const config_setting_t* list = config_lookup(c, section.name);
    // A section the fixture lacks is no error and gets no map entry, which also keeps it out of
    // the dump.
    if (!list) continue;
    if (!config_setting_is_list(list)) {
      error = std::string(section.name) + " must be a list ( {...}, ... )";
      return false;
    }
    // The entry is made even for an empty list, so such a section is written back as an empty
    // list.
    std::vector<Bytes>& records = statistics.sections[section.name];
    for (int i = 0; i < config_setting_length(list); ++i) {
      const config_setting_t* s = config_setting_get_elem(list, i);
      const std::string where =
          std::string(section.name) + " entry " + std::to_string(i + 1) + ": ";
      if (!config_setting_is_group(s)) {
        error = where + "must be a group { ... }";
        return false;
      }
      // Every entry has the full layout size whatever the group names, so a list request can
      // compare its key without testing the length.
      Bytes rec(section.layout.size, 0);
      std::string why;
      if (!LoadRecord(s, section.layout, rec.data(), {}, why)) {
        error = where + why;
        return false;
      }
      records.push_back(std::move(rec));
    }
  }
  return true;
}

// Sections are written in the order of the table, not in the map's order by name; the records keep
// their fixture order.
void DumpStatistics(const Statistics& statistics, config_setting_t* root) {
  for (const StatisticsSection& section : StatisticsSections()) {
    auto it = statistics.sections.find(section.name);
    if (it == statistics.sections.end()) continue;
    config_setting_t* list = config_setting_add(root, section.name, CONFIG_TYPE_LIST);
    for (const Bytes& rec : it->second)
      DumpRecord(config_setting_add(list, nullptr, CONFIG_TYPE_GROUP), section.layout, rec.data());
  }
}

}  // namespace standin
