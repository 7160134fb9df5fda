// Progress point: counts items and, at most once per interval, logs the rate.
#pragma once

#include <cstdint>
#include <ctime>

struct QelBatchControl;

struct QelBatchProgress {
  QelBatchControl* batch = nullptr;  // none: count silently
  uint32_t itemCount = 0;
  uint32_t countAtLastReport = 0;
  uint32_t interval = 0;  // seconds between reports; 0 never reports
  time_t lastReportTime = 0;
  time_t firstItemTime = 0;
  char name[32] = {};

  // Counts one item; returns what Print returned when a report was logged, else 0.
  int Click();
};

void QelBatchProgress_Init(QelBatchProgress* progress, QelBatchControl* ctl,
                           uint32_t intervalSeconds);
