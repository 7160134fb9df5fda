// Lists the volumes of the object sections of a BRMS disaster-recovery report, read on
// standard input, with the recovery step each belongs to.
#include "KRVO10DRPlanDump.h"
#include "QelBatch.h"

namespace {

QelBatchControl oQelBatchControl;

}  // namespace

int main(int argc, char** argv) {
  QelBatchControl* ctl = &oQelBatchControl;
  KRVO10DRPlanDump_Begin(ctl, argc, argv, "KRVO10DRP_BRMS",
                         "this program extracts critical Volume information from a BRMS Disaster "
                         "Recovery Plan File");

  KRVO10DRPlanDump dump(ctl);
  ctl->Exit(KRVO10DRP_BRMSDump(dump));
}
