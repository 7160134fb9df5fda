/*
 * Resets a progress point to zero counts and times, so that its next Click starts the timing
 * afresh.
 */
#include "QelBatchProgress.h"

#include <cstring>

#include "QelBatch.h"

void QelBatchProgress_Init(QelBatchProgress* progress, QelBatchControl* ctl,
                           uint32_t intervalSeconds) {
  *progress = QelBatchProgress{};
  progress->batch = ctl;
  progress->interval = intervalSeconds;
  std::strncpy(progress->name, "Main-Task", sizeof progress->name);
}
