// Reports, per repository and day of a date range, how many volumes the repository held and
// the moves into and out of it that day, from the daily statistics the server keeps.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Bytes.h"
#include "KRVO10CachedList.h"
#include "KRVO10Function.h"
#include "KRVO10Program.h"
#include "KRVO10Request.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseBind.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10VolumeFilter.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRange.h"
#include "QelDateRoutines.h"
#include "QelServerArgs.h"
#include "QelUtilities.h"

namespace {

// KRVO10RepositoryUsageRecord: one day of List-RepositoryUsage (24 bytes).
struct KRVO10RepositoryUsageRecord {
  // The reply check is given this size, and the last field read, at offset 20, ends exactly at
  // byte 24.
  static constexpr uint32_t kSize = 24;
  // Points into the reply and owns nothing, so the record is usable only as long as the reply is.
  const uint8_t* bytes;
  uint32_t day() const { return krvo::GetLE32(bytes); }
  uint32_t samples() const { return krvo::GetLE32(bytes + 4); }
  uint32_t low() const { return krvo::GetLE32(bytes + 8); }
  uint32_t high() const { return krvo::GetLE32(bytes + 12); }
  // The low half is at offset 16 and the high half at 20. The high half is widened before the
  // shift, which would otherwise lose it: low 5 and high 1 give 4294967301.
  uint64_t sum() const {
    return krvo::GetLE32(bytes + 16) | uint64_t{krvo::GetLE32(bytes + 20)} << 32;
  }
};

// KRVO10RepositoryMoveStatsRecord: one record of List-RepositoryMoveStats (132 bytes).
struct KRVO10RepositoryMoveStatsRecord {
  static constexpr uint32_t kSize = 132;
  const uint8_t* bytes;
  // Both ends of a move are four-byte identifiers with no room for a NUL when full, so callers
  // read them with a width of 4.
  const uint8_t* movedTo() const { return bytes + 12; }
  const uint8_t* movedFrom() const { return bytes + 16; }
  uint64_t duration() const {
    return krvo::GetLE32(bytes + 20) | uint64_t{krvo::GetLE32(bytes + 24)} << 32;
  }
  uint32_t shortest() const { return krvo::GetLE32(bytes + 28); }
  uint32_t longest() const { return krvo::GetLE32(bytes + 32); }
  // Adds the 24 four-byte counters that start at offset 36. The last one is at 36 + 4 * 23 = 128
  // and ends at 132, the full record size.
  uint32_t moves() const {
    uint32_t total = 0;
    for (size_t hour = 0; hour < 24; ++hour) total += krvo::GetLE32(bytes + 36 + 4 * hour);
    return total;
  }
};

struct Options : QelServerOptions {
  QelDateRange range;
  const char* rangeText = "";
  const char* volumeFilter = "*.*.*";

  std::vector<QelBatchArg> Table() {
    return {
        QelServerEntry(&serverText, &server),
        QelDateRangeEntry('R', "Date Range", rangeText, range, QELBATCHARG_REQUIRED),
        KRVO10VolumeFilterEntry(volumeFilter),
    };
  }
};

int Width(std::string_view text) { return static_cast<int>(text.size()); }

// Prints one day of a repository: its usage and every move into or out of it.
void PrintDay(KRVO10TraverseControl& trav, std::string_view repositoryId,
              const KRVO10RepositoryUsageRecord& usage, time_t lastSecond) {
  // Asks the server for the moves of the whole media type on this day, then keeps those that touch
  // the repository. The usage figures appear once, on the first row, or alone when no move
  // matches.
  const std::string_view customerId = trav.currentCustomer->customerId();
  const std::string_view mediaId = trav.currentMedia->mediaId();
  // A day without samples shows 0.00 and avoids a division by zero. A sum of 90 over 4 samples
  // shows 22.50.
  const double average = usage.samples() ? static_cast<double>(usage.sum()) / usage.samples() : 0.0;
  const std::string day = QelTimeAsString(lastSecond, "%A, %B %d, %Y");

  // The key holds the customer at 0, the media type at 4 and the packed date at 12. Bytes 8 to 11
  // stay zero: no repository is sent, so the loop below has to pick out the moves itself.
  uint8_t data[16] = {};
  krvo::FixedCopy(data, 4, customerId);
  krvo::FixedCopy(data + 4, 4, mediaId);
  QelPackedDate date = 0;
  QelTime2Date(&date, lastSecond);
  krvo::PutLE32(data + 12, date);
  QelTCPRequest request = KRVO10Request(KRVO10Fn::ListRepositoryMoveStats, data, sizeof data);
  QelTCPReply moves = trav.api->Send(request);
  // A refused list has no records; one whose records are cut fails the run.
  const uint32_t count =
      KRVO10ListReply_CheckWhole(trav.batch, moves, KRVO10RepositoryMoveStatsRecord::kSize,
                                 "Repository Move Stats") == 0
          ? moves.RecordCount()
          : 0;

  // Counts printed rows, not records: the first match carries the day and its usage, and zero
  // after the loop means that the day still needs its row.
  uint32_t matched = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const KRVO10RepositoryMoveStatsRecord move{moves.Record(i)};
    // A move is skipped only when neither end is this repository, so a move between two listed
    // repositories appears in the reports of both.
    if (krvo::FixedView(move.movedFrom(), 4) != repositoryId &&
        krvo::FixedView(move.movedTo(), 4) != repositoryId)
      continue;
    const uint32_t total = move.moves();
    // The duration is divided in whole seconds first, then turned into minutes: 610 seconds over 4
    // moves is 152, shown as 2.53. With no moves the average is 0.
    const double averageMinutes = total ? static_cast<double>(move.duration() / total) / 60 : 0.0;
    const double low = move.shortest() / 60.0, high = move.longest() / 60.0;
    // Each description is kept as a string of its own, because the next lookup may reload the
    // cache. The cut to 20 matches the column width.
    const std::string from =
        QelTextCut(trav.repositoryCache.GetDescription(customerId, mediaId,
                                                       krvo::FixedView(move.movedFrom(), 4)),
                   20);
    const std::string to = QelTextCut(trav.repositoryCache.GetDescription(
                                          customerId, mediaId, krvo::FixedView(move.movedTo(), 4)),
                                      20);
    if (++matched == 1) {
      trav.report.Print("%s|%u|%u|%2.2f|%s|%s|%u|%2.2f|%2.2f|%2.2f", day.c_str(), usage.low(),
                        usage.high(), average, from.c_str(), to.c_str(), total, low, high,
                        averageMinutes);
    } else {
      // Further moves of the same day leave out the date and the usage figures, so those are not
      // read as belonging to a second day.
      trav.report.Print(" |?|?| |%s|%s|%u|%2.2f|%2.2f|%2.2f", from.c_str(), to.c_str(), total, low,
                        high, averageMinutes);
    }
  }
  // A day without moves is still reported, with the first four cells only.
  if (matched == 0)
    trav.report.Print("%s|%u|%u|%2.2f", day.c_str(), usage.low(), usage.high(), average);
}

// Runs once per media type: collects the repositories that pass the filter, then asks for the
// daily usage of each and prints a separate report for it, with PrintDay adding the moves of each
// day in the range.
int MediaProc(KRVO10TraverseControl& trav, const Options& options) {
  const std::string_view customerId = trav.currentCustomer->customerId();
  const std::string_view mediaId = trav.currentMedia->mediaId();
  KRVO10RepositoryCache& cache = trav.repositoryCache;
  cache.Get(customerId, mediaId, std::nullopt);
  // The ids are copied: the cache may reload while the days are printed.
  std::vector<std::string> ids;
  for (uint32_t i = 0; i < cache.items.count; ++i) {
    const auto* repository = reinterpret_cast<const KRVO10RepositoryRecord*>(cache.items.Item(i));
    if (trav.filter.CompareRepository(repository->repositoryId()))
      ids.emplace_back(repository->repositoryId());
  }
  for (const std::string& id : ids) {
    // Unlike the key for moves, this one names the repository, in the last four of its 12 bytes.
    uint8_t data[12] = {};
    krvo::FixedCopy(data, 4, customerId);
    krvo::FixedCopy(data + 4, 4, mediaId);
    krvo::FixedCopy(data + 8, 4, id);
    QelTCPRequest request = KRVO10Request(KRVO10Fn::ListRepositoryUsage, data, sizeof data);
    QelTCPReply usage = trav.api->Send(request);
    // A failed list skips this repository before its heading is printed; the remaining ones are
    // still reported.
    if (KRVO10ListReply_CheckWhole(trav.batch, usage, KRVO10RepositoryUsageRecord::kSize,
                                   "Repository Usage") != 0) {
      continue;
    }
    const std::string_view customer = trav.currentCustomer->description();
    const std::string_view media = trav.currentMedia->description();
    const std::string description = QelTextCut(cache.GetDescription(customerId, mediaId, id), 20);
    // Printed before the days are tested, so a repository with no day in the range shows a heading
    // and a footer with nothing between them.
    trav.report.PrintHeading({}, "Repository Usage Report",
                             "Customer(%.*s) Media(%.*s) Repository(%.*s)", Width(customer),
                             customer.data(), Width(media), media.data(), Width(description),
                             description.data());
    const uint32_t days = usage.RecordCount();
    for (uint32_t i = 0; i < days; ++i) {
      // The record stays in the usage reply while PrintDay sends its own request, so that reply
      // must be kept until the loop ends.
      const KRVO10RepositoryUsageRecord day{usage.Record(i)};
      // A day number names a calendar day: its last second is local time.
      const time_t lastSecond = QelDateLastSecond(QelDayNumberDate(day.day()));
      // The second tested here is also the one PrintDay prints as the date and sends as the key
      // for the moves, so all three agree on the day.
      if (options.range.TestTime(lastSecond)) PrintDay(trav, id, day, lastSecond);
    }
    trav.report.PrintFooter();
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10ListStorageHistory",
                      "this program lists the storage history for each Repository");
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramListStorageHistory);
  KRVO10TraverseControl& trav = KRVO10TraveseVolumes_Start(frame, api, KRVO10TRAVERSE_WALK);
  trav.filterText = options.volumeFilter;
  // Bound as const, so the hook can read the options but not change them between media types.
  trav.MediaProc = KRVO10TraverseBind(std::as_const(options), MediaProc);
  QelReport& report = trav.report;
  // The ten columns are set up once and serve the report of each repository. Their order has to
  // match the row formats in PrintDay.
  report.AddColumn(30, "Date", 0);
  report.AddColumn(10, "Low", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
  report.AddColumn(10, "High", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
  report.AddColumn(13, "Average", QELCOLUMN_RIGHT);
  report.AddColumn(20, "Movement From", 0);
  report.AddColumn(20, "Movement To", 0);
  report.AddColumn(10, "Total", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
  report.AddColumn(8, "Low (M)", QELCOLUMN_RIGHT);
  report.AddColumn(8, "High (M)", QELCOLUMN_RIGHT);
  report.AddColumn(8, "AVG (M)", QELCOLUMN_RIGHT);
  (void)trav.Run();  // a failed walk is recorded: the run ends with 1
  frame.Exit(0);
}
