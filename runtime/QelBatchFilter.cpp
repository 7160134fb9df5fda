#include "QelBatch.h"
#include "QelFilter.h"

bool QelBatch_Filtered(const QelBatchControl* ctl, const char* text, size_t length) {
  for (const std::string& pattern : ctl->messageFilters) {
    if (QelFilter(pattern.c_str(), text, pattern.size(), length)) return true;
  }
  return false;
}
