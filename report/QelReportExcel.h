// Excel state of a report and the Excel rendering (.xlsx through QelWorkbook).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QelWorkbook.h"

struct QelReport;

struct QelReportExcel {
  std::unique_ptr<QelWorkbook> workbook;
  QelWorkbookSheet* sheet = nullptr;  // the current sheet
  std::string outputPath;             // at most 4097 characters from the environment

  // Implementation state.
  uint32_t sheetRow = 0;            // last row written on the current sheet (0: captions)
  bool defaultOutputPath = false;   // the name was made here: never overwrite a file
  bool writeErrorLogged = false;    // one message for failing cell writes
};

// At the first heading: borrow the master's state or create the workbook.
void QelReport_Excel_Init(QelReport& report);
// A new sheet with the visible captions in row 0.
void QelReport_Excel_Heading(QelReport& report);
void QelReport_Excel_Row(QelReport& report, char** values, uint32_t count);
// Saves the workbook to its file, or streams it in CGI mode; releases it.
void QelReport_Excel_Term(QelReport& report);
