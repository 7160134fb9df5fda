/*
 * Opens a session in a fixed order, password, Init, batch, Connect, Logon, and undoes a partial
 * start with Term.
 */
#include "KRVO10APIOpen.h"

#include <openssl/crypto.h>

#include "KRVO10API.h"
#include "QelBatch.h"
#include "QelServerArgs.h"

bool KRVO10API_Open(KRVO10API* api, QelBatchControl* batch, const QelServerArgs& server,
                    uint16_t programId) {
  char buffer[1024];
  const char* password = batch->GetPassword(server.user, server.password, "krvo", buffer);
  // Tested before KRVO10API_Init, so a missing password changes nothing in the session.
  if (password == nullptr) return false;
  KRVO10API_Init(api);
  // Must follow KRVO10API_Init, which sets batch to null; assigned earlier, it would be lost
  // together with the proxy lookup and the messages.
  api->batch = batch;
  // The && keeps Logon from running on a connection that failed. Both calls return 0 for success.
  const bool open = api->Connect(server.host, server.port) == 0 &&
                    api->Logon(server.user, password, programId, nullptr) == 0;
  // Wiped after Logon, since password may point into this buffer, and before the result is looked
  // at, so success and failure are treated alike.
  OPENSSL_cleanse(buffer, sizeof buffer);
  if (!open) api->Term();
  return open;
}
