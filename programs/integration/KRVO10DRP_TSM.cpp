// Lists the volumes of a TSM disaster-recovery plan's required-volumes section, read on
// standard input, with the plan context each is listed under.
#include "KRVO10DRPlanDump.h"
#include "QelBatch.h"

namespace {

QelBatchControl oQelBatchControl;

}  // namespace

int main(int argc, char** argv) {
  QelBatchControl* ctl = &oQelBatchControl;
  KRVO10DRPlanDump_Begin(ctl, argc, argv, "KRVO10DRP_TSM",
                         "this program extracts critical Volume information from a TSM Disaster "
                         "Recovery Plan File");

  KRVO10DRPlanDump dump(ctl);
  ctl->Exit(KRVO10DRP_TSMDump(dump));
}
