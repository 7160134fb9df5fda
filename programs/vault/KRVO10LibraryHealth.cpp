// Library health: every customer's media types rated by their server counters, with the
// reasons and the problem volumes of each media type that is not ideal.
#include <cstdint>
#include <string>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10LibraryHealth_Helper.h"
#include "KRVO10Program.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseBind.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10VolumeFilter.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRoutines.h"
#include "QelReport.h"
#include "QelServerArgs.h"

namespace {

struct Options : QelServerOptions {
  const char* volumeFilter = "*.*.*";
  // Zero leaves out media marked as not in the health report; the i switch brings them in.
  int ignoreNoHealth = 0;

  std::vector<QelBatchArg> Table() {
    return {
        KRVO10VolumeFilterEntry(volumeFilter),
        QelServerEntry(&serverText, &server),
        QelSwitchEntry('i', "Ignore No Library Health Option", ignoreNoHealth),
    };
  }
};

// Shared by the hooks of the walk. The media rows go to the traversal's own report, while the
// reasons and problem volumes go to the two reports held here; mediaOpen tracks whether the media
// rows need a heading or a footer next.
struct HealthRun {
  explicit HealthRun(const Options& given) : options(given) {}

  // A reference, so the options object in main must outlive the run.
  const Options& options;
  KRVO10LibraryHealthScore score;
  QelReport reasons;
  QelReport problems;
  // Outside page text the reasons and the problem volumes of a media type are sections of
  // their own (sub-reports of the traversal's report) instead of rows under it.
  bool sections = false;
  // CSV and HTML: the media rows' section ends before a media type's sections and starts
  // again after them, so that every section has its own caption row.
  bool split = false;
  bool mediaOpen = false;  // the media rows' section is open

  // Lets the frame close both reports through one object, which main registers with frame.Close.
  int Term() {
    reasons.Term();
    problems.Term();
    return 1;
  }
};

const char* YesNo(uint32_t flags, uint32_t bit) { return (flags & bit) != 0 ? "Yes" : "No"; }

// Opens the media rows and records it. CustomerProc calls it at the start of a customer, and
// MediaProc calls it again after a split.
void MediaHeading(KRVO10TraverseControl& trav, HealthRun& run) {
  const std::string_view description = trav.currentCustomer->description();
  trav.report.PrintHeading({}, "Library Health Report", "Customer(%.*s)",
                           static_cast<int>(description.size()), description.data());
  run.mediaOpen = true;
}

void MediaFooter(KRVO10TraverseControl& trav, HealthRun& run) {
  trav.report.PrintFooter();
  run.mediaOpen = false;
}

// Wraps the customer's media in one heading and footer. With split set, the last media type may
// already have closed the section, so the footer depends on mediaOpen; an unconditional one would
// be printed twice.
int CustomerProc(KRVO10TraverseControl& trav, HealthRun& run, const KRVO10TraverseHook& next) {
  MediaHeading(trav, run);
  next(trav);
  if (run.mediaOpen) MediaFooter(trav, run);
  return 1;
}

// Rates the media type, prints its row and, below 100, adds its reasons and problem volumes. The
// volumes are walked only through next, so an ideal media type costs no walk.
int MediaProc(KRVO10TraverseControl& trav, HealthRun& run, const KRVO10TraverseHook& next) {
  const KRVO10MediaRecord& media = *trav.currentMedia;
  const KRVO10CustomerRecord& customer = *trav.currentCustomer;
  // Skipped before scoring, so such a media type gets neither a row nor sections.
  if (run.options.ignoreNoHealth == 0 && media.option(KRVO10Option::notInHealthReport)) return 1;

  uint32_t bits = 0;
  // The strategy counters belong to the customer and lower the score of all its media types alike;
  // the other counters are the media type's own.
  const int score = run.score.Calculate(
      &bits, media.overdueVolumes(), media.daysSinceSync(), media.daysSinceOffsite(),
      customer.daysSinceStrategy(), customer.strategies(), customer.strategiesWithErrors(),
      media.auditFailures(), media.option(KRVO10Option::doubleMoveWarnings) ? 1 : 0,
      media.scratchDeficit() != 0 ? 1 : 0);
  const std::string_view description = media.description();
  // Closed by the sections of an earlier media type; the heading is printed again only when there
  // is another row to put under it.
  if (!run.mediaOpen) MediaHeading(trav, run);
  // A blank after the description: an empty one keeps the health word in its column.
  trav.report.Print("%.*s |%s", static_cast<int>(description.size()), description.data(),
                    KRVO10LibraryHealthScore::GetHealth(static_cast<unsigned>(score)));
  // Each reason that can be found costs at least 10, so a score of 100 means that bits is empty
  // and there is nothing to explain.
  if (score > 99) return 1;

  // Receives pointers into run.score, not copies. The array has room for the full set of reasons,
  // so none is lost to the limit.
  const KRVO10LibraryHealthReason* found[kKRVO10HealthReasons];
  const unsigned count = run.score.GetReasons(bits, found, kKRVO10HealthReasons);
  if (run.sections) {
    // With media scoring 100, 70 and 100, the output is heading, two rows, footer, the sections of
    // the second media type, then heading, the third row and footer.
    if (run.split) MediaFooter(trav, run);
    const std::string_view name = customer.description();
    // Reasons first, then problem volumes, each with its own heading and footer. Both headings
    // name the customer and media, because a section stands apart from the media row.
    for (QelReport* section : {&run.reasons, &run.problems}) {
      section->PrintHeading({}, "Library Health Report", "Customer(%.*s) Media(%.*s)",
                            static_cast<int>(name.size()), name.data(),
                            static_cast<int>(description.size()), description.data());
      if (section == &run.reasons) {
        for (unsigned i = 0; i < count; ++i)
          run.reasons.Print("%s|%d", found[i]->text, found[i]->penalty);
      } else {
        // Must run between the heading and footer of the problems section, because VolumeProc
        // prints its rows into that report during this call.
        next(trav);
      }
      section->PrintFooter();
    }
    return 1;
  }

  // In page text the captions are printed as ordinary rows, and blank rows set the two blocks
  // apart.
  run.reasons.Print(" ");
  run.reasons.Print("Reason|Penalty");
  run.reasons.PrintSeparator();
  for (unsigned i = 0; i < count; ++i)
    run.reasons.Print("%s|%d", found[i]->text, found[i]->penalty);
  run.reasons.Print(" ");

  run.problems.Print("Volume-ID|Current|Target|Last-Scanned|Overdue|Audit|Warning|Audit Date");
  run.problems.PrintSeparator();
  // VolumeProc adds its rows here, under the captions just printed.
  next(trav);
  run.problems.Print(" ");
  return 1;
}

// Prints a volume only if its audit failed or it carries a warning or is overdue. The row goes to
// run.problems, so MediaProc must have prepared that report before it calls next.
int VolumeProc(KRVO10TraverseControl& trav, HealthRun& run) {
  const KRVO10VolumeListEntry& volume = *trav.currentVolume;
  const KRVO10VolumeBody& body = volume.body;
  const uint32_t flags = body.flags();
  if ((flags & (KRVO10FlagAuditFailed | KRVO10FlagWarning | KRVO10FlagOverdue)) == 0) return 1;

  const std::string_view customer = trav.currentCustomer->customerId();
  const std::string_view media = trav.currentMedia->mediaId();
  KRVO10RepositoryCache& repositories = trav.repositoryCache;
  const std::string current =
      repositories.GetDescription(customer, media, body.currentRepository());
  std::string target, scanned, auditDate;
  // A target is shown only for a move that is not internal; otherwise the cell stays empty.
  if ((flags & KRVO10FlagMoving) != 0 && (flags & KRVO10FlagInternalMove) == 0) {
    target = repositories.GetDescription(customer, media, body.targetRepository());
  }
  // The confirmed repository and the audit time are read only for a failed audit, so other problem
  // volumes have both cells empty.
  if ((flags & KRVO10FlagAuditFailed) != 0) {
    scanned = repositories.GetDescription(customer, media, body.confirmedRepository());
    auditDate = QelTimeAsString(static_cast<time_t>(body.auditTime()), "%Y-%m-%d %H:%M:%S");
  }
  const std::string_view id = volume.volumeId();
  // The precision of 20 holds the three repository names to their column width, and the blank
  // after each keeps an empty one in its column.
  run.problems.Print("%.*s|%.*s|%.*s |%.*s |%s|%s|%s|%s", static_cast<int>(id.size()), id.data(),
                     20, current.c_str(), 20, target.c_str(), 20, scanned.c_str(),
                     YesNo(flags, KRVO10FlagOverdue), YesNo(flags, KRVO10FlagAuditFailed),
                     YesNo(flags, KRVO10FlagWarning), auditDate.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10LibraryHealth",
                      "this program produces a Library Health report");
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramLibraryHealth);

  HealthRun run{options};
  KRVO10LibraryHealth_Init(&run.score);
  QelReport_Init(&run.reasons, frame.ctl);
  run.reasons.lineWidth = 22;
  // The captions show only where the reasons are sections of their own.
  run.reasons.AddColumn(32, "Reason", 0);
  run.reasons.AddColumn(7, "Penalty", QELCOLUMN_RIGHT);
  QelReport_Init(&run.problems, frame.ctl);
  run.problems.lineWidth = 22;
  run.problems.AddColumn(10, "Volume-ID", 0);
  run.problems.AddColumn(20, "Current", 0);
  run.problems.AddColumn(20, "Target", 0);
  run.problems.AddColumn(20, "Last-Scanned", 0);
  run.problems.AddColumn(7, "Overdue", QELCOLUMN_RIGHT);
  run.problems.AddColumn(7, "Audit", QELCOLUMN_RIGHT);
  run.problems.AddColumn(7, "Warning", QELCOLUMN_RIGHT);
  run.problems.AddColumn(19, "Audit Date", 0);
  // Registered once both reports are initialised, since Term ends the two of them.
  frame.Close(run);

  KRVO10TraverseControl& trav = KRVO10TraveseVolumes_Start(frame, api, KRVO10TRAVERSE_WALK);
  trav.options |=
      KRVO10TRAVERSE_QUIETCUSTOMERS | KRVO10TRAVERSE_QUIETMEDIA | KRVO10TRAVERSE_QUIETVOLUMES;
  trav.filterText = options.volumeFilter;
  // Customer and media hooks are chained because they need next to go one level down; the volume
  // hook is the end of the path.
  KRVO10TraveseVolumes_Chain(trav.CustomerProc, KRVO10TraverseBind(run, CustomerProc));
  KRVO10TraveseVolumes_Chain(trav.MediaProc, KRVO10TraverseBind(run, MediaProc));
  trav.VolumeProc = KRVO10TraverseBind(run, VolumeProc);
  trav.CustomerProc_Message = nullptr;
  trav.MediaProc_Message = nullptr;
  trav.report.AddColumn(20, "Media", 0);
  trav.report.AddColumn(40, "Health Status", 0);
  // Decided before the walk because the hooks depend on it. CSV and HTML set both flags; another
  // format that is not text sets only sections, and its media rows stay open around the
  // sub-reports.
  run.sections = trav.report.format != QELREPORT_TEXT;
  run.split = trav.report.format == QELREPORT_CSV || trav.report.format == QELREPORT_HTML;
  if (run.sections) {
    // Makes the two reports sub-reports of the traversal's report. In page text they have no
    // master set here.
    run.reasons.master = &trav.report;
    run.problems.master = &trav.report;
  }

  (void)trav.Run();  // a failed walk is recorded: the run ends with 1
  frame.Exit(0);
}
