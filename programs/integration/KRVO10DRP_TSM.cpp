// Lists the volumes of a TSM disaster-recovery plan's required-volumes section, read on
// standard input, with the plan context each is listed under.
#include "KRVO10DRPlanDump.h"

int main(int argc, char** argv) {
  KRVO10DRPlanDump_Run(argc, argv, "KRVO10DRP_TSM",
                       "this program extracts critical Volume information from a TSM Disaster "
                       "Recovery Plan File",
                       KRVO10DRP_TSMDump);
}
