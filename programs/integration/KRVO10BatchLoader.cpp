// Loads the customers, media types and repositories of a configuration file's "setup"
// group into the server, adding what it lacks and updating what it has.
#include <libconfig.h>

#include <vector>

#include "KRVO10API.h"
#include "KRVO10Program.h"
#include "KRVO10Session.h"
#include "KRVO10SetupLoad.h"
#include "QelBatchFrame.h"
#include "QelServerArgs.h"

namespace {

struct Options : QelServerOptions {
  std::vector<QelBatchArg> Table() {
    return {
        QelServerEntry(&serverText, &server),
        QelConfigEntry(&configFile, QELBATCHARG_REQUIRED | QELBATCHARG_FILE),
    };
  }
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // A configuration file that cannot be read is an argument error: the run ends here.
  QelBatchFrame frame(argc, argv, options, "KRVO10BatchLoader",
                      "this program loads a configuration file into the Vellamorn Database");
  QelBatchControl* ctl = frame.ctl;
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramBatchLoader);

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
  frame.Exit(result);
}
