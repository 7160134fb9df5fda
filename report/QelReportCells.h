// The cells of one report row. The "|" of a row format separate its cells and each piece of the
// format is formatted on its own, so a "|" that a value holds stays inside its cell.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QelReport.h"

struct QelReportCells {
  // Cells of a row of report, masked with the secrets of its log.
  explicit QelReportCells(const QelReport& report) : log_(report.log) {}
  QelReportCells(const QelReportCells&) = delete;
  QelReportCells& operator=(const QelReportCells&) = delete;

  // Appends the cells of a row format: a run of "|" in the format separates like one and a
  // leading "|" is skipped; a piece that holds a conversion is a cell even when it comes out
  // empty, so the values after it keep their columns.
  QelReportCells& Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void VPrintf(const char* format, va_list* args);
  // Appends text as one cell.
  QelReportCells& Add(std::string_view text);

  uint32_t count = 0;
  char* values[QELREPORT_MAX_COLUMNS];  // each ends in a NUL
  size_t lengths[QELREPORT_MAX_COLUMNS];

 private:
  // Room for the next cell, or nullptr when the row holds as many cells as a report can have.
  char* Next(size_t& room);
  // Ends the cell of length bytes at Next(): cut on a whole character, secrets masked.
  void Close(char* cell, size_t length, size_t room);

  // A row holds at most 1023 bytes, its cells' ends included; the three bytes beyond show
  // whether a cut falls inside a character.
  char buffer_[QELREPORT_RECORD_SIZE + 3];
  size_t used_ = 0;
  const QelBatchControl* log_;
};
