// Identity every program passes to the run frame's Set.
#pragma once

inline constexpr const char* kQelBanner = "Vellamorn Batch Suite 1.0";
inline constexpr const char* kQelMessagePrefix = "QVM";

// Set with this build's date and time, the suite's banner and the "QVM" prefix.
#define QEL_BATCH_SET(ctl, programName, description) \
  (ctl)->Set(__DATE__, __TIME__, kQelBanner, (programName), kQelMessagePrefix, (description))
