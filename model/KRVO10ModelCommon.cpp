#include "KRVO10ModelCommon.h"

#include <cstdarg>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10Request.h"
#include "QelBatch.h"

void KRVO10Log(QelBatchControl* batch, int level, const char* format, ...) {
  if (batch == nullptr) return;
  va_list args;
  va_start(args, format);
  batch->VPrint(level, 0, format, args);
  va_end(args);
}

void KRVO10RecordFailure(QelBatchControl* batch, QelBatchFailure kind) {
  if (batch != nullptr) batch->RecordFailure(kind);
}

int KRVO10SendChange(KRVO10API* api, QelBatchControl* batch, uint8_t function, const char* failed,
                     const void* data, uint32_t length) {
  const QelBatchStep step(true);  // an interrupt lets the result be logged
  QelTCPRequest request = KRVO10Request(function, data, length);
  const int rc = KRVO10API::FreeReply(api->Send(request));
  if (rc != 0) {
    KRVO10Log(batch, QEL_ERROR, "%s failed: %s", failed, KRVO10StrError(rc));
    // A refused add is a refused change like a refused update: the run is incomplete.
    KRVO10RecordFailure(batch, QELBATCH_UPDATE_REFUSED);
  }
  return rc;
}
