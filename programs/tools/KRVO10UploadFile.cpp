// Puts one local file on the server: compressed, uploaded in sections and registered under a
// customer with a description and an optional expiry date.
#include <openssl/crypto.h>

#include <cstdint>

#include "KRVO10API.h"
#include "KRVO10File_Helper.h"
#include "QelBatch.h"
#include "QelDateRange.h"
#include "QelDateRoutines.h"
#include "QelServerArgs.h"
#include "QelVersion.h"

namespace {

QelBatchControl oQelBatchControl;
QelServerArgs server;
const char* customerValue = "";
const char* fileValue = "";
const char* descriptionValue = "";
const char* expiryValue = "";
const char* serverValue = "";
constexpr uint16_t kProgramId = 28;

QelBatchArg argumentTable[] = {
    {'C', "Customer-ID", &customerValue, QELBATCHARG_REQUIRED | QELBATCHARG_ID4, {}, nullptr},
    {'f', "File Name", &fileValue, QELBATCHARG_REQUIRED | QELBATCHARG_PATH, {}, nullptr},
    {'d', "File Description", &descriptionValue, 0, {}, nullptr},
    {'E', "Expiry Date", &expiryValue, 0, {}, nullptr},
    {'S', "Server", &serverValue, QELBATCHARG_SERVER, {}, &server},
    {0, nullptr, nullptr, 0, {}, nullptr},
};

}  // namespace

int main(int argc, char** argv) {
  QelBatchControl* ctl = &oQelBatchControl;
  QelServerArgs_Init(&server, "batch", "", "127.0.0.1", "5000");
  QelBatch_Begin(ctl, argc, argv, argumentTable, "KRVO10UploadFile",
                 "this program will upload a file to the Vellamorn Server");
  if (ctl->argumentErrors != 0) ctl->Exit(1);

  QelPackedDate expiry = 0;
  if (*expiryValue) {
    if (QelParseDate(expiryValue, &expiry) == 0) {
      ctl->Print(QEL_ERROR, 0, "Invalid Expiry Date specified");
      ctl->Exit(1);
    }
    ctl->Print(QEL_NOTICE, 0, "Expiry Date set to: %s", QelDateAsString(expiry).c_str());
  }
  char password[1024];
  if (ctl->GetPassword(server.user, server.password, "krvo", password) == nullptr) ctl->Exit(1);

  KRVO10FileHelper helper;
  KRVO10FileHelper_Init(helper, ctl);
  if (!helper.Compress(fileValue)) {
    OPENSSL_cleanse(password, sizeof password);
    ctl->Exit(1);
  }

  KRVO10API api;
  KRVO10API_Init(&api);
  api.batch = ctl;
  int rc = api.Connect(server.host, server.port);
  if (rc == 0) rc = api.Logon(server.user, password, kProgramId, nullptr);
  OPENSSL_cleanse(password, sizeof password);
  if (rc == 0) {
    const uint32_t word = expiry;
    rc = helper.Upload(&api, customerValue, descriptionValue, fileValue, &word, 0);
  }
  helper.Term();
  api.Term();
  ctl->Exit(rc == 0 ? 0 : 1);
}
