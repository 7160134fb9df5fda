// Networker report records: a CSV line of six fields made into a catalog image and fragment.
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "KRVO10NetworkerRecord.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "America/New_York", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<char> line(data, data + size);
  line.push_back('\0');
  KRVO10VolumeKey key{};
  std::memcpy(&key, "C1\0\0M1\0\0V001", 12);
  KRVO10CatalogImage image;
  KRVO10CatalogExtent extent;
  uint32_t count = 0;
  (void)KRVO10NetworkerRecord_Parse(line.data(), size, key, 1, image, extent,
                                    count);  // only a crash counts here
  return 0;
}
