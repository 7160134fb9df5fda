// Sets a new password for a server user: one's own (with the previous password) or, as an
// administrator, another user's.
#include <cstring>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10Program.h"
#include "KRVO10Session.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelSafeText.h"
#include "QelServerArgs.h"

namespace {

// Widths of the user identifier and the new password in the Reset-Password record.
constexpr size_t kUserIdSize = 16;
constexpr size_t kPasswordSize = 256;

// Two users are involved: server.user is the one who connects, user is the one whose password
// changes. They may be the same.
struct Options : QelServerOptions {
  const char* user = "";
  const char* password = "";
  // Not marked as required, because only a change of one's own password needs it; main checks that
  // case.
  const char* previous = "";

  std::vector<QelBatchArg> Table() {
    return {
        QelTextEntry('u', "User-ID", user, QELBATCHARG_REQUIRED, QELBATCH_LengthArg(kUserIdSize)),
        QelTextEntry('p', "Password", password, QELBATCHARG_REQUIRED | QELBATCHARG_HIDDEN,
                     QELBATCH_LengthArg(kPasswordSize)),
        QelTextEntry('o', "Previous Password", previous, QELBATCHARG_HIDDEN),
        QelServerEntry(&serverText, &server),
    };
  }
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10PasswordReset",
                      "this program will reset a Vellamorn User's password");
  QelBatchControl* ctl = frame.ctl;
  // The comparison is exact, so names differing only in letter case count as two users and take
  // the administrator's path.
  const bool ownPassword = std::strcmp(options.server.user, options.user) == 0;
  // Checked before the session starts, so a missing argument ends the run without a connection.
  if (ownPassword && *options.previous == '\0') {
    ctl->Print(QEL_ERROR, 0,
               "You must specify a Previous Password argument when you are connecting as the "
               "same user you are resetting");
    frame.Exit(1);
  }
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramPasswordReset);

  ctl->Print(QEL_INFO, 0, "Attempting to reset the password for User-ID %s",
             QelLogSafe(options.user).c_str());
  // The null argument tells the two forms apart: one's own reset passes no user but the previous
  // password, another user's reset passes the user and no previous password.
  const int rc = ownPassword
                     ? KRVO10API_ResetPassword(&api, nullptr, options.previous, options.password)
                     : KRVO10API_ResetPassword(&api, options.user, nullptr, options.password);
  int result = 0;
  if (rc == 0) {
    ctl->Print(QEL_NOTICE, 0, "Password reset OK");
  } else {
    // A refused reset is reported with the text for its code and turns the exit code into 1.
    ctl->Print(QEL_ERROR, 0, "Password reset Failed: %s", KRVO10StrError(rc));
    result = 1;
  }
  // The run ends without the closing lines.
  return frame.End(result);
}
