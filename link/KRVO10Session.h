// The common opening of a program's server session: password, connection and logon.
#pragma once

#include <cstdint>

struct KRVO10API;
struct QelBatchControl;
struct QelServerArgs;
class QelBatchFrame;

// Gets the logon user's password, initialises the session, connects (through the proxy of
// KRVOSERVERPROXY when set) and logs on with programId. Returns 0 when logged on; otherwise the
// session is terminated and the failure code returned (1 when no password could be had).
[[nodiscard]] int KRVO10Session_Open(KRVO10API* api, QelBatchControl* ctl,
                                     const QelServerArgs& server, uint16_t programId);

// The logon user's password, had before the session opens by a run that works between the two.
// Term (safe twice) cleanses it.
struct KRVO10SessionPassword {
  char text[1024] = {};
  ~KRVO10SessionPassword() { Term(); }
  int Term();
};

// The run's logon password (GetPassword), owned by the frame and cleansed when the run ends; the
// run ends with 1 (StartFailed) when no password could be had.
KRVO10SessionPassword& KRVO10Session_Password(QelBatchFrame& frame, const QelServerArgs& server);

// The run's session, owned by the frame and closed when the run ends: KRVO10Session_Open, and
// the run ends with 1 when it does not log on (StartFailed).
KRVO10API& KRVO10Session_Start(QelBatchFrame& frame, const QelServerArgs& server,
                               uint16_t programId);
// KRVO10Session_Start with the password had before, which is cleansed once the logon was tried.
KRVO10API& KRVO10Session_Start(QelBatchFrame& frame, const QelServerArgs& server,
                               uint16_t programId, KRVO10SessionPassword& password);
