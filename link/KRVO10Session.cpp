/*
 * Opens a server session in a fixed order: get the password, initialise the session, connect, log
 * on, cleanse the password. KRVO10Session_Open reports failure by its return value, while the
 * functions taking a frame keep their objects in it and report failure through StartFailed. A run
 * that needs the password earlier calls KRVO10Session_Password first and passes the result to the
 * second KRVO10Session_Start.
 */
#include "KRVO10Session.h"

#include <openssl/crypto.h>

#include "KRVO10API.h"
#include "QelBatch.h"
#include "QelBatchFrame.h"
#include "QelServerArgs.h"

namespace {

// Connects (through the proxy of KRVOSERVERPROXY when set) and logs on; the password is
// cleansed once the logon was tried and the session terminated when it failed.
int Logon(KRVO10API* api, QelBatchControl* ctl, const QelServerArgs& server,
          KRVO10SessionPassword& password, uint16_t programId) {
  KRVO10API_Init(api);
  api->batch = ctl;
  int rc = api->Connect(server.host, server.port);
  // Logon is tried only after a successful connection, so rc keeps the code of the first step that
  // failed.
  if (rc == 0) rc = api->Logon(server.user, password.text, programId, nullptr);
  // This empties the caller's object whether or not the logon worked, so a further attempt needs
  // the password fetched again.
  password.Term();
  if (rc != 0) api->Term();
  return rc;
}

bool GetPassword(QelBatchControl* ctl, const QelServerArgs& server,
                 KRVO10SessionPassword& password) {
  return ctl->GetPassword(server.user, server.password, "krvo", password.text) != nullptr;
}

// StartFailed comes before frame.Close: Logon has already terminated a session that failed, and
// without a password none was initialised.
KRVO10API& Started(QelBatchFrame& frame, KRVO10API& api, int rc) {
  if (rc != 0) frame.StartFailed();
  return frame.Close(api);
}

}  // namespace

int KRVO10SessionPassword::Term() {
  // A plain memset on a buffer about to be destroyed may be optimised away; OPENSSL_cleanse is
  // not. Nothing is released here, so repeated calls do no harm.
  OPENSSL_cleanse(text, sizeof text);
  return 1;
}

int KRVO10Session_Open(KRVO10API* api, QelBatchControl* ctl, const QelServerArgs& server,
                       uint16_t programId) {
  // The destructor cleanses this local copy on the early return as well.
  KRVO10SessionPassword password;
  if (!GetPassword(ctl, server, password)) return 1;
  return Logon(api, ctl, server, password, programId);
}

KRVO10SessionPassword& KRVO10Session_Password(QelBatchFrame& frame, const QelServerArgs& server) {
  // The object is registered for closing before it is filled, so the frame already knows it if
  // StartFailed ends the run.
  KRVO10SessionPassword& password = frame.Close(frame.Own<KRVO10SessionPassword>());
  if (!GetPassword(frame.ctl, server, password)) frame.StartFailed();
  return password;
}

KRVO10API& KRVO10Session_Start(QelBatchFrame& frame, const QelServerArgs& server,
                               uint16_t programId) {
  KRVO10API& api = frame.Own<KRVO10API>();
  return Started(frame, api, KRVO10Session_Open(&api, frame.ctl, server, programId));
}

KRVO10API& KRVO10Session_Start(QelBatchFrame& frame, const QelServerArgs& server,
                               uint16_t programId, KRVO10SessionPassword& password) {
  KRVO10API& api = frame.Own<KRVO10API>();
  return Started(frame, api, Logon(&api, frame.ctl, server, password, programId));
}
