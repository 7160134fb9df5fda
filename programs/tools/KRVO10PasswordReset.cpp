// Sets a new password for a server user: one's own (with the previous password) or, as an
// administrator, another user's.
#include <cstdlib>
#include <cstring>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10Session.h"
#include "QelBatch.h"
#include "QelSafeText.h"
#include "QelServerArgs.h"
#include "QelVersion.h"

namespace {

QelBatchControl oQelBatchControl;
QelServerArgs server;
const char* userValue = "";
const char* passwordValue = "";
const char* previousValue = "";
const char* serverValue = "";
constexpr uint16_t kProgramId = 67;
// Widths of the user identifier and the new password in the Reset-Password record.
constexpr size_t kUserIdSize = 16;
constexpr size_t kPasswordSize = 256;

QelBatchArg argumentTable[] = {
    {'u', "User-ID", &userValue, QELBATCHARG_REQUIRED, QELBATCH_LengthArg(kUserIdSize), nullptr},
    {'p', "Password", &passwordValue, QELBATCHARG_REQUIRED | QELBATCHARG_HIDDEN,
     QELBATCH_LengthArg(kPasswordSize), nullptr},
    {'o', "Previous Password", &previousValue, QELBATCHARG_HIDDEN, {}, nullptr},
    {'S', "Server", &serverValue, QELBATCHARG_SERVER, {}, &server},
    {0, nullptr, nullptr, 0, {}, nullptr},
};

}  // namespace

int main(int argc, char** argv) {
  QelBatchControl* ctl = &oQelBatchControl;
  QelServerArgs_Init(&server, "batch", "", "127.0.0.1", "5000");
  QelBatch_Begin(ctl, argc, argv, argumentTable, "KRVO10PasswordReset",
                 "this program will reset a Vellamorn User's password");
  if (ctl->argumentErrors != 0) ctl->Exit(1);

  const bool ownPassword = std::strcmp(server.user, userValue) == 0;
  if (ownPassword && *previousValue == '\0') {
    ctl->Print(QEL_ERROR, 0,
               "You must specify a Previous Password argument when you are connecting as the "
               "same user you are resetting");
    ctl->Exit(1);
  }
  KRVO10API api;
  if (KRVO10Session_Open(&api, ctl, server, kProgramId) != 0) ctl->Exit(1);

  ctl->Print(QEL_INFO, 0, "Attempting to reset the password for User-ID %s",
             QelLogSafe(userValue).c_str());
  const int rc = ownPassword ? KRVO10API_ResetPassword(&api, nullptr, previousValue, passwordValue)
                             : KRVO10API_ResetPassword(&api, userValue, nullptr, passwordValue);
  int result = 0;
  if (rc == 0) {
    ctl->Print(QEL_NOTICE, 0, "Password reset OK");
  } else {
    ctl->Print(QEL_ERROR, 0, "Password reset Failed: %s", KRVO10StrError(rc));
    result = 1;
  }
  api.Term();
  std::exit(ctl->ExitCode(result));
}
