// Excel state of a report and the Excel rendering (.xlsx through QelWorkbook).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "QelWorkbook.h"

struct QelReport;

struct QelReportExcel {
  std::unique_ptr<QelWorkbook> workbook;
  QelWorkbookSheet* sheet = nullptr;  // the current sheet
  std::string outputPath;             // at most 4097 characters from the environment

  // Implementation state.
  // The sheet of each report's latest heading and its last row: a master and its sub-reports
  // that take turns keep writing into their own sheets.
  struct ReportSheet {
    QelWorkbookSheet* sheet = nullptr;
    uint32_t row = 0;
  };
  std::map<const QelReport*, ReportSheet> reportSheets;
  bool defaultOutputPath = false;  // the name was made here: never overwrite a file
  bool writeErrorLogged = false;   // one message for failing cell writes
};

// At the first heading: borrow the master's state or create the workbook.
void QelReport_Excel_Init(QelReport& report);
// A new sheet with the visible captions in row 0.
void QelReport_Excel_Heading(QelReport& report);
void QelReport_Excel_Row(QelReport& report, char* const* values, uint32_t count);
// Saves the workbook to its file, or streams it in CGI mode; releases it.
void QelReport_Excel_Term(QelReport& report);
