#include "KRVO10ModelCommon.h"

#include <cstdarg>

#include "QelBatch.h"

void KRVO10Log(QelBatchControl* batch, int level, const char* format, ...) {
  if (batch == nullptr) return;
  va_list args;
  va_start(args, format);
  batch->VPrint(level, 0, format, args);
  va_end(args);
}
