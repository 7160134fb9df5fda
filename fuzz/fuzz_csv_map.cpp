// CSV splitting of a line (the first byte is the separator) and map files.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "QelArray.h"
#include "QelCsv.h"
#include "QelMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  std::vector<char> line(data + 1, data + size);
  line.push_back('\0');
  QelArray fields;
  QELCSV_Parse(line.data(), line.size() - 1, static_cast<char>(data[0]), fields);

  const std::string path =
      fuzz::WriteScratch("map.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  QelMapString2String table[64] = {};
  if (QelMap_String2String_Load(path.c_str(), "Map", &fuzz::QuietBatch(), table, 64)) {
    const char* value = nullptr;
    (void)QelMap_String2String_Get(table, "C1", &value, 0);  // only a crash counts here
    QelMap_String2String_UnLoad(table);
  }
  return 0;
}
