// Date expressions and ranges: a single date, a number range, and a date range with the run's
// own time as "now".
#include <cstdint>
#include <ctime>
#include <string>

#include "FuzzSupport.h"
#include "QelDateRange.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "Europe/London", 1);  // a zone with summer time
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  QelPackedDate date = 0;
  uint32_t kind = 0;
  (void)QelParseDateAt(text.c_str(), 1750060800, &date, &kind);  // only a crash counts here
  int low = 0, high = 0;
  QelParseRange(text.c_str(), &low, &high);
  QelDateRange range;
  if (QelDateRange_Init(&range, &fuzz::QuietBatch())) {
    if (range.Set(text.c_str())) {
      range.TestDate(date);
      range.TestTime(1750060800);
    }
  }
  return 0;
}
