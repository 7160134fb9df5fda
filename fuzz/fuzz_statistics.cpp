// The statistics file reader: fixed-column records of storage, movement, inventory and journal
// statistics (one per line, at most 1,023 characters), summed into the tables and dumped.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "KRVO10StatTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  KRVO10StatTable tables;
  if (!KRVO10StatTable_Init(tables)) return 0;
  char customer[5] = {};
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    const size_t end = input.find('\n');
    std::string line(input.substr(0, std::min<size_t>(end, 1023)));
    line.resize(strnlen(line.c_str(), line.size()));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (!line.empty()) tables.ReadRecord(line.c_str(), customer, &fuzz::QuietBatch());
  }
  tables.DumpStorage(&fuzz::QuietBatch());
  tables.DumpMove(&fuzz::QuietBatch());
  tables.DumpJournal(&fuzz::QuietBatch());
  tables.DumpInventory(&fuzz::QuietBatch());
  return 0;
}
