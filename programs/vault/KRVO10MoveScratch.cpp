// Step 1 sends scratch volumes to a new target repository and lists them; step 2 sets the
// scratch flag on every selected volume that lacks it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Bytes.h"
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
#include "QelUtilities.h"

namespace {

struct Options : QelServerOptions {
  const char* volumeFilter = "*.*.*";
  const char* target = "";
  // Two separate limits for step 1: maximum is held against the traversal's volumeCount, cap
  // against the volumes that step 1 has handled so far. Step 2 checks neither.
  uint32_t maximum = 1000000;
  uint32_t cap = 1000;
  int skipMove = 0;
  int skipScratch = 0;

  std::vector<QelBatchArg> Table() {
    return {
        KRVO10VolumeFilterEntry(volumeFilter),
        QelSwitchEntry('a', "Skip move step (step 1)", skipMove),
        QelSwitchEntry('b', "Skip scratch step (step 2)", skipScratch),
        QelServerEntry(&serverText, &server),
        QelConfigEntry(&configFile, 0),
        QelTextEntry('R', "Target Repository", target),
        QelNumberEntry('m', "Scratch maximum", maximum, 0, UINT32_MAX),
        QelNumberEntry('C', "Scratch cap", cap, 0, UINT32_MAX),
    };
  }
};

// The target is four bytes without room for a terminator, so it is read by its size and not as a C
// string. An empty target means that step 1 lists volumes without moving them.
struct ScratchRun {
  char target[4];
  uint32_t count;
  const Options* options;
  uint32_t startTime;
};

// Only a volume that is still scratch is moved.
int VolumeUpdateStep1(KRVO10VolumeUpdate& update, const ScratchRun& run, QelBatchControl*) {
  if (!(update.body.flags() & KRVO10FlagScratch)) return kKRVO10ChangeVoided;
  update.body.setTargetSlot(0);
  // Copies all four bytes, padding included, so a shorter new name leaves nothing of a longer old
  // one behind.
  std::memcpy(update.body.bytes + KRVO10VolumeBody::kTargetRepository, run.target,
              sizeof run.target);
  return 1;
}

// Adds the scratch bit to the flags as just read and leaves the others alone.
int VolumeUpdateStep2(KRVO10VolumeUpdate& update, QelBatchControl*) {
  update.body.setFlags(update.body.flags() | KRVO10FlagScratch);
  return 1;
}

// Returning 0 ends the walk at either limit, and no row is printed for that volume. Volumes
// already updated stay updated.
int VolumeProc1(KRVO10TraverseControl& trav, ScratchRun& run) {
  QelBatchControl* ctl = trav.batch;
  // Equality is still allowed. The subtraction cannot wrap, as it is reached only when the count
  // is larger: 1000005 against 1000000 reports an excess of 5.
  if (trav.volumeCount > run.options->maximum) {
    ctl->Print(QEL_ERROR, 0,
               "Scratch maximum of %u has been exceeded by %u. Scratch operation will be skipped.",
               run.options->maximum, trav.volumeCount - run.options->maximum);
    return 0;
  }
  // Counts before comparing, so a cap of 1000 lets 1000 volumes through and stops at the next, and
  // a cap of 0 stops at the first. Volumes that need no change count too.
  if (++run.count > run.options->cap) {
    ctl->Print(QEL_ERROR, 0,
               "Scratch cap of %u has been exceeded. Scratch operation will terminate.",
               run.options->cap);
    return 0;
  }
  const std::string_view customer = trav.currentCustomer->customerId(),
                         media = trav.currentMedia->mediaId();
  const KRVO10VolumeBody& body = trav.currentVolume->body;
  const std::string currentTarget =
      trav.repositoryCache.GetDescription(customer, media, body.targetRepository());
  const std::string_view target = krvo::FixedView(run.target, sizeof run.target);
  std::string newTarget, message;
  if (target.empty()) {
    message = "No change requested";
    newTarget = "N/A";
  } else {
    newTarget = trav.repositoryCache.GetDescription(customer, media, target);
    // A volume already headed for the target is listed but not written, which also keeps its
    // target slot.
    if (KRVO10Move_SameId(body.targetRepository(), target)) {
      message = "No change required";
    } else {
      // The row shows the result (trav.rc); a refused update is recorded by the traversal.
      (void)KRVO10TraverseUpdate(trav, VolumeUpdateStep1, std::as_const(run));
      message = KRVO10StrError(trav.rc);
    }
  }
  // A move time after the start of the run reads as no age rather than a wrapped one.
  const uint32_t age = run.startTime > body.moveTime() ? run.startTime - body.moveTime() : 0;
  trav.report.Print("%u|%s|%s |%s |%s |%s", run.count, trav.FormatVolume(trav).c_str(),
                    currentTarget.c_str(), newTarget.c_str(), QelInt2Duration(age).c_str(),
                    message.c_str());
  return 1;
}

// Sends an update just for volumes that lack the flag. It returns 1 even after a refusal, so the
// walk goes on to the rest.
int VolumeProc2(KRVO10TraverseControl& trav, ScratchRun& run) {
  ++run.count;
  // A refused update is recorded by the traversal: the run ends with 1.
  if (!(trav.currentVolume->body.flags() & KRVO10FlagScratch))
    (void)KRVO10TraverseUpdate(trav, VolumeUpdateStep2);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10MoveScratch",
                      "this program will reset the scratch flag of each Volume and move scratch "
                      "Volumes to another Repository");
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramMoveScratch);

  ScratchRun run{};
  run.options = &options;
  // Taken once, so that the ages in all rows refer to the same moment.
  run.startTime = static_cast<uint32_t>(std::time(nullptr));

  // Both steps use this one traversal. It starts out restricted to volumes with the scratch flag,
  // which is the selection step 1 needs.
  KRVO10TraverseControl& trav =
      KRVO10Move_StartTraversal(frame, api, options.volumeFilter, KRVO10FlagScratch);
  if (!options.skipMove) {
    krvo::FixedCopy(run.target, sizeof run.target, options.target);
    trav.VolumeProc = KRVO10TraverseBind(run, VolumeProc1);
    QelReport& report = trav.report;
    report.AddColumn(6, "Seq.", 0x01);
    report.AddColumn(20, "Barcode", 0);
    report.AddColumn(20, "Current Target", 0);
    report.AddColumn(20, "New Target", 0);
    report.AddColumn(12, "Age", 0x01);
    report.AddColumn(80, "Message", 0);
    report.PrintHeadingEmptyNotes({}, "Scratch List");
    (void)trav.Run();  // a failed walk is recorded: the run ends with 1
    report.PrintFooter();
  }
  // Does not depend on how step 1 ended: it also runs after a limit stopped that walk.
  if (!options.skipScratch) {
    // This also clears the options pointer and the start time. VolumeProc2 uses neither; code
    // added there that does must set them again first.
    run = ScratchRun{};
    // Lifts the restriction to scratch volumes. Otherwise step 2 would meet volumes that have the
    // flag already and find nothing to set.
    trav.options &= static_cast<uint8_t>(~KRVO10TRAVERSE_SERVERFLAGMASK);
    trav.VolumeProc = KRVO10TraverseBind(run, VolumeProc2);
    (void)trav.Run();  // a failed walk is recorded: the run ends with 1
  }
  frame.Exit(0);
}
