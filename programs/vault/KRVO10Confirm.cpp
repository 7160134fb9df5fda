// Confirms moving volumes into their target repository: the target location becomes the
// confirmed location.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Error.h"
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

enum : uint32_t { kOptionContainer = 0x01 };

struct Options : QelServerOptions {
  const char* volumeFilter = "*.*.*";
  const char* targetFilter = "";
  const char* currentFilter = "";
  uint32_t flags = 0;  // kOption*

  std::vector<QelBatchArg> Table() {
    return {
        KRVO10VolumeFilterEntry(volumeFilter),
        QelTextEntry('T', "Target Repository Filter", targetFilter),
        QelTextEntry('C', "Current Repository Filter", currentFilter),
        QelSwitchEntry('o', "Only confirm if assigned container is confirmed into same location",
                       flags, kOptionContainer),
        QelServerEntry(&serverText, &server),
        QelConfigEntry(&configFile),
    };
  }
};

// seen: the volume as the scan saw it. Only the target that was chosen is confirmed.
int VolumeUpdateProc(KRVO10VolumeUpdate& update, const KRVO10VolumeBody& seen, QelBatchControl*) {
  // The volume may have been given another move between the scan and this update; then the change
  // is voided instead of confirming a target that was never tested against the filters.
  if (!KRVO10VolumeHelper_SameMove(seen, update.body)) return kKRVO10ChangeVoided;
  // Works within the one body: 8 bytes starting at the target repository are copied as they stand
  // over those at the confirmed repository.
  std::memcpy(update.body.bytes + KRVO10VolumeBody::kConfirmedRepository,
              update.body.bytes + KRVO10VolumeBody::kTargetRepository, 8);
  return 1;
}

// A look-up the server did not answer (an unknown container or volume is an answer) leaves the
// volume unconfirmed and the run incomplete.
void LookupFailed(QelBatchControl* ctl, int rc, int unknown) {
  // Each look-up has its own code for "does not exist", so the caller passes the one that fits.
  // With that code the volume is merely skipped; any other code is recorded as a failure of the
  // run.
  if (rc != unknown) ctl->RecordFailure(QELBATCH_LIST_FAILED);
}

// With option o: 1 when the volume's container is confirmed at the volume's target.
bool ContainerConfirmed(KRVO10TraverseControl& trav, const KRVO10VolumeBody& body) {
  // Takes two server calls: the container number is resolved to a volume key, then that key is
  // used to read the container's own body, which holds its flags and location. If either call
  // fails, the answer is false and the volume stays unconfirmed.
  QelBatchControl* ctl = trav.batch;
  KRVO10VolumeKey key{};
  // The call writes the raw key bytes straight into key, which is used only once the return code
  // is known to be 0.
  int rc = KRVO10API_GetContainer(trav.api, body.container(), reinterpret_cast<uint8_t*>(&key));
  if (rc != 0) {
    ctl->Print(QEL_ERROR, 0, "Failed to resolve Container ID(%u): %s", body.container(),
               KRVO10StrError(static_cast<unsigned>(rc)));
    LookupFailed(ctl, rc, kKRVO10UndefinedContainer);
    return false;
  }
  const std::string keyText = KRVO10VolumeHelper_FormatKeyAsString(key);
  KRVO10VolumeBody container{};
  rc = KRVO10VolumeHelper_GetVolume(trav.api, key.customerId(), key.mediaId(), key.volumeId(),
                                    &container);
  if (rc != 0) {
    ctl->Print(QEL_ERROR, 0, "Failed to resolve Container(%s): %s", keyText.c_str(),
               KRVO10StrError(static_cast<unsigned>(rc)));
    LookupFailed(ctl, rc, kKRVO10UnknownVolume);
    return false;
  }
  // The flag is tested before the location: a container that is still unconfirmed holds its
  // volumes back even if its current repository already equals their target. No message is logged
  // for this case.
  if (!(container.flags() & KRVO10FlagConfirmed)) return false;
  if (!KRVO10Move_SameId(container.currentRepository(), body.targetRepository())) {
    // These views carry a length and need not end in a NUL, so they are printed with %.*s and an
    // explicit size.
    const std::string_view id = trav.currentVolume->volumeId(), at = container.currentRepository(),
                           to = body.targetRepository();
    ctl->Print(QEL_NOTICE, 0,
               "Volume(%.*s) is in Container(%s) but the container is at %.*s and volume moving "
               "to %.*s",
               static_cast<int>(id.size()), id.data(), keyText.c_str(), static_cast<int>(at.size()),
               at.data(), static_cast<int>(to.size()), to.data());
    return false;
  }
  return true;
}

// Applies the tests from cheap to expensive: both filters use data the traversal already holds,
// while the container test may call the server. Skipped volumes return 1 just like confirmed ones.
int VolumeProc(KRVO10TraverseControl& trav, const Options& options) {
  QelBatchControl* ctl = trav.batch;
  const KRVO10VolumeBody& body = trav.currentVolume->body;
  const std::string_view id = trav.currentVolume->volumeId();
  ctl->Print(QEL_NOTICE, 0, "Considering candidate volume %.*s", static_cast<int>(id.size()),
             id.data());
  if (!KRVO10Move_Match(options.targetFilter, body.targetRepository())) {
    const std::string_view target = body.targetRepository();
    ctl->Print(QEL_NOTICE, 0, "Skipping volume as Official Filter does not match: %.*s",
               static_cast<int>(target.size()), target.data());
    return 1;
  }
  if (!KRVO10Move_Match(options.currentFilter, body.currentRepository())) {
    const std::string_view current = body.currentRepository();
    ctl->Print(QEL_NOTICE, 0, "Skipping volume as Actual Filter does not match: %.*s",
               static_cast<int>(current.size()), current.data());
    return 1;
  }
  // Three kinds of volume pass without a look-up: all of them when option o is off, containers
  // themselves, and volumes whose container number is 0.
  if ((options.flags & kOptionContainer) && !(body.flags() & KRVO10FlagContainer) &&
      body.container() != 0 && !ContainerConfirmed(trav, body)) {
    return 1;
  }
  ctl->Print(QEL_NOTICE, 0, "Confirming volume: %.*s", static_cast<int>(id.size()), id.data());
  // A refused update is logged and recorded by the traversal: the run ends with 1.
  (void)KRVO10TraverseUpdate(trav, VolumeUpdateProc, body);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10Confirm",
                      "this program will confirm moving Volumes into their current Target "
                      "Repository");
  // Both filters are blank by default, so leaving out either -T or -C ends the run here, before
  // any logon.
  if (*options.targetFilter == '\0' || *options.currentFilter == '\0') {
    frame.ctl->Print(QEL_ERROR, 0,
                     "Either Official and/or Actual Filters are blank, no point in continuing");
    frame.Exit(1);
  }
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramConfirm);

  // VolumeProc does not test for KRVO10FlagMoving itself; the flag is handed to the traversal
  // here.
  KRVO10TraverseControl& trav =
      KRVO10Move_StartTraversal(frame, api, options.volumeFilter, KRVO10FlagMoving);
  // The const view matches VolumeProc's parameter: the options are only read during the walk.
  trav.VolumeProc = KRVO10TraverseBind(std::as_const(options), VolumeProc);
  (void)trav.Run();  // a failed walk is recorded: the run ends with 1
  frame.Exit(0);
}
