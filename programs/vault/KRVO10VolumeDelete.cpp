// Deletes the volumes of the volume filter whose target repository matches a pattern; without
// the live-mode switch it only reports what it would delete.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10MoveCommon.h"
#include "KRVO10Program.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseBind.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10VolumeFilter.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelServerArgs.h"

namespace {

struct Options : QelServerOptions {
  const char* targetFilter = "";  // empty: only volumes without a target
  const char* volumeFilter = "*.*.*";
  int liveMode = 0;

  std::vector<QelBatchArg> Table() {
    return {
        QelTextEntry('r', "Target Repository Filter", targetFilter),
        QelSwitchEntry('l', "Live Mode (delete)", liveMode),
        KRVO10VolumeFilterEntry(volumeFilter),
        QelServerEntry(&serverText, &server),
        QelConfigEntry(&configFile),
    };
  }
};

int VolumeProc(KRVO10TraverseControl& trav, const Options& options) {
  QelBatchControl* ctl = trav.batch;
  if (!KRVO10Move_Match(options.targetFilter, trav.currentVolume->body.targetRepository()))
    return 1;
  ctl->Print(QEL_NOTICE, 0, "Processing Volume(%s)", trav.FormatVolume(trav).c_str());
  if (!options.liveMode) {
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
  Options options;
  // This program ends without the closing lines of the run frame, also at start-up failures.
  QelBatchFrame frame(argc, argv, options, "KRVO10VolumeDelete", "this deletes Vellamorn Volumes",
                      QelBatchFrame::kQuitOnStartFailure);
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramVolumeDelete);

  KRVO10TraverseControl& trav =
      KRVO10Move_StartTraversal(frame, api, options.volumeFilter, 0);  // ends the run
  trav.VolumeProc = KRVO10TraverseBind(std::as_const(options), VolumeProc);
  (void)trav.Run();  // a failed walk is recorded: the run ends with 1
  return frame.End(0);
}
