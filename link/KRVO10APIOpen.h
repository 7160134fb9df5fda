// Start of a server program's session: the logon user's password, Init, Connect and Logon.
#pragma once

#include <cstdint>

struct KRVO10API;
struct QelBatchControl;
struct QelServerArgs;

// Gets the password of the logon string's user through batch's GetPassword, initialises the
// session with batch as its batch control record, connects to the logon string's host and port
// and logs on with programId. True when logged on. False when there is no password (the
// session is left alone) or the connection or logon failed (the session is terminated); the
// failure is logged and the caller ends its run.
bool KRVO10API_Open(KRVO10API* api, QelBatchControl* batch, const QelServerArgs& server,
                    uint16_t programId);
