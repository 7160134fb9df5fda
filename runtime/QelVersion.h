// Identity every program passes to the run frame, and the common start of a program.
#pragma once

#include "QelBatch.h"

inline constexpr const char* kQelBanner = "Vellamorn Batch Suite 1.0";
inline constexpr const char* kQelMessagePrefix = "QVM";

// Set with this build's date and time, the suite's banner and the "QVM" prefix.
#define QEL_BATCH_SET(ctl, programName, description) \
  (ctl)->Set(__DATE__, __TIME__, kQelBanner, (programName), kQelMessagePrefix, (description))

// The first steps of every program: Init, the argument table (or none), the record's flags
// (QELBATCH_NOFORM), Set and Start. Returns Start's result. The build date and time default to
// those of the calling program.
inline int QelBatch_Begin(QelBatchControl* ctl, int argc, char** argv, QelBatchArg* table,
                          const char* programName, const char* description,
                          const char** configFileValue = nullptr, const char* buildDate = __DATE__,
                          const char* buildTime = __TIME__, uint32_t flags = 0) {
  QelBatch_Init(ctl);
  ctl->flags |= flags;
  ctl->argumentTable = table;
  ctl->argc = argc;
  ctl->argv = argv;
  ctl->Set(buildDate, buildTime, kQelBanner, programName, kQelMessagePrefix, description);
  return ctl->Start(configFileValue);
}
