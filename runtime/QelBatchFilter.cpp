#include "QelBatch.h"
#include "QelFilter.h"

bool QelBatch_Filtered(const QelBatchControl* ctl, const char* text, size_t length) {
  // Both texts are NUL-terminated at their lengths; passing the terminator in the length lets
  // the matcher see that and skip its safe copy of printable texts.
  for (const std::string& pattern : ctl->messageFilters) {
    if (QelFilter(pattern.c_str(), text, pattern.size() + 1, length + 1)) return true;
  }
  return false;
}
