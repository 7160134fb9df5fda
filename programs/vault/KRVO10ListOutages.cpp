// Lists the periods in which the server was down, from the heartbeat intervals it records,
// with the downtime, uptime and uptime percentage of a date range.
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Bytes.h"
#include "KRVO10CachedList.h"
#include "KRVO10Function.h"
#include "KRVO10Program.h"
#include "KRVO10Request.h"
#include "KRVO10Session.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRange.h"
#include "QelDateRoutines.h"
#include "QelReport.h"
#include "QelServerArgs.h"
#include "QelUtilities.h"

namespace {

constexpr uint32_t kOutageRecordSize = 8;
constexpr uint32_t kHeartbeatInterval = 100;
constexpr uint32_t kNoInterval = 4294967295u;

struct Options : QelServerOptions {
  QelDateRange range;
  const char* rangeText = "";

  std::vector<QelBatchArg> Table() {
    return {
        QelServerEntry(&serverText, &server),
        QelConfigEntry(&configFile),
        QelDateRangeEntry('R', "Date Range", rangeText, range, QELBATCHARG_REQUIRED),
    };
  }
};

struct OutageRun {
  uint32_t lastLength = kNoInterval;
  uint32_t downtime = 0;
  time_t firstStart = 0;
  time_t latestEnd = 0;
  time_t firstInRange = 0;  // start of the first interval in the range, outage or not
  uint32_t count = 0;
};

// Prints the outages of the range and adds them to the run; false when the list failed or
// held no record.
bool ListOutages(KRVO10API& api, const QelDateRange& range, QelReport& report, OutageRun& run) {
  QelTCPRequest request = KRVO10Request(KRVO10Fn::ListOutage, nullptr, 0);
  QelTCPReply reply = api.Send(request);
  if (KRVO10ListReply_CheckWhole(api.batch, reply, kOutageRecordSize, "Outage") != 0 ||
      reply.count == 0) {
    return false;
  }
  const time_t now = time(nullptr);
  for (uint32_t i = 0; i < reply.RecordCount(); ++i) {
    const uint8_t* record = reply.Record(i);
    uint32_t start = krvo::GetLE32(record);
    const uint32_t end = krvo::GetLE32(record + 4);
    if (start == 0) start = 86400;
    if (!range.TestTime(start)) continue;
    if (run.firstInRange == 0) run.firstInRange = start;
    // An interval that ends before it starts is no outage.
    const uint32_t length = end > start ? end - start : 0;
    run.lastLength = length;
    if (length <= kHeartbeatInterval) continue;
    run.downtime += length;
    if (run.count == 0) run.firstStart = start;
    if (end > run.latestEnd) run.latestEnd = end;
    ++run.count;
    const std::string past = QelInt2Duration(now > start ? uint64_t(now - start) : 0).substr(0, 20);
    const std::string duration = QelInt2Duration(length).substr(0, 20);
    report.Print("%u|%s|%s|%s|%s", run.count, QelTimeAsString(start, "%Y-%m-%d %H:%M:%S").c_str(),
                 QelTimeAsString(end, "%Y-%m-%d %H:%M:%S").c_str(), past.c_str(), duration.c_str());
  }
  return true;
}

void LogUptime(QelBatchControl* ctl, uint32_t downtime, uint32_t uptime, double percent) {
  ctl->Print(QEL_INFO, 0, "Downtime: %s", QelSecondsAsString(downtime).c_str());
  ctl->Print(QEL_INFO, 0, "Uptime: %s", QelSecondsAsString(uptime).c_str());
  ctl->Print(QEL_INFO, 0, "Uptime Percent: %2.2f%%", percent);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10ListOutages",
                      "this program will list Vellamorn Server downtime");
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramListOutages);
  QelBatchControl* ctl = frame.ctl;
  const QelDateRange& range = options.range;

  QelReport report;
  QelReport_Init(&report, ctl);
  report.lineWidth = 1;
  report.AddColumn(6, "Seq.", QELCOLUMN_RIGHT);
  report.AddColumn(19, "Start", 0);
  report.AddColumn(19, "End", 0);
  report.AddColumn(20, "Past", QELCOLUMN_RIGHT);
  report.AddColumn(20, "Duration", QELCOLUMN_RIGHT);
  report.PrintHeadingEmptyNotes({}, "Vellamorn Outage Report");
  api.flags |= kKRVO10APILogErrors;

  OutageRun run;
  const bool listed = ListOutages(api, range, report, run);
  report.PrintFooter();
  report.Term();

  int exitCode = listed ? 0 : 1;
  // The uptime runs to the end of the range's last day, as its span does, or to now when the
  // range is open ("P", "F").
  const auto open = [](uint32_t kind) {
    return kind == QEL_DATE_KIND_PAST || kind == QEL_DATE_KIND_FUTURE;
  };
  const int64_t now = static_cast<int64_t>(time(nullptr));
  const int64_t toTime =
      open(range.toKind) ? now : static_cast<int64_t>(QelDateLastSecond(range.to)) + 1;
  if (listed && run.downtime != 0) {
    // An outage that ends after the range (or, open, after now) leaves no uptime after it
    // rather than a negative one.
    int64_t uptime =
        int64_t{run.latestEnd - run.firstStart} + (toTime - run.latestEnd) - int64_t{run.downtime};
    if (uptime < 0) uptime = 0;
    const uint32_t up = static_cast<uint32_t>(uptime);
    LogUptime(ctl, run.downtime, up, double(up) / (double(up) + double(run.downtime)) * 100.0);
  } else if (open(range.fromKind) || open(range.toKind)) {
    // An open range has no span: the uptime runs from its first day, or from its first
    // interval when it is open at the start, to its end.
    const int64_t fromTime = !open(range.fromKind)   ? QelDate(range.from)
                             : run.firstInRange != 0 ? static_cast<int64_t>(run.firstInRange)
                                                     : toTime;
    LogUptime(ctl, 0, static_cast<uint32_t>(std::max<int64_t>(toTime - fromTime, 0)), 100.0);
  } else {
    LogUptime(ctl, 0, range.span, 100.0);
  }
  if (run.lastLength > kHeartbeatInterval) {
    ctl->Print(QEL_WARNING, 0, "Final outage exceeds heartbeat interval");
    exitCode = 1;
  }
  return frame.End(exitCode);
}
