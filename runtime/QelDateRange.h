// Date expressions and date ranges.
#pragma once

#include <cstdint>
#include <ctime>

#include "QelDateRoutines.h"

struct QelBatchControl;

// Kinds of a range bound.
inline constexpr uint32_t QEL_DATE_KIND_DATE = 0;
inline constexpr uint32_t QEL_DATE_KIND_PAST = 1;
inline constexpr uint32_t QEL_DATE_KIND_FUTURE = 2;
inline constexpr uint32_t QEL_DATE_KIND_YEAR = 4;

inline constexpr uint32_t QEL_DATE_RANGE_UNSET = 0x1;

// Parses one date expression ("2021-09-18+3", "2021", "M+0", "m-1", "Y+0", "y+0",
// "W+0+6", "*", "*-1", and with a kind word "P" and "F"). 1 when it is one, else 0.
[[nodiscard]] int QelParseDate(const char* text, QelPackedDate* date, uint32_t* kind = nullptr);
// The same with "now" given.
[[nodiscard]] int QelParseDateAt(const char* text, time_t now, QelPackedDate* date,
                                 uint32_t* kind = nullptr);

// "low:high", "low" or ":high"; what is not given keeps its value.
int QelParseRange(const char* text, int* low, int* high);

struct QelDateRange {
  QelPackedDate from = 0;
  QelPackedDate to = 0;
  uint32_t span = 0;
  uint32_t fromKind = 0;
  uint32_t toKind = 0;
  uint32_t flags = QEL_DATE_RANGE_UNSET;
  QelBatchControl* batch = nullptr;  // none = silent

  [[nodiscard]] int Set(const char* text);
  int TestDate(QelPackedDate date) const;
  int TestTime(time_t time) const;
  [[nodiscard]] int LoadOffsetFile(const char* fileName);
};

bool QelDateRange_Init(QelDateRange* range, QelBatchControl* ctl);
// PAST: 1 when the date's moment lies before now; FUTURE: after now; -1 other kinds.
int QelDateRange_TestSpecial(QelPackedDate date, uint32_t kind);
