/*
 * Sends catalog records to the server one request at a time and opens the session they need. A
 * session that cannot be opened ends the run, so callers receive only a usable one.
 */
#include "KRVO10CatalogRecords.h"

#include "KRVO10API.h"
#include "KRVO10Request.h"
#include "KRVO10Session.h"
#include "QelBatch.h"
#include "QelBatchFrame.h"

int KRVO10Catalog_Put(KRVO10API* api, uint8_t function, const void* record, size_t size) {
  QelTCPRequest request = KRVO10Request(function, record, size);
  QelTCPReply reply = api->Send(request);
  // Taken before FreeReply releases the reply.
  const int rc = reply.returnCode;
  KRVO10API::FreeReply(reply);
  return rc;
}

void KRVO10Catalog_EndBeforeEntries(QelBatchFrame& frame) {
  frame.CloseAll();
  frame.ctl->Print(QEL_ERROR, 0, "Catalog run failed before any entry was processed");
  frame.Exit(1);
}

KRVO10API& KRVO10Catalog_StartSession(QelBatchFrame& frame, const QelServerArgs& server,
                                      uint16_t programId) {
  KRVO10API& api = frame.Own<KRVO10API>();
  if (KRVO10Session_Open(&api, frame.ctl, server, programId) != 0)
    KRVO10Catalog_EndBeforeEntries(frame);
  return frame.Close(api);
}
