// Deletes the volumes of the volume filter whose target repository matches a pattern; without
// the live-mode switch it only reports what it would delete.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KRVO10API.h"
#include "KRVO10MoveCommon.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10VolumeFilter.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatch.h"
#include "QelServerArgs.h"
#include "QelVersion.h"

namespace {

QelBatchControl oQelBatchControl;
QelServerArgs server;
const char* targetFilterValue = "";
const char* volumeFilterValue = "*.*.*";
const char* serverValue = "";
const char* configFileValue = "";
int liveMode = 0;
constexpr uint16_t kProgramId = 46;

QelBatchArg argumentTable[] = {
    {'r', "Target Repository Filter", &targetFilterValue, 0, {}, nullptr},
    {'l', "Live Mode (delete)", nullptr, 0, {}, &liveMode},
    {'V', "Volume Filter", &volumeFilterValue, 0, KRVO10VolumeFilter_CheckArg, nullptr},
    {'S', "Server", &serverValue, QELBATCHARG_SERVER, {}, &server},
    {'c', "Configuration File", &configFileValue, QELBATCHARG_FILE, {}, nullptr},
    {0, nullptr, nullptr, 0, {}, nullptr},
};

struct DeleteRun {
  const char* targetFilter = "";  // empty: only volumes without a target
  bool live = false;
};

int VolumeProc(KRVO10TraverseControl& trav) {
  const DeleteRun& run = *static_cast<DeleteRun*>(trav.user);
  QelBatchControl* ctl = trav.batch;
  if (!KRVO10Move_Match(run.targetFilter, trav.currentVolume->body.targetRepository())) return 1;
  ctl->Print(QEL_NOTICE, 0, "Processing Volume(%s)", trav.FormatVolume(trav).c_str());
  if (!run.live) {
    ctl->Print(QEL_NOTICE, 0, "Volume not deleted as not running in live mode");
    return 1;
  }
  if (KRVO10VolumeHelper_DeleteVolume(trav.api, trav.currentCustomer->customerId(),
                                      trav.currentMedia->mediaId(),
                                      trav.currentVolume->volumeId()) == 0) {
    ctl->Print(QEL_NOTICE, 0, "Volume deleted OK");
  } else {
    ctl->RecordFailure(QELBATCH_UPDATE_REFUSED);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QelBatchControl* ctl = &oQelBatchControl;
  QelServerArgs_Init(&server, "batch", "", "127.0.0.1", "5000");
  QelBatch_Begin(ctl, argc, argv, argumentTable, "KRVO10VolumeDelete",
                 "this deletes Vellamorn Volumes", &configFileValue);
  // This program ends without the closing lines of the run frame, also at start-up failures.
  if (ctl->argumentErrors != 0) std::exit(1);
  KRVO10API api;
  if (KRVO10Session_Open(&api, ctl, server, kProgramId) != 0) std::exit(1);

  DeleteRun run;
  run.targetFilter = targetFilterValue;
  run.live = liveMode != 0;

  KRVO10TraverseControl trav;
  if (!KRVO10Move_InitTraversal(&trav, &api, volumeFilterValue, &run, 0)) {
    api.Term();
    return 1;
  }
  trav.VolumeProc = VolumeProc;
  trav.Run();
  trav.Term();
  api.Term();
  return ctl->ExitCode(0);
}
