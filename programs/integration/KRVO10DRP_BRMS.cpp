// Lists the volumes of the object sections of a BRMS disaster-recovery report, read on
// standard input, with the recovery step each belongs to.
#include "KRVO10DRPlanDump.h"

int main(int argc, char** argv) {
  KRVO10DRPlanDump_Run(argc, argv, "KRVO10DRP_BRMS",
                       "this program extracts critical Volume information from a BRMS Disaster "
                       "Recovery Plan File",
                       KRVO10DRP_BRMSDump);
}
