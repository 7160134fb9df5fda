#include "QelBatch.h"

bool QelBatch_Filtered(const QelBatchControl* ctl, const char* text, size_t length) {
  (void)text;
  (void)length;
  return !ctl->messageFilters.empty() && false;
}
