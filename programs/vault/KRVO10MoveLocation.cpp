// Sets a new target repository for the volumes whose current repository matches a filter,
// optionally only when the container that holds them moves along.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Container_Cache.h"
#include "KRVO10MoveCommon.h"
#include "KRVO10Program.h"
#include "KRVO10RepositoryCheck.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseBind.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10VolumeFilter.h"
#include "KRVO10Volume_Cache.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelServerArgs.h"

namespace {

// Single bits that the option table sets in one shared word. Options C and M together, for
// example, give 0x02 | 0x04 = 0x06.
enum : uint32_t {
  kOptionExclude = 0x01,
  kOptionContainer = 0x02,
  kOptionMoving = 0x04,
  kOptionTarget = 0x08,
  kOptionLock = 0x10,
  kOptionSkip = 0x20,
};

// Options M and T refine the container check of option C and have no effect without it, so
// OptionError rejects them on their own. The empty default of the target makes it a required
// argument.
struct Options : QelServerOptions {
  const char* volumeFilter = "*.*.*";
  const char* fromFilter = "*";
  const char* to = "";
  uint32_t flags = 0;  // kOption*

  std::vector<QelBatchArg> Table() {
    return {
        QelServerEntry(&serverText, &server),
        QelConfigEntry(&configFile),
        KRVO10VolumeFilterEntry(volumeFilter),
        QelTextEntry('f', "From Repository Filter", fromFilter),
        QelTextEntry('t', "To Repository", to),
        QelSwitchEntry('e', "Exclude Volumes aleady moving", flags, kOptionExclude),
        QelSwitchEntry('l', "Apply Move-Lock during move", flags, kOptionLock),
        QelSwitchEntry('C', "Check Volume is assigned to a Container", flags, kOptionContainer),
        QelSwitchEntry('M', "Move only if the assigned Container is moving (requires -C)", flags,
                       kOptionMoving),
        QelSwitchEntry('T', "Move only if the assigned Container Target matches (requires -C)",
                       flags, kOptionTarget),
        QelSwitchEntry('X', "Skip Volumes that are assigned to a container", flags, kOptionSkip),
    };
  }
};

// State for the whole walk. The options are held by reference and must outlive it. main fills this
// as an aggregate, so the order of the members matters there.
struct LocationRun {
  const Options& options;
  // Comparisons and updates use this shortened id, while messages print the argument as typed.
  // "MAIN2", for example, is stored as "MAIN".
  std::string to;  // the new target repository: its first 4 characters
  KRVO10ContainerCache containers;
  KRVO10VolumeCache volumes;
  // Counts successful updates. It is both the row number in the report and the total in the
  // closing message.
  uint32_t moved = 0;
};

// The first reason to leave the volume, or null.
const char* Excluded(const LocationRun& run, const KRVO10VolumeBody& body) {
  // A volume that is itself a container does not count as contained, even if its container field
  // is set.
  const bool contained = !(body.flags() & KRVO10FlagContainer) && body.container() != 0;
  if ((run.options.flags & kOptionSkip) && contained) {
    return "No move performed as this is a Volume that is assigned to a Container and skipping "
           "was requested";
  }
  // Compares the target, not the current repository. A volume already on its way to this
  // repository is left alone, so repeating the run does not reset its slot or its lock.
  if (KRVO10Move_SameId(body.targetRepository(), run.to))
    return "No move performed as Offical Repository=Target Repository";
  if (!KRVO10Move_Match(run.options.fromFilter, body.currentRepository()))
    return "No move performed as From Filter excludes Actual Repository";
  if ((run.options.flags & kOptionExclude) && (body.flags() & KRVO10FlagMoving))
    return "No move performed as Volume already moving an this is excluded";
  return nullptr;
}

// The exclusions hold for the volume as read now, too.
int VolumeUpdateProc(KRVO10VolumeUpdate& update, const LocationRun& run, QelBatchControl* batch) {
  // VolumeProc tested the copy from the scan; this tests the record about to be changed. A volume
  // that began to move in between is still left out under option e.
  if (const char* reason = Excluded(run, update.body)) {
    if (batch != nullptr) batch->Print(QEL_NOTICE, 0, "%s", reason);
    return kKRVO10ChangeVoided;
  }
  // The lock bit is added to the existing flags, so the others are kept.
  if (run.options.flags & kOptionLock)
    update.body.setFlags(update.body.flags() | KRVO10FlagMoveLock);
  update.body.setTargetRepository(run.to);
  // The old slot number belonged to the previous target repository and means nothing in the new
  // one.
  update.body.setTargetSlot(0);
  return 1;
}

// With option C, for a contained volume: true when it may move; the container's key text.
bool ContainerAllows(LocationRun& run, QelBatchControl* ctl, const KRVO10VolumeBody& body,
                     std::string& containerText) {
  // Takes two lookups: the container number gives a record with the container's key, and that key
  // gives the container's own volume entry, which holds the flags and target tested below. If
  // either fails, the volume stays where it is.
  const KRVO10ContainerRecord* container = run.containers.Get(body.container());
  if (container == nullptr) {
    ctl->Print(QEL_INFO, 0, "Failed to resolve Container so unable to check if it is moving");
    return false;
  }
  const KRVO10VolumeKey key = container->key();
  // Cut to 20 characters, the width of the Container column. VolumeProc prints the text in the
  // report row if the move goes through.
  containerText = KRVO10VolumeHelper_FormatKeyAsString(key).substr(0, 20);
  ctl->Print(QEL_NOTICE, 0, "Volume is in Container(%s)", containerText.c_str());
  const KRVO10VolumeListEntry* entry =
      run.volumes.Get(key.customerId(), key.mediaId(), key.volumeId());
  if (entry == nullptr) {
    ctl->Print(QEL_INFO, 0, "Container Lookup failed, so unable to check if it is moving");
    return false;
  }
  // With both M and T given, both tests have to pass. With neither, option C just requires that
  // the container can be resolved.
  if ((run.options.flags & kOptionMoving) && !(entry->body.flags() & KRVO10FlagMoving)) {
    ctl->Print(QEL_NOTICE, 0, "Container is not moving and we need it to be.");
    return false;
  }
  if ((run.options.flags & kOptionTarget) &&
      !KRVO10Move_SameId(entry->body.targetRepository(), run.to)) {
    const std::string_view target = entry->body.targetRepository();
    ctl->Print(QEL_NOTICE, 0, "Container has a Target Repository-ID of %.*s and it needs to be %s",
               static_cast<int>(target.size()), target.data(), run.options.to);
    return false;
  }
  return true;
}

// Checks run from local to costly: the exclusions on the scanned record, then the container, then
// the repository, and the update last. Each refusal returns 1, the same value as a completed move.
int VolumeProc(KRVO10TraverseControl& trav, LocationRun& run) {
  QelBatchControl* ctl = trav.batch;
  const KRVO10VolumeBody& body = trav.currentVolume->body;
  const std::string_view id = trav.currentVolume->volumeId();
  ctl->Print(QEL_NOTICE, 0, "Considering Volume %.*s for move to %s", static_cast<int>(id.size()),
             id.data(), run.options.to);
  if (const char* reason = Excluded(run, body)) {
    ctl->Print(QEL_NOTICE, 0, "%s", reason);
    return 1;
  }
  std::string containerText;
  // Option C does not restrict volumes outside a container, nor containers themselves; they go on
  // to the repository check.
  if ((run.options.flags & kOptionContainer) && !(body.flags() & KRVO10FlagContainer) &&
      body.container() != 0 && !ContainerAllows(run, ctl, body, containerText)) {
    return 1;
  }
  const std::string_view customer = trav.currentCustomer->customerId(),
                         media = trav.currentMedia->mediaId();
  // Only a repository of the volume's own customer and media type is a target for it. A list
  // that failed was logged and counted by the cache.
  if (trav.repositoryCache.Get(customer, media, run.to) == nullptr) {
    // Separates an unknown repository, which is logged and recorded as a refused update here, from
    // a repository list that could not be read, where a second message would be misleading.
    if (!trav.repositoryCache.ListMissing()) {
      ctl->Print(QEL_ERROR, 0,
                 "No move performed as Repository %s is not known for this Customer and Media",
                 run.options.to);
      ctl->RecordFailure(QELBATCH_UPDATE_REFUSED);
    }
    return 1;
  }
  ctl->Print(QEL_NOTICE, 0, "Volume is eligable for move, so move will be performed");
  const std::string from = trav.repositoryCache.GetDescription(customer, media,
                                                               body.currentRepository()),
                    to = trav.repositoryCache.GetDescription(customer, media, run.to);
  // A move the server refused is reported by the traversal (the run ends with 1); it is neither
  // counted nor listed.
  if (!KRVO10TraverseUpdate(trav, VolumeUpdateProc, std::as_const(run))) return 1;
  // The counter is raised only after a successful update, so the row numbers have no gaps: three
  // moves out of five candidates give rows 1 to 3. The container text is empty unless option C
  // looked one up, and then a blank is printed.
  trav.report.Print("%u|%s |%s |%s |%s", ++run.moved, trav.FormatVolume(trav).c_str(), from.c_str(),
                    to.c_str(), containerText.empty() ? " " : containerText.c_str());
  return 1;
}

// The first option error that leaves nothing to do, logged; false when there is none.
bool OptionError(QelBatchControl* ctl, const Options& options) {
  // Checked in order, and just the first problem is logged. The two cases logged as warnings also
  // return true, so main ends the run for them as well.
  if (*options.fromFilter == '\0') {
    ctl->Print(QEL_ERROR, 0, "No 'From Repository' specified");
  } else if (*options.to == '\0') {
    ctl->Print(QEL_ERROR, 0, "No 'To Repository' specified");
  } else if ((options.flags & kOptionMoving) && !(options.flags & kOptionContainer)) {
    ctl->Print(QEL_WARNING, 0, "-M argument requires -C argument");
  } else if ((options.flags & kOptionTarget) && !(options.flags & kOptionContainer)) {
    ctl->Print(QEL_WARNING, 0, "-T argument requires -C argument");
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10MoveLocation",
                      "this program will move Volumes from one Repository to another");
  // Comes before the session starts, so a wrong combination of options ends the run without
  // contacting the server.
  if (OptionError(frame.ctl, options)) frame.Exit(1);
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramMoveLocation);
  // A mistyped target would retarget every selected volume to a place that does not exist.
  if (KRVO10Repository_CheckArg(&api, 't', options.to, options.volumeFilter) != 1) frame.Exit(1);

  // Options is bound by reference. The two empty braces create the caches, which still need the
  // Init calls below before VolumeProc can use them.
  LocationRun run{options, std::string(std::string_view(options.to).substr(0, 4)), {}, {}};
  KRVO10ContainerCache_Init(&run.containers, &api);
  KRVO10VolumeCache_Init(&run.volumes, &api);

  KRVO10TraverseControl& trav = KRVO10Move_StartTraversal(frame, api, options.volumeFilter, 0);
  trav.VolumeProc = KRVO10TraverseBind(run, VolumeProc);
  QelReport& report = trav.report;
  // The five columns have to match the fields of the report line in VolumeProc.
  report.AddColumn(6, "Seq.", 0x01);
  report.AddColumn(20, "Barcode", 0);
  report.AddColumn(20, "From", 0);
  report.AddColumn(20, "To", 0);
  report.AddColumn(20, "Container", 0);
  // VolumeProc prints its rows while the traversal runs, so the heading has to come before Run and
  // the footer after it.
  report.PrintHeading({}, "Volumes Moved", "From(%s) To(%s)", options.fromFilter, options.to);
  (void)trav.Run();  // a failed walk is recorded: the run ends with 1
  report.PrintFooter();
  // Set after the traversal, when the count is final. Volumes that were skipped or whose update
  // failed are not part of it.
  frame.ctl->SetMessage("We moved %u items", run.moved);
  frame.Exit(0);
}
