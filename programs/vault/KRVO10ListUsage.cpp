// Summarises the health scores the server records for each use of a volume: one log line per
// volume with uses in the date range, statistics per media type.
#include <cstdint>
#include <string_view>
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

namespace {

constexpr int kMessage = 1;

// KRVO10VolumeUsageRecord: one use of List-VolumeUsage (316 bytes).
constexpr uint32_t kUsageRecordSize = 316;
// Offsets within a usage record: the time is a four-byte little-endian value and the score a
// single signed byte.
constexpr size_t kUseTime = 32, kUseScore = 48;

struct Options : QelServerOptions {
  QelDateRange range;
  const char* rangeText = "";
  const char* volumeFilter = "*.*.*";

  std::vector<QelBatchArg> Table() {
    return {
        QelDateRangeEntry('R', "Date Range", rangeText, range, QELBATCHARG_REQUIRED),
        QelServerEntry(&serverText, &server),
        KRVO10VolumeFilterEntry(volumeFilter),
    };
  }
};

// The values index the texts, the totals and the per-volume counts, so kBands must stay last to
// give the array sizes.
enum Band { kGood, kFair, kPoor, kBad, kBands };

// Each limit is the highest score of the band below: 90 is Good, 89 is Fair, 69 is Poor and 49 is
// Bad. A negative score would also come out as Bad, so callers test the sign first.
Band BandOf(int score) {
  if (score > 89) return kGood;
  if (score > 69) return kFair;
  if (score > 49) return kPoor;
  return kBad;
}

const char* BandText(int score) {
  static const char* const kTexts[kBands] = {"Good", "Fair", "Poor", "Bad"};
  return score < 0 ? "N/A" : kTexts[BandOf(score)];
}

// Statistics of one media type, filled by VolumeProc and printed by MediaProc. With best starting
// at 0 and worst at 100, the first score from 1 to 100 settles both.
struct UsageRun {
  const QelDateRange* range = nullptr;
  uint32_t volumesListed = 0;
  uint32_t sum = 0;
  float average = 0;
  int best = 0;
  int worst = 100;
  uint32_t totals[kBands] = {};
  uint32_t counted = 0;
};

// Wraps the hook that was set before it: clears the run, lets that hook do its work through next,
// then prints what was gathered. Clearing must come before next, or the figures of the previous
// media type would carry over.
int MediaProc(KRVO10TraverseControl& trav, UsageRun& run, const KRVO10TraverseHook& next) {
  // The range belongs to the whole run, so it is saved across the reset; VolumeProc dereferences
  // it.
  const QelDateRange* rangeOfRun = run.range;
  run = UsageRun{};
  run.range = rangeOfRun;
  next(trav);
  // A volume is listed only when it has a counted score, so past this line run.counted is not zero
  // and the division is defined.
  if (run.volumesListed == 0) return 1;
  run.average = static_cast<float>(run.sum) / static_cast<float>(run.counted);
  QelBatchControl* ctl = trav.batch;
  ctl->Print(QEL_NOTICE, kMessage, "%s", "");
  ctl->Print(QEL_INFO, kMessage, "----------------- Statistics ----------------------");
  ctl->Print(QEL_NOTICE, kMessage, "%s", "");
  ctl->Print(QEL_NOTICE, kMessage, " * Total Good:    %u", run.totals[kGood]);
  ctl->Print(QEL_NOTICE, kMessage, " * Total Fair:    %u", run.totals[kFair]);
  ctl->Print(QEL_NOTICE, kMessage, " * Total Poor:    %u", run.totals[kPoor]);
  ctl->Print(QEL_NOTICE, kMessage, " * Total Bad:     %u", run.totals[kBad]);
  ctl->Print(QEL_NOTICE, kMessage, " * Best Score:    %d (%s)", run.best, BandText(run.best));
  ctl->Print(QEL_NOTICE, kMessage, " * Worst Score:   %d (%s)", run.worst, BandText(run.worst));
  ctl->Print(QEL_NOTICE, kMessage, " * Average Score: %f", static_cast<double>(run.average));
  ctl->Print(QEL_NOTICE, kMessage, "%s", "");
  return 1;
}

int VolumeProc(KRVO10TraverseControl& trav, UsageRun& run) {
  QelBatchControl* ctl = trav.batch;
  // Comes before the tests that leave early, so the heading appears even when the first volume has
  // no uses.
  if (trav.volumeIndex == 0)
    ctl->Print(QEL_INFO, kMessage, "Count--Volume-----Good-Fair-Poor--Bad-Last Use-----");
  const uint32_t usageKey = trav.currentVolume->body.usageKey();
  if (usageKey == 0) return 1;

  uint8_t data[4];
  krvo::PutLE32(data, usageKey);
  QelTCPRequest request = KRVO10Request(KRVO10Fn::ListVolumeUsage, data, sizeof data);
  QelTCPReply reply = trav.api->Send(request);
  if (KRVO10ListReply_CheckWhole(ctl, reply, kUsageRecordSize, "Volume Usage") != 0 ||
      reply.count == 0) {
    return 1;
  }

  uint32_t bands[kBands] = {};
  uint32_t counted = 0;
  int latest = -1;
  for (uint32_t i = 0; i < reply.RecordCount(); ++i) {
    const uint8_t* use = reply.Record(i);
    QelPackedDate date = 0;
    // A use whose time gives no date, or a date outside the range, is left out entirely, the
    // latest score included.
    if (!QelTime2Date(&date, krvo::GetLE32(use + kUseTime)) || !run.range->TestDate(date)) continue;
    // Read as signed, so a byte of 0xFF becomes -1, which BandText shows as N/A.
    const int score = static_cast<int8_t>(use[kUseScore]);
    // Ends up as the last use in the range in reply order; times are not compared.
    latest = score;
    if (score >= 0) ++bands[BandOf(score)];
    // A score of 0 counts in the volume's Bad figure but not in the statistics. Scores 95, 72 and
    // 0 give a sum of 167 over 2, an average of 83.5.
    if (score > 0) {
      if (score > run.best) run.best = score;
      if (score < run.worst) run.worst = score;
      ++run.totals[BandOf(score)];
      run.sum += static_cast<uint32_t>(score);
      ++run.counted;
      ++counted;
    }
  }
  // The records lie in the reply, so nothing may read them after this; the line below uses only
  // the local counts.
  KRVO10API::FreeReply(reply);
  if (counted == 0) return 1;
  ++run.volumesListed;
  const std::string_view volume = trav.currentVolume->volumeId();
  // In printf rules an empty precision, as in %4.u, prints a zero as blanks, so a band without
  // uses shows as a gap.
  ctl->Print(QEL_NOTICE, kMessage, "%6.u %-10.*s %4.u %4.u %4.u %4.u %d (%s)", run.volumesListed,
             static_cast<int>(volume.size()), volume.data(), bands[kGood], bands[kFair],
             bands[kPoor], bands[kBad], latest, BandText(latest));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10ListUsage",
                      "this program will report on Volume health");
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramListUsage);
  api.flags |= kKRVO10APILogErrors;

  KRVO10TraverseControl& trav = KRVO10TraveseVolumes_Start(frame, api, KRVO10TRAVERSE_WALK);
  trav.filterText = options.volumeFilter;
  UsageRun run;
  run.range = &options.range;
  // Chained because MediaProc relies on the earlier hook. Both hooks are bound to the same run,
  // which is how the scores reach the statistics.
  KRVO10TraveseVolumes_Chain(trav.MediaProc, KRVO10TraverseBind(run, MediaProc));
  trav.VolumeProc = KRVO10TraverseBind(run, VolumeProc);
  (void)trav.Run();  // a failed walk is recorded: the run ends with 1
  frame.Exit(0);
}
