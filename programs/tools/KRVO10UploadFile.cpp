// Puts one local file on the server: compressed, uploaded in sections and registered under a
// customer with a description and an optional expiry date.
#include <cstdint>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10File_Helper.h"
#include "KRVO10Program.h"
#include "KRVO10Session.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRange.h"
#include "QelDateRoutines.h"
#include "QelServerArgs.h"

namespace {

struct Options : QelServerOptions {
  const char* customer = "";
  const char* file = "";
  const char* description = "";
  const char* expiry = "";

  std::vector<QelBatchArg> Table() {
    return {
        QelTextEntry('C', "Customer-ID", customer, QELBATCHARG_REQUIRED | QELBATCHARG_ID4),
        QelFileEntry('f', "File Name", file, QELBATCHARG_PATH, QELBATCHARG_REQUIRED),
        QelTextEntry('d', "File Description", description),
        QelTextEntry('E', "Expiry Date", expiry),
        QelServerEntry(&serverText, &server),
    };
  }
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10UploadFile",
                      "this program will upload a file to the Vellamorn Server");
  QelBatchControl* ctl = frame.ctl;

  // Stays 0 when no expiry date is given, and that 0 is what Upload then receives.
  QelPackedDate expiry = 0;
  if (*options.expiry) {
    // QelParseDate returning 0 counts as failure. The code below relies on frame.Exit not coming
    // back, otherwise the rejected date would be printed and used.
    if (QelParseDate(options.expiry, &expiry) == 0) {
      ctl->Print(QEL_ERROR, 0, "Invalid Expiry Date specified");
      frame.Exit(1);
    }
    ctl->Print(QEL_NOTICE, 0, "Expiry Date set to: %s", QelDateAsString(expiry).c_str());
  }
  // The password is had before the file is compressed, the logon after.
  KRVO10SessionPassword& password = KRVO10Session_Password(frame, options.server);
  KRVO10FileHelper helper;
  KRVO10FileHelper_Init(helper, ctl);
  frame.Close(helper);
  // Compressing comes before the session is started, so a file that cannot be compressed ends the
  // run with 1 and no logon is made.
  if (!helper.Compress(options.file)) frame.Exit(1);

  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramUploadFile, password);
  // Upload takes the date by address as a 32-bit word, so it is copied into a variable that lives
  // through the call.
  const uint32_t word = expiry;
  const int rc = helper.Upload(&api, options.customer, options.description, options.file, &word, 0);
  // Whatever non-zero code Upload returns, the program ends with 1.
  frame.Exit(rc == 0 ? 0 : 1);
}
