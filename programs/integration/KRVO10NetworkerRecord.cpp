#include "KRVO10NetworkerRecord.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "KRVO10Bytes.h"
#include "QelArray.h"
#include "QelCsv.h"
#include "QelDateRoutines.h"

namespace {

constexpr uint32_t kFields = 6;

// A "%m/%d/%Y" date as local midnight with the summer-time flag 0; false when it does not parse
// or names a day its month does not have.
bool ParseDate(const char* text, time_t* out) {
  struct tm tm {};
  if (strptime(text, "%m/%d/%Y", &tm) == nullptr ||
      !QelDateDayExists(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday))
    return false;
  const struct tm parsed = tm;
  *out = mktime(&tm);
  // A zone whose winter is its summer-time flag (negative saving, Europe/Dublin) would put
  // standard midnight on the day before: there the zone's own rule decides.
  if (tm.tm_mday != parsed.tm_mday) {
    tm = parsed;
    tm.tm_isdst = -1;
    *out = mktime(&tm);
  }
  return true;
}

KRVO10CatalogImage BuildImage(const KRVO10VolumeKey& key, char** fields) {
  KRVO10CatalogImage image{};
  std::memcpy(image.customer, key.customer, sizeof image.customer);
  time_t backup = 0;
  if (ParseDate(fields[1], &backup)) image.backupTime = backup;
  krvo::FixedCopy(image.client, sizeof image.client, fields[5]);
  image.size = std::strtoll(fields[4], nullptr, 10);
  time_t second = 0;
  QelPackedDate date = 0;
  if (ParseDate(fields[3], &second) && !QelTime2Date(&date, second)) date = 0;
  image.packedDate = date;
  return image;
}

KRVO10CatalogExtent BuildExtent(const KRVO10VolumeKey& key, const KRVO10CatalogImage& image,
                                uint32_t record) {
  KRVO10CatalogExtent extent{};
  std::memcpy(extent.customer, &key, sizeof key);
  extent.backupTime = image.backupTime;
  std::memcpy(extent.client, image.client, sizeof extent.client);
  extent.fragment = 1;
  extent.copy = 0;
  extent.size = image.size;
  extent.index = record;
  return extent;
}

}  // namespace

bool KRVO10NetworkerRecord_Parse(char* line, size_t length, const KRVO10VolumeKey& key,
                                 uint32_t record, KRVO10CatalogImage& image,
                                 KRVO10CatalogExtent& extent, uint32_t& count) {
  QelArray fieldList;
  count = QELCSV_Parse(line, length, ',', fieldList);
  if (count != kFields) return false;
  char** fields = fieldList.At<char*>(0);
  image = BuildImage(key, fields);
  extent = BuildExtent(key, image, record);
  return true;
}
