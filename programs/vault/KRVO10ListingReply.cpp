/*
 * Turns a reply that the server accepted, but whose records fail the size check, into a logged and
 * recorded list failure.
 */
#include "KRVO10ListingReply.h"

#include "KRVO10CachedList.h"
#include "KRVO10Error.h"
#include "QelBatch.h"

int KRVO10ListingReply_Check(QelBatchControl* batch, const QelTCPReply& reply,
                             uint32_t minimumRecordSize, const char* what) {
  const int rc = KRVO10ListReply_Check(reply, minimumRecordSize);
  // Without a batch, only the code is returned.
  if (rc != 0 && reply.returnCode == 0 && batch != nullptr) {
    batch->Print(QEL_ERROR, 0, "%s List Failed: %s", what, KRVO10StrError(rc));
    batch->RecordFailure(QELBATCH_LIST_FAILED);
  }
  return rc;
}
