// Loads the customers, media types and repositories of a configuration file's "setup"
// group into the server, adding what it lacks and updating what it has.
#include <libconfig.h>

#include "KRVO10API.h"
#include "KRVO10Session.h"
#include "KRVO10SetupLoad.h"
#include "QelBatch.h"
#include "QelServerArgs.h"
#include "QelVersion.h"

namespace {

QelBatchControl oQelBatchControl;
QelServerArgs server;
const char* serverValue = "";
const char* configFileValue = "";
constexpr uint16_t kProgramId = 66;

QelBatchArg argumentTable[] = {
    {'S', "Server", &serverValue, QELBATCHARG_SERVER, {}, &server},
    {'c',
     "Configuration File",
     &configFileValue,
     QELBATCHARG_REQUIRED | QELBATCHARG_FILE,
     {},
     nullptr},
    {0, nullptr, nullptr, 0, {}, nullptr},
};

}  // namespace

int main(int argc, char** argv) {
  QelBatchControl* ctl = &oQelBatchControl;
  QelServerArgs_Init(&server, "batch", "", "127.0.0.1", "5000");
  const int configRead = QelBatch_Begin(
      ctl, argc, argv, argumentTable, "KRVO10BatchLoader",
      "this program loads a configuration file into the Vellamorn Database", &configFileValue);
  if (ctl->argumentErrors != 0 || configRead == 0) ctl->Exit(1);

  KRVO10API api;
  if (KRVO10Session_Open(&api, ctl, server, kProgramId) != 0) ctl->Exit(1);

  int result = 0;
  const config_setting_t* customers = config_lookup(ctl->configuration.get(), "setup.customers");
  if (customers == nullptr) {
    ctl->Print(QEL_INFO, 0, "No 'setup.customers' section found");
  } else if (!config_setting_is_aggregate(customers)) {
    ctl->Print(QEL_ERROR, 0, "'setup.customers' is not a list");
    result = 1;
  } else if (KRVO10Setup_LoadCustomers(&api, customers) != 0) {
    result = 1;
  }
  api.Term();
  ctl->Exit(result);
}
