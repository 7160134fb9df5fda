// Report writer: one column layout rendered as page text, CSV, HTML, PDF, Excel or JSON.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QelBatchProgress.h"

struct cJSON;
struct QelReport;
struct QelReportPdf;
struct QelReportExcel;
struct QelReportCells;

// Output formats (the format field).
enum : uint32_t {
  QELREPORT_TEXT = 0,
  QELREPORT_NONE = 1,  // never chosen; writes nothing
  QELREPORT_CSV = 2,
  QELREPORT_HTML = 3,
  QELREPORT_PDF = 4,
  QELREPORT_EXCEL = 5,
  QELREPORT_JSON = 6,
  QELREPORT_DROPPED = 100,
};

// Flags of the report record.
enum : uint8_t {
  QELREPORT_HEADING_DONE = 0x01,    // first heading done (set-up performed)
  QELREPORT_CSV_NOHEADER = 0x02,    // CSV without caption line
  QELREPORT_PAGED = 0x04,           // text, HTML, PDF: a repeated value may be blanked
  QELREPORT_DROP = 0x08,            // report dropped
  QELREPORT_PDF_BORROWED = 0x10,    // PDF state belongs to the master
  QELREPORT_EXCEL_BORROWED = 0x20,  // Excel state belongs to the master
  QELREPORT_FULL_VALUES = 0x40,     // CSV, HTML, Excel: pass values uncut
  QELREPORT_CGI = 0x80,             // CGI mode
};

// Flags of a column.
enum : uint32_t {
  QELCOLUMN_RIGHT = 0x01,    // right-aligned
  QELCOLUMN_NUMERIC = 0x02,  // shown through QelReport_FormatInt; a number cell in Excel
  QELCOLUMN_HIDDEN = 0x04,   // no output in any format
  QELCOLUMN_TAGS = 0x10,     // PDF: bracketed tags drawn as boxes
  QELCOLUMN_FIXED = 0x20,    // PDF: fixed-pitch font
  QELCOLUMN_NOGROUP = 0x40,  // numeric without thousands separators
};

constexpr uint32_t QELREPORT_MAX_COLUMNS = 64;
constexpr size_t QELREPORT_LINE_SIZE = 2048;    // text line, terminator included
constexpr size_t QELREPORT_RECORD_SIZE = 1024;  // one formatted record line, terminator included
constexpr size_t QELREPORT_CAPTION_SIZE = 64;
constexpr size_t QELREPORT_TITLE_MAX = 132;         // title override: its first 132 characters
constexpr size_t QELREPORT_DELETE_LIST_SIZE = 128;  // column-delete list, terminator included

struct QelReportColumn {
  uint32_t width = 0;
  uint32_t start = 0;  // position in the text line
  uint32_t flags = 0;
  float pdfX = 0;      // x on the current PDF page
  float pdfWidth = 0;  // width in PDF units
  char caption[QELREPORT_CAPTION_SIZE] = {};
};

struct QelReportJsonDelete {
  void operator()(cJSON* json) const;
};

// Writes its own lines under the text heading.
using QelReportExtra = std::function<void(QelReport&)>;

struct QelReport {
  uint32_t columnCount = 0;
  uint32_t hiddenWidth = 0;  // widths of the columns hidden by the delete list
  uint32_t lineWidth = 0;    // indent preset by the caller, plus width + 1 per column
  uint32_t format = QELREPORT_TEXT;
  std::unique_ptr<cJSON, QelReportJsonDelete> jsonRoot;
  cJSON* jsonHeading = nullptr;
  cJSON* jsonRecords = nullptr;
  std::string title;                    // latest heading title
  std::string notes;                    // latest heading notes, formatted (PDF)
  std::optional<std::string> htmlLogo;  // KRVOREPORTHTMLLOGO, when set (even empty)
  char line[QELREPORT_LINE_SIZE] = {};
  QelReportColumn columns[QELREPORT_MAX_COLUMNS];
  std::string columnDelete;        // comma list of 1-based column numbers, at most 127 characters
  QelBatchControl* log = nullptr;  // the run's log: errors, secrets to mask; none: standard error
  FILE* output = stdout;           // text, CSV, HTML, JSON and every CGI byte go here
  QelReportPdf* pdf = nullptr;     // own state or the master's
  int pdfSaveResult = 0;
  QelReportExcel* excel = nullptr;  // own state or the master's
  uint32_t rowsSincePageBreak = 0;  // also the Excel row before a sheet is added
  uint32_t pages = 0;
  uint32_t rowOnPage = 0;  // 0: no PDF page open
  uint32_t rowsPerPage = 0;
  time_t productionTime = 0;
  QelReport* master = this;
  uint16_t reportId = 0;
  std::string titleOverride;  // KRVOREPORTTITLEnnn, at most 132 characters
  QelBatchProgress progress;
  uint8_t flags = 0;

  QelReport();
  ~QelReport();
  QelReport(const QelReport&) = delete;
  QelReport& operator=(const QelReport&) = delete;

  // Appends a column at the current line width; a 65th column, or one that would make the
  // text line longer than 2047 characters, is ignored (returns false).
  bool AddColumn(uint32_t width, const char* caption, uint32_t columnFlags);
  // One row: the "|" of the format separate its cells (a run of "|" like one) and each piece
  // is formatted on its own, so a value is never split (QelReportCells).
  int Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // One row of cells built at run time.
  int PrintCells(const QelReportCells& cells);
  // Ends the report; sub-reports before their master. Safe to call twice.
  int Term();
  // Heading of a section; the first call performs the set-up. notesFormat may be nullptr.
  int PrintHeading(const QelReportExtra& extra, const char* headingTitle, const char* notesFormat,
                   ...) __attribute__((format(printf, 4, 5)));
  // Heading whose notes are given but empty (a PDF page then keeps its notes line).
  int PrintHeadingEmptyNotes(const QelReportExtra& extra, const char* headingTitle);
  int PrintFooter();
  int PrintSeparator();
  int Force_New_Page();
  int PDF_Set_Orientation(int orientation);  // 0 portrait, 1 landscape
  int PDF_Set_OutputFile(const char* path);  // at most 4097 characters kept
  int PDF_Set_LogoFile(const char* path);    // only an existing regular file is taken
  int PrintMarker(const char* text);         // PDF only

  // Implementation state.
  std::unique_ptr<QelReportPdf> pdfOwned;
  std::unique_ptr<QelReportExcel> excelOwned;
  std::vector<std::string> jsonKeys;  // the columns' JSON keys, made at each heading
  bool hasNotes = false;              // a heading gave notes (even empty ones)
  bool ended = false;                 // Term done
  bool htmlOpen = false;              // holds a share of the HTML document of its output
};

// Zeroes and fills the caller's record: format from KRVOREPORTFORMAT or the CGI form field
// "RPT", column-delete list, CSV and HTML options, flags. log may be nullptr.
bool QelReport_Init(QelReport* report, QelBatchControl* log);

// True for the formats that keep only the rows written after a heading: PDF, Excel and JSON.
bool QelReport_NeedsHeading(const QelReport* report);

// True when every bit of mask is set in the column's flags.
bool QelReport_IsColumnFlagSet(const QelReportColumn* column, uint32_t mask);

// The numeric view of a value: grouped by three with ",", plain with QELCOLUMN_NOGROUP (zero
// then shows as one blank); a value beginning with "?" is returned unchanged.
std::string QelReport_FormatInt(std::string_view value, const QelReportColumn* column);

// The text as UTF-8 with ", &, ', <, > replaced by entities, cut after at most 505 output bytes
// (never inside a character or an entity).
std::string QelReport_HTMLEscape(std::string_view text);
