#include "KRVO10Session.h"

#include <openssl/crypto.h>

#include "KRVO10API.h"
#include "QelBatch.h"
#include "QelBatchFrame.h"
#include "QelServerArgs.h"

int KRVO10Session_Open(KRVO10API* api, QelBatchControl* ctl, const QelServerArgs& server,
                       uint16_t programId) {
  char password[1024];
  if (ctl->GetPassword(server.user, server.password, "krvo", password) == nullptr) return 1;
  KRVO10API_Init(api);
  api->batch = ctl;
  int rc = api->Connect(server.host, server.port);
  if (rc == 0) rc = api->Logon(server.user, password, programId, nullptr);
  OPENSSL_cleanse(password, sizeof password);
  if (rc != 0) api->Term();
  return rc;
}

KRVO10API& KRVO10Session_Start(QelBatchFrame& frame, const QelServerArgs& server,
                               uint16_t programId) {
  KRVO10API& api = frame.Own<KRVO10API>();
  if (KRVO10Session_Open(&api, frame.ctl, server, programId) != 0) frame.StartFailed();
  return frame.Close(api);
}
