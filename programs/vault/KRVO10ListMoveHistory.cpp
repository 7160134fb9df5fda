// Movement history: the moves of a recent period, which have arrived and how long they took,
// which are still under way, and who scanned them; keeps the move-tracking flag in step.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Attribute_Cache.h"
#include "KRVO10Attribute_Selection.h"
#include "KRVO10Program.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseBind.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10VolumeFilter.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRoutines.h"
#include "QelFilter.h"
#include "QelReport.h"
#include "QelReportCells.h"
#include "QelServerArgs.h"
#include "QelUtilities.h"

namespace {

// That is 878400 hours or 3162240000 seconds, more than a signed 32-bit number can hold, so main
// widens the hours to time_t before multiplying.
constexpr int64_t kMaximumHours = 24 * 366 * 100;  // a century
constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M:%S";

// Command line values with their defaults; VolumeProc reads them through the pointer in
// MoveHistoryRun.
struct Options : QelServerOptions {
  const char* volumeFilter = "*.*.*";
  const char* targetFilter = "*";
  int64_t hours = 24;
  // Kept as text because it may name a list of attribute numbers; the selection set up in main
  // interprets it.
  const char* attributeIndex = "";
  int audit = 1;  // on from the start: giving -a changes nothing
  int allMoving = 0;
  int readOnly = 0;

  std::vector<QelBatchArg> Table() {
    return {
        KRVO10VolumeFilterEntry(volumeFilter),
        QelTextEntry('T', "Target Repository Filter", targetFilter),
        QelNumberEntry('H', "Number of hours to go back in time", hours, 0, kMaximumHours),
        QelSwitchEntry('a', "Set Audit Flag when Overdue", audit),
        QelSwitchEntry('M', "Include all moving", allMoving),
        QelSwitchEntry('z', "Disable all updates (read-only)", readOnly),
        QelTextEntry('A', "Attribute Index", attributeIndex, 0,
                     QELBATCH_NumberListArg(0, kKRVO10AttributeTypes - 1)),
        QelServerEntry(&serverText, &server),
        QelConfigEntry(&configFile),
    };
  }
};

// States worked out by VolumeProc and combined in MoveHistoryEntry::state. kTracked records the
// flag as it was before any update, and kCancelled affects the listing only together with
// kComplete.
enum : uint8_t {
  kComplete = 0x01,
  kOut = 0x02,
  kOverdue = 0x04,
  kAuditDue = 0x08,
  kTracked = 0x10,
  kCancelled = 0x20,
  kFuture = 0x40,  // the move time lies after the end of the period: no elapsed time
};

struct MoveHistoryEntry {
  KRVO10VolumeKey key{};
  uint32_t moveTime = 0;
  std::string target;    // repository description, 20
  std::string scanUser;  // 16
  uint32_t scanTime = 0;
  // Seconds from the move to the scan for a complete move, or to the end of the period for an open
  // one. It stays 0 for a move time in the future.
  uint32_t elapsed = 0;
  uint8_t state = 0;
};

struct UserScanEntry {
  std::string user;  // 16
  uint32_t count = 0, first = 0, last = 0;
};

struct MoveHistoryRun {
  time_t start = 0, end = 0;
  std::vector<MoveHistoryEntry> entries;
  // Kept sorted and free of duplicates by AddScan, which searches it by bisection.
  std::vector<UserScanEntry> users;  // by user id
  const Options* options = nullptr;
  uint32_t complete = 0, incomplete = 0, overdue = 0;
  // Open moves by whole days: 200000 seconds fall into element 2, and element 10 gathers
  // everything from ten days upwards.
  uint32_t pending[11] = {};
  KRVO10AttributeSelection selection;
};

// Finds the user's place by bisection and either extends the entry there or inserts a new one at
// that spot, which keeps the list sorted without a later sort.
void AddScan(MoveHistoryRun& run, const std::string& user, uint32_t time) {
  auto it =
      std::lower_bound(run.users.begin(), run.users.end(), user,
                       [](const UserScanEntry& e, const std::string& u) { return e.user < u; });
  if (it != run.users.end() && it->user == user) {
    ++it->count;
    // Scans arrive in the order of the volumes, not of time, so both ends of the span have to be
    // compared.
    it->first = std::min(it->first, time);
    it->last = std::max(it->last, time);
    return;
  }
  run.users.insert(it, UserScanEntry{user, 1, time, time});
}

// Changes the volume body for the update that VolumeProc requests. A complete move loses the
// tracking flag; an open one gains it, and the audit flag as well if it is overdue and marked as
// due.
int UpdateFlags(KRVO10VolumeUpdate& update, const MoveHistoryEntry& entry, QelBatchControl*) {
  if (entry.state & kComplete) {
    KRVO10VolumeHelper_UnSetFlags(update.body, KRVO10FlagMoveTracked);
  } else {
    KRVO10VolumeHelper_SetFlags(update.body, KRVO10FlagMoveTracked);
    if ((entry.state & kOverdue) && (entry.state & kAuditDue)) {
      KRVO10VolumeHelper_SetFlags(update.body, KRVO10FlagAuditFailed);
    }
  }
  return 1;
}

// Selects a volume, records its move, counts it and brings its flags up to date. It returns 1 on
// every path, so neither a skipped volume nor a failed update ends the walk.
int VolumeProc(KRVO10TraverseControl& trav, MoveHistoryRun& run) {
  const KRVO10VolumeListEntry& volume = *trav.currentVolume;
  const KRVO10VolumeBody& body = volume.body;
  const std::string_view target = body.targetRepository();
  const char* filter = run.options->targetFilter;
  if (!QelFilter(filter, target.data(), std::strlen(filter), target.size())) return 1;
  const uint32_t flags = body.flags();
  // The confirm time stands in when no move time is recorded.
  const uint32_t moveTime = body.moveTime() != 0 ? body.moveTime() : body.confirmTime();
  const bool inPeriod =
      run.start <= static_cast<time_t>(moveTime) && static_cast<time_t>(moveTime) <= run.end;
  // A volume is listed if its move lies in the period, if it carries the tracking flag, or if it
  // is moving and -M was given. The tracking flag keeps an older open move in the listing, so that
  // its arrival is noticed and the flag cleared.
  if (!(run.options->allMoving && (flags & KRVO10FlagMoving)) && !inPeriod &&
      (flags & KRVO10FlagMoveTracked) == 0) {
    return 1;
  }
  const std::string_view customer = trav.currentCustomer->customerId();
  const std::string_view media = trav.currentMedia->mediaId();
  MoveHistoryEntry entry;
  entry.key.Set(customer, media, volume.volumeId());
  entry.moveTime = moveTime;
  entry.scanUser = std::string(body.scanUser());
  entry.scanTime = body.scanTime();
  if ((flags & KRVO10FlagMoving) == 0) entry.state |= kComplete;
  if (flags & KRVO10FlagScannedOut) entry.state |= kOut;
  if (flags & KRVO10FlagOverdue) entry.state |= kOverdue;
  if (flags & KRVO10FlagMoveTracked) entry.state |= kTracked;
  // A scan older than the move cannot be its arrival: scan 1000 against move 1500 gives -500. The
  // signed difference is what makes this visible in unsigned times.
  if (static_cast<int32_t>(entry.scanTime - entry.moveTime) < 0) entry.state |= kCancelled;
  entry.target = trav.repositoryCache.GetDescription(customer, media, target);
  const bool complete = (entry.state & kComplete) != 0;
  // Subtracting a future move time from the end of the period would wrap to a huge number. For a
  // complete move scanned before it began the other branch does wrap, and PrintDetail resets that
  // value to 0.
  if (static_cast<time_t>(moveTime) > run.end) {
    entry.state |= kFuture;
  } else {
    entry.elapsed =
        complete ? entry.scanTime - moveTime : static_cast<uint32_t>(run.end) - moveTime;
  }

  if (entry.state & kOverdue) ++run.overdue;
  if (complete) {
    ++run.complete;
    // Volumes listed merely because they are tracked do not add to the user scan report.
    if (inPeriod) AddScan(run, entry.scanUser, entry.scanTime);
  } else {
    ++run.incomplete;
    // A move time in the future counts with the oldest.
    ++run.pending[(entry.state & kFuture) ? 10 : std::min<uint32_t>(entry.elapsed / 86400, 10)];
  }
  // A volume that already has the audit flag is not marked again, which avoids repeating the
  // update on each run.
  if (run.options->audit && (entry.state & kOverdue) && (flags & KRVO10FlagAuditFailed) == 0) {
    entry.state |= kAuditDue;
  }
  // Stored before the update, because the call below passes the element at the back of the vector.
  run.entries.push_back(entry);
  const bool tracked = (entry.state & kTracked) != 0;
  // tracked == complete means the flag is out of step: a complete move still tracked must lose it,
  // and an open move not yet tracked must gain it. In the other two cases nothing needs changing
  // unless an audit is due.
  if (!run.options->readOnly && (tracked == complete || (entry.state & kAuditDue))) {
    // A failed update is logged and recorded for the run's exit code; the listing goes on.
    (void)KRVO10TraverseUpdate(trav, UpdateFlags, std::as_const(run.entries.back()));
  }
  return 1;
}

// Prints one row for each of the last ten days, then a closing row for everything older.
void PrintPending(QelReport& report, const MoveHistoryRun& run, const std::string& from,
                  const std::string& to) {
  report.AddColumn(40, "Date", 0);
  report.AddColumn(4, "Days", QELCOLUMN_RIGHT);
  report.AddColumn(7, "Pending", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
  report.PrintHeading({}, "Volume Move History", "Pending Movements by Days (Period %s through %s)",
                      from.c_str(), to.c_str());
  // Row i names the calendar day i days before today: now - i * 86400 would skip or repeat a
  // day next to a summer-time change.
  QelPackedDate today = 0;
  int year = 0, month = 0, day = 0;
  // If the date cannot be split into year, month and day, or a row's date cannot be built, that
  // row falls back on subtracting seconds.
  const bool calendar = QelTime2Date(&today, run.end) != 0;
  if (calendar) QelDateUnMake(today, &year, &month, &day);
  for (unsigned i = 0; i < 10; ++i) {
    QelPackedDate date = 0;
    const std::string text =
        calendar && QelDateFromCalendar(&date, year, month, day - static_cast<int>(i))
            ? QelDateAsString(date, "%A, %B %d, %Y")
            : QelTimeAsString64(run.end - int64_t{i} * 86400, "%A, %B %d, %Y");
    report.Print("%s|%u|%u", text.c_str(), i, run.pending[i]);
  }
  report.Print("10 or more days ago|%s|%u", "10+", run.pending[10]);
  report.PrintFooter();
}

void PrintUserScans(QelReport& report, const MoveHistoryRun& run, const std::string& from,
                    const std::string& to) {
  report.AddColumn(6, "Seq.", QELCOLUMN_RIGHT);
  report.AddColumn(16, "User-ID", QELCOLUMN_FIXED);
  report.AddColumn(6, "Scans", QELCOLUMN_RIGHT);
  report.AddColumn(20, "First Scan Time", 0);
  report.AddColumn(20, "Last Scan Time", 0);
  report.AddColumn(10, "Minutes", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
  report.AddColumn(10, "Scans/Min", QELCOLUMN_RIGHT);
  report.PrintHeading({}, "Volume Move History", "User Scan Report (Period %s through %s)",
                      from.c_str(), to.c_str());
  unsigned sequence = 0;
  for (const UserScanEntry& user : run.users) {
    const uint32_t span = user.last >= user.first ? user.last - user.first : user.first - user.last;
    // Started minutes, so the divisor is at least 1 even for a single scan. Scans from 10:00:00 to
    // 10:01:30 give 90 / 60 + 1 = 2 minutes, and three of them a rate of 1.50.
    const uint32_t minutes = span / 60 + 1;
    // A real rate: whole scans per minute would hide 3 scans in 2 minutes as 1.00.
    const double rate = static_cast<double>(user.count) / minutes;
    report.Print("%u|%.*s |%u|%s|%s|%u|%4.2f", ++sequence, 16, user.user.c_str(), user.count,
                 QelTimeAsString(user.first, kTimeFormat).c_str(),
                 QelTimeAsString(user.last, kTimeFormat).c_str(), minutes, rate);
  }
  report.PrintFooter();
}

void ListTotals(QelReport& report, const MoveHistoryRun& run) {
  std::fprintf(report.output, "   Total Number of Volumes Complete: %u\n", run.complete);
  std::fprintf(report.output, " Total Number of Volumes Incomplete: %u\n", run.incomplete);
  std::fprintf(report.output, "    Total Number of Volumes Overdue: %u\n", run.overdue);
}

// Prints the sorted entries and alters them on the way, clearing values that should not be shown;
// the counters in run are left alone.
void PrintDetail(QelReport& report, MoveHistoryRun& run, const std::string& from,
                 const std::string& to) {
  report.PrintHeading([&run](QelReport& totals) { ListTotals(totals, run); }, "Volume Move History",
                      "Detail Report (Period %s through %s)", from.c_str(), to.c_str());
  unsigned sequence = 0;
  const MoveHistoryEntry* previous = nullptr;
  for (MoveHistoryEntry& entry : run.entries) {
    const bool complete = (entry.state & kComplete) != 0;
    // Only a complete move can be cancelled. An open one whose last scan precedes the move is
    // still waiting for its arrival scan.
    const bool cancelled = complete && (entry.state & kCancelled) != 0;
    const char* status = complete ? "Complete" : "Incomplete";
    if (cancelled) {
      status = "Cancelled";
      entry.elapsed = 0;
    }
    // The scan of an open move is not its arrival, so neither the user nor the time is shown.
    if (!complete) entry.scanUser.clear();
    const std::string scanTime =
        complete && !cancelled ? QelTimeAsString(entry.scanTime, kTimeFormat) : std::string();
    const std::string key = KRVO10VolumeHelper_FormatKeyAsString(entry.key);
    const std::string elapsed =
        (entry.state & kFuture) ? std::string() : QelInt2Duration(entry.elapsed);
    QelReportCells row(report);
    row.Printf("%u|%s|%.*s |%s |[%s]|%s |%s |%s |%.*s |%s ", ++sequence, key.c_str(), 20,
               entry.target.c_str(), (entry.state & kOut) ? "Yes" : "No", status,
               (entry.state & kOverdue) ? "Yes" : "No",
               QelTimeAsString(entry.moveTime, kTimeFormat).c_str(), elapsed.c_str(), 16,
               entry.scanUser.c_str(), scanTime.c_str());
    // The selected attributes follow the fixed cells, just as main adds their columns after the
    // fixed ones.
    run.selection.AppendColumns(report, row, entry.key.customerId(), entry.key.mediaId(),
                                entry.key.volumeId());
    // Compares neighbouring rows. The sort goes by status, target and time rather than by key, so
    // the same customer and media can come up again further down.
    if (previous != nullptr && (previous->key.customerId() != entry.key.customerId() ||
                                previous->key.mediaId() != entry.key.mediaId())) {
      report.PrintMarker("New Customer or Media scope");
    }
    report.PrintCells(row);
    previous = &entry;
  }
  report.PrintFooter();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10ListMoveHistory",
                      "this program will list the movement history of each Volume");
  MoveHistoryRun run;
  // Taken once, so that period test, elapsed times and report headings share the same moment.
  run.end = time(nullptr);
  run.start = run.end - static_cast<time_t>(options.hours) * 3600;
  run.options = &options;
  char from[30], to[30];
  QelTimeAsStringR(run.start, from, sizeof from, kTimeFormat);
  QelTimeAsStringR(run.end, to, sizeof to, kTimeFormat);
  frame.ctl->Print(QEL_INFO, 0, "Time range is %s to %s", from, to);

  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramListMoveHistory);
  QelReport pending, scans;
  QelReport_Init(&pending, frame.ctl);
  pending.lineWidth = 1;
  pending.reportId = 119;
  frame.Close(pending);
  QelReport_Init(&scans, frame.ctl);
  scans.lineWidth = 1;
  scans.reportId = 118;
  scans.master = &pending;
  frame.Close(scans);

  KRVO10TraverseControl& trav = KRVO10TraveseVolumes_Start(frame, api, KRVO10TRAVERSE_WALK);
  trav.VolumeProc = KRVO10TraverseBind(run, VolumeProc);
  trav.filterText = options.volumeFilter;
  KRVO10AttributeSelection_Init(&run.selection, &trav, options.attributeIndex);
  QelReport& detail = trav.report;
  detail.master = &pending;
  // The order of these columns must match the cells PrintDetail writes.
  detail.AddColumn(6, "Seq.", QELCOLUMN_RIGHT);
  detail.AddColumn(20, "Barcode", QELCOLUMN_FIXED);
  detail.AddColumn(20, "Target Repository", 0);
  detail.AddColumn(3, "Out", 0);
  detail.AddColumn(11, "Move Status", QELCOLUMN_TAGS);
  detail.AddColumn(7, "Overdue", 0);
  detail.AddColumn(19, "Move Time", 0);
  detail.AddColumn(14, "Time", 0);
  detail.AddColumn(16, "Scan User-ID", QELCOLUMN_FIXED);
  detail.AddColumn(19, "Scan Time", 0);
  run.selection.AddColumns(detail);
  detail.reportId = 117;

  // The result is held back until the end: the reports still print what was collected, and the
  // exit code then tells of the failure.
  const bool runOk = trav.Run() != 0;
  // Open moves come first, then targets by the 20 characters that are printed, then the oldest
  // move. Sorting has to wait until the walk is over, because VolumeProc adds to the vector.
  std::stable_sort(run.entries.begin(), run.entries.end(),
                   [](const MoveHistoryEntry& a, const MoveHistoryEntry& b) {
                     const bool ca = (a.state & kComplete) != 0, cb = (b.state & kComplete) != 0;
                     if (ca != cb) return !ca;
                     if (int c = a.target.substr(0, 20).compare(b.target.substr(0, 20)))
                       return c < 0;
                     return a.moveTime < b.moveTime;
                   });

  PrintPending(pending, run, from, to);
  if (run.complete != 0) PrintUserScans(scans, run, from, to);
  run.users.clear();
  PrintDetail(detail, run, from, to);
  run.entries.clear();
  // Uses the counters, which remain valid after the entries have been cleared.
  frame.ctl->SetMessage("Volumes Overdue(%u), Incomplete(%u), Complete(%u)", run.overdue,
                        run.incomplete, run.complete);
  frame.Exit(runOk ? 0 : 1);
}
