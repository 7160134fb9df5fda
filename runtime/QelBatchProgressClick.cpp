/*
 * Counts one item per call and logs the recent and the average rate once more than the interval
 * has passed since the last mark. The first call only sets the starting times.
 */
#include <cstring>
#include <string>

#include "QelBatch.h"
#include "QelBatchProgress.h"
#include "QelUtilities.h"

int QelBatchProgress::Click() {
  QelBatch_SafePoint();  // every counted item is a point where the run may end
  const time_t now = time(nullptr);
  ++itemCount;
  if (firstItemTime == 0) firstItemTime = now;
  if (lastReportTime == 0) {
    lastReportTime = now;
    return 0;
  }
  // The interval must be exceeded, not just reached: with 60 seconds, a click at 60 returns here
  // and one at 61 goes on.
  if (now - lastReportTime <= static_cast<time_t>(interval)) return 0;
  int result = 0;
  // The test for 0 also protects the division by interval below.
  if (interval != 0 && batch != nullptr) {
    const uint32_t recent = itemCount > countAtLastReport ? itemCount - countAtLastReport
                                                          : countAtLastReport - itemCount;
    const time_t running = now - firstItemTime;
    const std::string total = QelInt2String(itemCount);
    const std::string duration = QelInt2Duration(static_cast<uint64_t>(running));
    const std::string recentText = QelInt2String(recent);
    result = batch->Print(
        QEL_INFO, 0,
        "Progress Point[%.*s]: %s items processed in %s. %s in the last %u seconds "
        "(%.2f/second - %.2f/second-average)",
        static_cast<int>(strnlen(name, sizeof name)), name, total.c_str(), duration.c_str(),
        recentText.c_str(), interval, static_cast<double>(recent) / interval,
        running > 0 ? static_cast<double>(itemCount) / static_cast<double>(running) : 0.0);
  }
  // The marks move on even when nothing was logged.
  lastReportTime = now;
  countAtLastReport = itemCount;
  return result;
}
