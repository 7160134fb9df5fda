// Sends volumes with the move-pending flag on to the Next Repository of the repository they
// are in, or to the destination of the first matching rule of an override file.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Bytes.h"
#include "KRVO10Error.h"
#include "KRVO10MoveCommon.h"
#include "KRVO10OverrideFile.h"
#include "KRVO10Program.h"
#include "KRVO10Repository_Cache.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseBind.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10VolumeFilter.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelFilter.h"
#include "QelServerArgs.h"
#include "QelTextInput.h"
#include "QelUtilities.h"

namespace {

struct Options : QelServerOptions {
  const char* volumeFilter = "*.*.*";
  const char* overrideFile = "";
  int testMode = 0;

  std::vector<QelBatchArg> Table() {
    return {
        KRVO10VolumeFilterEntry(volumeFilter),
        QelFileEntry('o', "Override File", overrideFile, QELBATCHARG_PATH),
        QelSwitchEntry('T', "Run in Test Mode", testMode),
        QelServerEntry(&serverText, &server),
        QelConfigEntry(&configFile),
    };
  }
};

// Carried through the whole walk. The rules are loaded before it starts and are not changed
// afterwards, so a pointer to one stays valid; rows counts the report rows printed, not the
// volumes seen.
struct PendingRun {
  const Options& options;
  QelBatchControl* batch = nullptr;
  std::vector<KRVO10OverrideRule> rules{};
  KRVO10RepositoryCache repositories{};
  uint32_t rows = 0;
};

std::string_view FieldText(const char* field, size_t width) {
  return krvo::FixedView(field, width);
}

// A pattern may fill its field without a closing NUL, so its length is measured within the field
// width and passed along: a 5-byte field holding "AB*" gives a length of 3.
bool Matches(const char* pattern, size_t patternWidth, std::string_view id, size_t idWidth) {
  id = krvo::FieldOf(id, idWidth);
  return QelFilter(pattern, id.data(), strnlen(pattern, patternWidth), id.size());
}

// Tries the rules in file order and returns the first one whose four patterns all match, so a
// narrow rule has to stand before a broad one. The number logged is the index plus one, the same
// number the rule got when it was loaded. Null means that no rule matched, or that there are none,
// and the caller then uses the next repository. The result points into run.rules.
const KRVO10OverrideRule* ProcessOverride(const KRVO10TraverseControl& trav,
                                          const PendingRun& run) {
  const std::string_view customer = trav.currentCustomer->customerId(),
                         media = trav.currentMedia->mediaId(),
                         volume = trav.currentVolume->volumeId(),
                         from = trav.currentVolume->body.currentRepository();
  for (size_t i = 0; i < run.rules.size(); ++i) {
    const KRVO10OverrideRule& rule = run.rules[i];
    if (Matches(rule.customer, 5, customer, 4) && Matches(rule.media, 5, media, 4) &&
        Matches(rule.volume, 11, volume, 10) && Matches(rule.from, 5, from, 4)) {
      run.batch->Print(QEL_NOTICE, 0, "Matching rule found [%6.6d]", static_cast<int>(i + 1));
      return &rule;
    }
  }
  return nullptr;
}

// The move chosen for a volume as the scan saw it.
struct PendingMove {
  // Borrowed from the traversal's current volume, so a PendingMove must not be kept beyond the
  // update call.
  const KRVO10VolumeBody* seen;
  std::string destination;
};

// Works on the volume as read for the update, which may differ from what the scan saw. If another
// client has changed the move since, the change is voided and nothing is written, as the
// destination was chosen for the older state.
int VolumeUpdateProc(KRVO10VolumeUpdate& update, const PendingMove& move, QelBatchControl*) {
  if (!KRVO10VolumeHelper_SameMove(*move.seen, update.body)) return kKRVO10ChangeVoided;
  update.body.setTargetRepository(move.destination);
  // Clears this one bit and keeps the other flags as they were just read.
  update.body.setFlags(update.body.flags() & ~KRVO10FlagMoveDate);
  update.body.setTargetSlot(0);
  return 1;
}

// Picks the destination from a matching rule, else from the next repository of the current one,
// then updates the volume and prints a row. It returns 1 on every path, so a volume that is
// skipped or refused does not end the walk. Skipped volumes leave a log line at most, but no row.
int VolumeProc(KRVO10TraverseControl& trav, PendingRun& run) {
  QelBatchControl* ctl = run.batch;
  const KRVO10VolumeBody& body = trav.currentVolume->body;
  if (run.options.testMode && trav.customerIndex == 0)
    ctl->Print(QEL_INFO, 0, "Mode set at 0 (NOUPDATE)");
  const std::string_view id = trav.currentVolume->volumeId();
  ctl->Print(QEL_NOTICE, 0, "Processing Volume(%.*s)", static_cast<int>(id.size()), id.data());
  const std::string_view customer = trav.currentCustomer->customerId(),
                         media = trav.currentMedia->mediaId();
  const std::string current(body.currentRepository());
  std::string destination;
  if (const KRVO10OverrideRule* rule = ProcessOverride(trav, run)) {
    // The field has five bytes but four are used, so "ABCDE" becomes "ABCD". A matching rule whose
    // destination is empty does not fall back on the next repository: the volume is skipped below.
    destination = std::string(FieldText(rule->destination, 4));
  } else {
    const KRVO10RepositoryRecord* repository = run.repositories.Get(customer, media, current);
    if (repository == nullptr) {
      // A list that failed says nothing about the repository; the cache logged and counted it.
      if (!run.repositories.ListMissing()) {
        ctl->Print(QEL_ERROR, 0, "Volume actual repository (%s) is unknown", current.c_str());
      }
      return 1;
    }
    destination = std::string(repository->nextRepository());
  }
  // Without a destination the update would clear the volume's target repository.
  if (destination.empty()) {
    ctl->Print(QEL_WARNING, 0, "Skipping volume as it has no destination repository");
    return 1;
  }
  // Makes a repeated run harmless for volumes already on their way: without this test their target
  // slot would be reset to 0 again.
  if (KRVO10Move_SameId(body.targetRepository(), destination)) {
    ctl->Print(QEL_NOTICE, 0, "Skipping volume as it is already moving to repository %s",
               destination.c_str());
    return 1;
  }
  ctl->Print(QEL_NOTICE, 0, "Moving Volume from %.*s to %s", static_cast<int>(current.size()),
             current.data(), destination.c_str());
  const std::string currentText = trav.repositoryCache.GetDescription(customer, media, current),
                    destinationText =
                        trav.repositoryCache.GetDescription(customer, media, destination);
  // Test mode leaves out just the update; the log lines and the row are produced as in a real run.
  if (!run.options.testMode) {
    const PendingMove move{&body, destination};
    // The row shows the result (trav.rc); a refused update is recorded by the traversal.
    (void)KRVO10TraverseUpdate(trav, VolumeUpdateProc, move);
  }
  trav.report.Print("%u|%s|%s |%s |%s", ++run.rows, trav.FormatVolume(trav).c_str(),
                    currentText.c_str(), destinationText.c_str(), KRVO10StrError(trav.rc));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10MovePending",
                      "this program will move Volumes with a 'Move Pending' flag to the Next "
                      "Repository");
  PendingRun run{options, frame.ctl};
  run.rules.reserve(10);
  // The rules are loaded before the session starts, so a file that cannot be read ends the run
  // with 1 before any volume is touched. Without a file the rule list stays empty.
  if (*options.overrideFile != '\0' &&
      !KRVO10OverrideFile_Load(options.overrideFile, run.batch, run.rules))
    frame.Exit(1);

  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramMovePending);
  KRVO10RepositoryCache_Init(&run.repositories, &api);
  frame.Close(run.repositories);
  KRVO10TraverseControl& trav =
      KRVO10Move_StartTraversal(frame, api, options.volumeFilter, KRVO10FlagMovePending);
  trav.VolumeProc = KRVO10TraverseBind(run, VolumeProc);
  QelReport& report = trav.report;
  // The columns must keep the order and number of the fields that VolumeProc prints, separated by
  // bars.
  report.AddColumn(6, "Seq.", 0x01);
  report.AddColumn(20, "Barcode", 0);
  report.AddColumn(20, "Current Repository", 0);
  report.AddColumn(20, "Target Repository", 0);
  report.AddColumn(40, "Notes", 0);
  report.PrintHeadingEmptyNotes({}, "Move Pending Report");
  (void)trav.Run();  // a failed walk is recorded: the run ends with 1
  report.PrintFooter();
  frame.Exit(0);
}
