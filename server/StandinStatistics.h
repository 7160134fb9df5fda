// Statistics the server keeps and the listing programs read: volume usage scores, daily
// repository usage and move counts, client registrations with their counts, heartbeat
// intervals. Each fixture section is a list of records in one byte layout: the selection key
// the request names (the key prefix) followed by the record the reply carries.
#pragma once

#include <libconfig.h>

#include <map>
#include <string>
#include <vector>

#include "StandinBytes.h"
#include "StandinLayouts.h"

namespace standin {

struct StatisticsSection {
  const char* name;      // fixture section
  size_t keySize;        // selection key before the record
  const Layout& layout;  // key and record together
};

// The sections: volumeUsage, repositoryUsage, repositoryMoves, clients, outages, tracking,
// drStrategies, drStrategyItems.
const std::vector<StatisticsSection>& StatisticsSections();

struct Statistics {
  std::map<std::string, std::vector<Bytes>> sections;  // by section name, in fixture order
  bool operator==(const Statistics&) const = default;
};

// Loads every statistics section the fixture holds; false with error on a bad entry.
bool LoadStatistics(const config_t* c, Statistics& statistics, std::string& error);
// Adds the sections to a fixture being written.
void DumpStatistics(const Statistics& statistics, config_setting_t* root);

}  // namespace standin
