// Excel rendering: one sheet per heading, captions in row 0, one row per record.
#include "QelReportExcel.h"

#include <cstdlib>
#include <cstring>

#include "QelDateRoutines.h"
#include "QelFormat.h"
#include "QelOutput.h"
#include "QelOutputFile.h"
#include "QelReportRender.h"
#include "QelUtilities.h"

namespace {

// Builds one workbook in memory for a master report and its sub-reports and writes it out only at
// the end. Set-up creates the workbook in state that the sub-reports share through their master,
// each heading adds a sheet, and rows go to the sheet last registered for their own report. That
// map from report to sheet and row lets reports print in turn without mixing. A master's
// report.excel must already point to its state when set-up runs.
constexpr size_t kPathMax = 4097;  // kept of KRVOEXCELOUTPUTPATH

// Logs only the first failed cell of the shared state, so a broken sheet can't flood the log, but
// calls QelOutput_RunFailed for each one.
void WriteFailed(const QelReport& report, QelReportExcel& state) {
  if (!state.writeErrorLogged) {
    QelReport_LogError(report.log, "Excel cell not written: %s", state.workbook->LastError());
    state.writeErrorLogged = true;
  }
  QelOutput_RunFailed();
}

}  // namespace

void QelReport_Excel_Init(QelReport& report) {
  if (report.master != &report) {
    report.excel = report.master->excel;
    report.flags |= QELREPORT_EXCEL_BORROWED;
  }
  QelReportExcel& state = *report.excel;
  if (state.workbook) {
    return;  // the master's workbook
  }
  // The environment wins over a path set earlier. When it is set but empty, outputPath ends up
  // empty and Term writes no file outside CGI mode.
  if (const char* path = std::getenv("KRVOEXCELOUTPUTPATH")) {
    state.outputPath.assign(path, strnlen(path, kPathMax));
    state.defaultOutputPath = false;
  } else if (state.outputPath.empty()) {
    // Uses the master's time, so the name is the same whichever report creates the workbook.
    state.outputPath =
        QelFormat("Sheet-%s.xlsx",
                  QelTimeAsString64(report.master->productionTime, "%Y-%m-%d-%H-%M-%S").c_str());
    state.defaultOutputPath = true;
  }
  std::string error;
  state.workbook = QelWorkbook::Create(error);
  if (!state.workbook) {
    QelReport_LogError(report.log, "Excel workbook not created: %s", error.c_str());
    QelOutput_RunFailed();
    return;
  }
  if (report.flags & QELREPORT_CGI) {
    // Sent once per workbook: a sub-report's sheets are part of its master's body.
    QelReport_CGI_Header(
        report, "Content-type: application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    QelReport_CGI_Header(report, QelFormat("Content-disposition: attachment; filename=\"%s\"",
                                           state.outputPath.c_str())
                                     .c_str());
  }
}

void QelReport_Excel_Heading(QelReport& report) {
  QelReportExcel& state = *report.excel;
  if (!state.workbook) {
    return;
  }
  // Excel wants sheet names unique within a workbook, and the report number alone would repeat at
  // a report's second heading.
  std::string name = QelFormat("Report %u %u", report.reportId, static_cast<unsigned>(std::rand()));
  state.sheet = state.workbook->NewSheet(name.c_str());
  // Registered even when the sheet is null: later rows are then dropped instead of landing in the
  // previous section's sheet.
  state.reportSheets[&report] = {state.sheet, 0};
  if (state.sheet == nullptr) {
    QelReport_LogError(report.log, "xlBookAddSheet: %s", state.workbook->LastError());
    return;
  }
  // Counts visible columns only: with the second of three hidden, the third goes to cell 1. Rows
  // count the same way, which keeps values under their captions.
  uint32_t cell = 0;
  for (uint32_t i = 0; i < report.columnCount; ++i) {
    if ((report.columns[i].flags & QELCOLUMN_HIDDEN) == 0) {
      if (!state.workbook->SetText(state.sheet, 0, cell, report.columns[i].caption)) {
        WriteFailed(report, state);
      }
      ++cell;
    }
  }
}

void QelReport_Excel_Row(QelReport& report, char* const* values, uint32_t count) {
  QelReportExcel& state = *report.excel;
  auto own = state.reportSheets.find(&report);
  if (!state.workbook || own == state.reportSheets.end() || own->second.sheet == nullptr) {
    return;
  }
  // Every sheet counts its own rows; page breaks never move them back.
  QelWorkbookSheet* sheet = own->second.sheet;
  // Row 0 holds the captions, so the first record increments 0 to 1.
  const uint32_t row = ++own->second.row;
  uint32_t cell = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const QelReportColumn& column = report.columns[i];
    if (column.flags & QELCOLUMN_HIDDEN) {
      continue;
    }
    bool written;
    // strtoll stops at the first character that is no digit, so "42 " gives 42 and a blank value
    // gives 0.
    if (column.flags & QELCOLUMN_NUMERIC) {
      written = state.workbook->SetNumber(
          sheet, row, cell, static_cast<double>(std::strtoll(values[i], nullptr, 10)));
    } else {
      written = state.workbook->SetText(sheet, row, cell, QelStrTrim(values[i]));
    }
    if (!written) {
      WriteFailed(report, state);
    }
    // Advances after a failed write too, so later values keep their columns.
    ++cell;
  }
}

// Saves the sheets of all reports sharing the state and then drops the workbook, so rows printed
// afterwards are ignored and a second call does nothing.
void QelReport_Excel_Term(QelReport& report) {
  QelReportExcel& state = *report.excel;
  if (!state.workbook) {
    return;
  }
  QelWorkbook& book = *state.workbook;
  if (report.flags & QELREPORT_CGI) {
    const char* data = nullptr;
    size_t size = 0;
    if (book.SaveMemory(&data, &size)) {
      QelReport_CGI_Body(report, data, size);
    } else {
      QelReport_LogError(report.log, "Excel workbook not streamed: %s", book.LastError());
      QelOutput_RunFailed();
    }
  } else if (!state.outputPath.empty()) {
    // A default name is created new; a named path keeps what it held unless the save is whole.
    const char* data = nullptr;
    size_t size = 0;
    std::string error;
    std::string path = state.outputPath;
    if (!book.SaveMemory(&data, &size)) {
      error = book.LastError();
    } else if (QelOutputFile_WriteWhole(path, data, size, 0666,
                                        state.defaultOutputPath ? QELOUTPUT_NEW : 0, error)) {
      state.outputPath = path;
      // The check below goes by the error text alone, so it must be empty after a successful save.
      error.clear();
      QelReport_LogWritten(report.log, path);
    }
    if (!error.empty()) {
      QelReport_LogError(report.log, "Excel workbook not saved: %s", error.c_str());
      QelOutput_RunFailed();
    }
  }
  state.workbook.reset();
  state.sheet = nullptr;
  // The map holds sheet pointers of the workbook just released, so none may stay behind.
  state.reportSheets.clear();
}
