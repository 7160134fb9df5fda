// Marks volumes whose next move date lies in a date range for the next pending move (flag d)
// and lists them.
#include <cstdint>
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
#include "QelDateRange.h"
#include "QelServerArgs.h"

namespace {

// Used for the move date in the log and in the report rows; the report heading uses the shorter
// year-month-day form.
constexpr const char* kLongDate = "%A, %B %d, %Y";

enum : uint32_t { kOptionForce = 0x01, kOptionTest = 0x02 };

struct Options : QelServerOptions {
  QelDateRange range;
  const char* volumeFilter = "*.*.*";
  const char* offsetFile = "";
  const char* rangeText = "";
  const char* repositoryFilter = "*";
  uint32_t flags = 0;  // kOption*

  std::vector<QelBatchArg> Table() {
    return {
        KRVO10VolumeFilterEntry(volumeFilter),
        QelFileEntry('O', "Expiry Date Range Offset File", offsetFile, QELBATCHARG_PATH),
        QelDateRangeEntry('R', "Expiry Date Range", rangeText, range, QELBATCHARG_REQUIRED),
        QelTextEntry('r', "Repository Filter", repositoryFilter),
        QelSwitchEntry('f', "Force Expiry", flags, kOptionForce),
        QelSwitchEntry('t', "Test Mode (no updates)", flags, kOptionTest),
        QelServerEntry(&serverText, &server),
        QelConfigEntry(&configFile),
    };
  }
};

// Shared by MediaProc, which resets rows, and VolumeProc, which counts it up for each volume
// listed.
struct ExpireRun {
  const Options& options;
  uint32_t rows = 0;
};

// The volume as read now still has a move date in the range, where the filter looks.
int VolumeUpdateProc(KRVO10VolumeUpdate& update, const ExpireRun& run, QelBatchControl*) {
  // Both tests of VolumeProc are repeated on the body about to be written. If the volume has
  // changed repository or move date since it was listed, the update is voided.
  if (!KRVO10Move_Match(run.options.repositoryFilter, update.body.currentRepository()) ||
      !run.options.range.TestDate(update.body.moveDate()))
    return kKRVO10ChangeVoided;
  // The new flag is added with OR so that the volume's other flags survive the update.
  update.body.setFlags(update.body.flags() | KRVO10FlagDateRange);
  return 1;
}

int MediaProc(KRVO10TraverseControl& trav, ExpireRun& run) {
  // Row numbers restart for each media type.
  run.rows = 0;
  // This function takes the place of the traversal's media handler, so it has to pass the call on
  // for the usual media processing to happen.
  return KRVO10TraveseVolumes_MediaProc(trav);
}

// Narrows down by repository, then date, then flag. Only a volume that passes all three gets a row
// number, an update and a report line; test mode leaves out just the update. Each path returns 1.
int VolumeProc(KRVO10TraverseControl& trav, ExpireRun& run) {
  QelBatchControl* ctl = trav.batch;
  const KRVO10VolumeListEntry& volume = *trav.currentVolume;
  const KRVO10VolumeBody& body = volume.body;
  if (!KRVO10Move_Match(run.options.repositoryFilter, body.currentRepository())) return 1;
  const std::string_view id = volume.volumeId();
  const std::string moveDate = QelDateAsString(body.moveDate(), kLongDate);
  ctl->Print(QEL_NOTICE, 0, "Volume %.*s has Move Date of %s", static_cast<int>(id.size()),
             id.data(), moveDate.c_str());
  // Tested after the message above, so the log also shows the move dates of volumes outside the
  // range.
  if (!run.options.range.TestDate(body.moveDate())) return 1;
  // Volumes that already carry the flag are neither updated nor listed, so a second run over the
  // same range reports only those newly due.
  if (body.flags() & KRVO10FlagDateRange) return 1;
  ++run.rows;
  if (!(run.options.flags & kOptionTest)) {
    // The flag is set for the update alone and cleared straight after it, before the row is
    // printed.
    ctl->flags |= QELBATCH_QUIET;
    // The row shows the result (trav.rc); a refused update is recorded by the traversal.
    (void)KRVO10TraverseUpdate(trav, VolumeUpdateProc, std::as_const(run));
    ctl->flags &= ~QELBATCH_QUIET;
  }
  const std::string_view customer = trav.currentCustomer->description(),
                         media = trav.currentMedia->description();
  // The six fields are separated by '|' and must stay in the order in which main adds the report
  // columns.
  trav.report.Print("%u|%.*s |%.*s |%s |%s| %s", run.rows, static_cast<int>(customer.size()),
                    customer.data(), static_cast<int>(media.size()), media.data(),
                    trav.FormatVolume(trav).c_str(), moveDate.c_str(), KRVO10StrError(trav.rc));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10ExpireByDate",
                      "this program adds a 'Move Pending flag' to Volumes which have a 'Next Move "
                      "Date' within the specified range");
  QelDateRange& range = options.range;
  // Loaded before the session starts, so an unusable offset file ends the run without a logon.
  if (*options.offsetFile != '\0' && !range.LoadOffsetFile(options.offsetFile)) frame.Exit(1);
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramExpireByDate);

  ExpireRun run{options};

  KRVO10TraverseControl& trav =
      KRVO10Move_StartTraversal(frame, api, options.volumeFilter, KRVO10FlagMoveDate);
  // Both handlers are bound to the same run, so the counter reset for a media type is the one the
  // volume rows use.
  trav.MediaProc = KRVO10TraverseBind(run, MediaProc);
  trav.VolumeProc = KRVO10TraverseBind(run, VolumeProc);
  QelReport& report = trav.report;
  report.AddColumn(6, "Seq.", 0x01);
  report.AddColumn(20, "Customer", 0);
  report.AddColumn(20, "Media", 0);
  report.AddColumn(20, "Barcode", 0);
  report.AddColumn(30, "Next Move", 0);
  report.AddColumn(50, "Result", 0);
  // Taken only after the offset file has been loaded, so the heading shows the range as it stands
  // when the volumes are tested.
  const std::string from = QelDateAsString(range.from, "%Y-%m-%d"),
                    to = QelDateAsString(range.to, "%Y-%m-%d");
  report.PrintHeading({}, "Volume Expiry Report", "Volumes expiring between %s and %s",
                      from.c_str(), to.c_str());
  (void)trav.Run();  // a failed walk is recorded: the run ends with 1
  // The footer is printed after a failed walk as well, closing the report below the rows already
  // listed.
  report.PrintFooter();
  frame.Exit(0);
}
