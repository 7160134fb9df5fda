// Common to the data model: the return code of a short reply, list flags
// and message output through an optional batch control record.
#pragma once

#include <cstdint>

#include "KRVO10Error.h"
#include "KRVO10Function.h"

struct KRVO10API;
struct QelBatchControl;
enum QelBatchFailure : unsigned;

// Request flag of every list request, and of List-Volume carrying a flag mask.
constexpr uint32_t kKRVO10ListFlag = 4;
constexpr uint32_t kKRVO10ListFlagMask = 132;

// Print with message number 0 when a batch control record is present.
void KRVO10Log(QelBatchControl* batch, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// RecordFailure when a batch control record is present.
void KRVO10RecordFailure(QelBatchControl* batch, QelBatchFailure kind);

// Sends a request that adds or changes a record and frees its reply; a non-zero return code is
// logged as "<failed> failed: <text>". Returns the return code.
[[nodiscard]] int KRVO10SendChange(KRVO10API* api, QelBatchControl* batch, uint8_t function,
                                   const char* failed, const void* data, uint32_t length);
