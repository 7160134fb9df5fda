/*
 * Turns headings and rows into text, CSV, HTML, JSON, PDF or Excel, with the format chosen once
 * from the CGI form or the environment. QelReport_Init comes first, then the columns, then
 * headings, rows and footers, and Term last. The first heading applies the column deletions, title
 * override and drop switch, so the columns and the report id must be in place by then. Text, CSV
 * and HTML go out as the calls are made, while JSON is collected in memory and written by Term.
 * Sub-reports share their master's page counters, and only the master finishes PDF and Excel
 * documents.
 */
#include "QelReport.h"

#include <cjson/cJSON.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "QelBatch.h"
#include "QelCgiForm.h"
#include "QelFormat.h"
#include "QelMap.h"
#include "QelOutput.h"
#include "QelReportCells.h"
#include "QelReportExcel.h"
#include "QelReportPdf.h"
#include "QelReportRender.h"
#include "QelSafeText.h"
#include "QelUtilities.h"

namespace {

const QelMapString2Int kFormats[] = {
    {"text", QELREPORT_TEXT, 0},
    {"csv", QELREPORT_CSV, 0},
    {"pdf", QELREPORT_PDF, 0},
    {"html", QELREPORT_HTML, 0},
    {"excel", QELREPORT_EXCEL, 0},
    {"json", QELREPORT_JSON, 0},
    {nullptr, 0, 0},
};

constexpr size_t kPathMax = QELPDF_PATH_SIZE - 1;

// The value of an environment variable named "%s%3.3u" (name, report id), or nullptr.
const char* IndexedEnv(const char* name, uint16_t id) {
  // The id is padded to three digits, so KRVOREPORTTITLE with id 7 becomes KRVOREPORTTITLE007.
  return std::getenv(QelFormat("%s%3.3u", name, id).c_str());
}

std::string Bounded(const char* text, size_t limit) {
  return std::string(text, strnlen(text, limit));
}

// At most limit bytes of a text that is shown, never cutting a character.
std::string BoundedText(const char* text, size_t limit) {
  // Passes on one byte more than the limit, so that QelTextCut sees that the text goes on and can
  // choose the cut itself.
  return QelTextCut(std::string_view(text, strnlen(text, limit + 1)), limit);
}

// Hides the columns of the delete list; a column listed twice is counted once.
void RemoveColumns(QelReport& report) {
  report.hiddenWidth = 0;
  const std::string& list = report.columnDelete;
  size_t begin = 0;
  // The <= lets the item after the last comma be handled as well; begin then moves past the end
  // and stops the loop. An empty or non-numeric item reads as 0 and is ignored.
  while (begin <= list.size()) {
    size_t end = list.find(',', begin);
    if (end == std::string::npos) {
      end = list.size();
    }
    std::string item = list.substr(begin, end - begin);
    long n = std::strtol(item.c_str(), nullptr, 10);
    // The list counts columns from 1, the array from 0, so item 2 hides columns[1].
    if (n >= 1 && n <= 31) {
      QelReportColumn& column = report.columns[n - 1];
      if ((column.flags & QELCOLUMN_HIDDEN) == 0) {
        column.flags |= QELCOLUMN_HIDDEN;
        report.hiddenWidth += column.width;
      }
    }
    begin = end + 1;
  }
}

// The first heading: column deletion, format set-up with CGI headers, title override, drop.
void SetUp(QelReport& report) {
  const uint16_t id = report.reportId;
  if (id != 0) {
    if (const char* list = IndexedEnv("KRVOREPORTCOLUMNDELETE", id)) {
      // A list for this report id replaces the general one read in QelReport_Init; the two are not
      // merged.
      report.columnDelete = Bounded(list, QELREPORT_DELETE_LIST_SIZE - 1);
    }
  }
  if (!report.columnDelete.empty()) {
    RemoveColumns(report);
  }
  // A sub-report writes into its master's response, which has sent the header already.
  const bool cgi = (report.flags & QELREPORT_CGI) != 0 && report.master == &report;
  switch (report.format) {
    case QELREPORT_TEXT:
    case QELREPORT_CSV:
      if (cgi) {
        QelReport_CGI_Header(report, "Content-Type: text/plain;\n");
      }
      break;
    case QELREPORT_HTML:
      if (cgi) {
        QelReport_CGI_Header(report, "Content-Type: text/html;\n");
      }
      break;
    case QELREPORT_PDF:
      QelReport_PDF_Init(report);
      break;
    case QELREPORT_EXCEL:
      QelReport_Excel_Init(report);
      break;
    case QELREPORT_JSON:
      if (cgi) {
        QelReport_CGI_Header(report, "Content-Type: application/json;\n");
      }
      break;
    default:
      break;
  }
  if (id != 0) {
    if (const char* title = IndexedEnv("KRVOREPORTTITLE", id)) {
      report.titleOverride = BoundedText(title, QELREPORT_TITLE_MAX);
    }
    // The variable only has to exist, even an empty value drops the report. Changing the format
    // makes the later format switches match no case, so headings, rows and footers print nothing.
    if (IndexedEnv("KRVODROPREPORT", id) != nullptr) {
      report.flags |= QELREPORT_DROP;
      report.format = QELREPORT_DROPPED;
    }
  }
  if (report.format == QELREPORT_HTML) {
    QelReport_HTML_Begin(report);
  }
  report.flags |= QELREPORT_HEADING_DONE;
}

}  // namespace

const char* const QELREPORT_TIME_FORMAT = "%A, %B %d, %Y - %H:%M:%S (%Z)";

void QelReportJsonDelete::operator()(cJSON* json) const { cJSON_Delete(json); }

QelReport::QelReport() = default;
QelReport::~QelReport() { QelReport_HTML_Leave(*this); }

bool QelReport_Init(QelReport* report, QelBatchControl* log) {
  // Rebuilds the object in place, so report must point to a constructed QelReport. Columns, title
  // and documents of an earlier use are gone afterwards.
  std::destroy_at(report);
  std::construct_at(report);
  QelReport& r = *report;
  r.pdfOwned = std::make_unique<QelReportPdf>();
  r.pdf = r.pdfOwned.get();
  r.excelOwned = std::make_unique<QelReportExcel>();
  r.excel = r.excelOwned.get();
  r.log = log;
  r.productionTime = std::time(nullptr);
  r.jsonRoot.reset(cJSON_CreateArray());

  std::string name;
  bool named = false;
  // Under CGI only the form field RPT can name the format; KRVOREPORTFORMAT is not consulted, even
  // if the field is missing.
  if (QelCgi_Active()) {
    r.flags |= QELREPORT_CGI;
    named = QelCgi_FormValue("RPT", name);
  } else if (const char* value = std::getenv("KRVOREPORTFORMAT")) {
    name = value;
    named = true;
  }
  if (named) {
    int found[2] = {QELREPORT_TEXT, 0};
    QelMap_String2Int_Get(kFormats, name.c_str(), found, QELMAP_NOCASE);
    r.format = static_cast<uint32_t>(found[0]);
  }
  if (const char* list = std::getenv("KRVOREPORTCOLUMNDELETE")) {
    r.columnDelete = Bounded(list, QELREPORT_DELETE_LIST_SIZE - 1);
  }
  if (r.format == QELREPORT_CSV && std::getenv("KRVOCSVNOHEADER") != nullptr) {
    r.flags |= QELREPORT_CSV_NOHEADER;
  }
  if (r.format == QELREPORT_HTML) {
    if (const char* logo = std::getenv("KRVOREPORTHTMLLOGO")) {
      r.htmlLogo = logo;
    }
  }
  // Both flags follow from the format just chosen: HTML gets both, JSON neither. They are not
  // worked out again if the format changes later.
  if (r.format == QELREPORT_TEXT || r.format == QELREPORT_HTML || r.format == QELREPORT_PDF) {
    r.flags |= QELREPORT_PAGED;
  }
  if (r.format == QELREPORT_CSV || r.format == QELREPORT_HTML || r.format == QELREPORT_EXCEL) {
    r.flags |= QELREPORT_FULL_VALUES;
  }
  QelBatchProgress_Init(&r.progress, nullptr, 30);
  return true;
}

bool QelReport_NeedsHeading(const QelReport* report) {
  return report->format == QELREPORT_PDF || report->format == QELREPORT_EXCEL ||
         report->format == QELREPORT_JSON;
}

bool QelReport_IsColumnFlagSet(const QelReportColumn* column, uint32_t mask) {
  // True only if all bits of mask are set. A mask of two flags does not match a column that has
  // just one of them.
  return (column->flags & mask) == mask;
}

void QelReport_PageBreak(QelReport& report) {
  report.rowsSincePageBreak = 0;
  report.rowOnPage = 0;
  // The master's counters are reset too, since its sub-reports print on the same pages. For a main
  // report master is the report itself and this repeats the lines above.
  report.master->rowsSincePageBreak = 0;
  report.master->rowOnPage = 0;
}

void QelReport_LogError(QelBatchControl* log, const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (log != nullptr) {
    log->VPrint(QEL_ERROR, 0, format, args);
  } else {
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
  }
  va_end(args);
}

void QelReport_LogWritten(QelBatchControl* log, const std::string& path) {
  if (log == nullptr) return;
  log->Print(QEL_INFO, 0, "Report file written: %s", QelLogSafe(path).c_str());
}

bool QelReport::AddColumn(uint32_t width, const char* caption, uint32_t columnFlags) {
  // Each column takes its width plus one separator, and the whole line must fit the fixed line
  // size. The sum is done in 64 bits so that a huge width cannot wrap and pass. After a refusal
  // the report is unchanged.
  if (columnCount >= QELREPORT_MAX_COLUMNS ||
      uint64_t{lineWidth} + width + 1 > QELREPORT_LINE_SIZE - 1) {
    return false;
  }
  QelReportColumn& column = columns[columnCount++];
  column = QelReportColumn{};
  column.width = width;
  // Widths 6 and 40 start at 0 and 7 and leave lineWidth at 48.
  column.start = lineWidth;
  column.flags = columnFlags;
  if (caption != nullptr) {
    const std::string kept = BoundedText(caption, QELREPORT_CAPTION_SIZE - 1);
    // The column was just cleared and the text is at least one byte shorter than the field, so the
    // caption stays NUL-terminated.
    std::memcpy(column.caption, kept.data(), kept.size());
  }
  lineWidth += width + 1;
  return true;
}

int QelReport::Print(const char* format_, ...) {
  QelReportCells cells(*this);
  va_list args;
  va_start(args, format_);
  cells.VPrintf(format_, &args);
  va_end(args);
  return PrintCells(cells);
}

// Common end of Print and of callers that build their cells themselves. Cells beyond the last
// column are dropped.
int QelReport::PrintCells(const QelReportCells& cells) {
  progress.Click();
  ++rowsSincePageBreak;
  const uint32_t count = std::min(cells.count, columnCount);
  // CSV and JSON name every field: a column without a value has an empty one, so a reader
  // finds as many fields as captions in every line and every key in every object.
  char empty[] = "";
  char* every[QELREPORT_MAX_COLUMNS];
  size_t lengths[QELREPORT_MAX_COLUMNS];
  // With 11 columns and a row of 9 cells, CSV and JSON get 11 values, the last two empty; the
  // other formats get the count of 9 and stop there.
  for (uint32_t i = 0; i < columnCount; ++i) {
    every[i] = i < count ? cells.values[i] : empty;
    lengths[i] = i < count ? cells.lengths[i] : 0;
  }
  const uint32_t all = columnCount;

  switch (format) {
    case QELREPORT_TEXT:
      QelReport_Text_Row(*this, every, lengths, count);
      break;
    case QELREPORT_CSV:
      QelReport_CSV_Row(*this, every, lengths, all);
      break;
    case QELREPORT_HTML:
      QelReport_HTML_Row(*this, every, count);
      break;
    case QELREPORT_JSON:
      QelReport_JSON_Row(*this, every, all);
      break;
    case QELREPORT_PDF:
      QelReport_PDF_Row(*this, every, count);
      break;
    case QELREPORT_EXCEL:
      QelReport_Excel_Row(*this, every, count);
      break;
    default:
      break;
  }
  return 1;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-zero-length"
int QelReport::PrintHeadingEmptyNotes(const QelReportExtra& extra, const char* headingTitle) {
  // An empty format is not the same as a null one: it sets both the notes-given and the
  // notes-empty mark in the heading, while null means no notes at all.
  return PrintHeading(extra, headingTitle, "");
}
#pragma GCC diagnostic pop

int QelReport::PrintHeading(const QelReportExtra& extra, const char* headingTitle,
                            const char* notesFormat, ...) {
  // Has to come before the title and the format switch, as SetUp can replace both.
  if ((flags & QELREPORT_HEADING_DONE) == 0) {
    SetUp(*this);
  }
  std::string effectiveTitle =
      !titleOverride.empty() ? titleOverride : std::string(headingTitle ? headingTitle : "");
  QelReportHeading heading{&extra,
                           &effectiveTitle,
                           notesFormat != nullptr,
                           notesFormat != nullptr && *notesFormat == '\0',
                           {},
                           std::time(nullptr)};
  if (notesFormat != nullptr) {
    va_list args;
    va_start(args, notesFormat);
    // Secrets are masked here, before the text is handed to a renderer, so that no format has to
    // do it.
    heading.notes = QelBatch_MaskSecrets(log, QelVFormat(notesFormat, args));
    va_end(args);
  }
  switch (format) {
    case QELREPORT_TEXT:
      QelReport_Text_Heading(*this, heading);
      break;
    case QELREPORT_CSV:
      QelReport_CSV_Heading(*this);
      break;
    case QELREPORT_HTML:
      QelReport_HTML_Heading(*this, heading);
      break;
    case QELREPORT_JSON:
      QelReport_JSON_Heading(*this, heading);
      break;
    case QELREPORT_PDF:
      QelReport_PDF_Heading(*this, heading);
      break;
    case QELREPORT_EXCEL:
      QelReport_Excel_Heading(*this);
      break;
    default:
      break;
  }
  return 1;
}

// Closes what the heading opened. JSON and Excel need nothing here, as their content is completed
// in Term.
int QelReport::PrintFooter() {
  switch (format) {
    case QELREPORT_CSV:
      std::fputc('\n', output);
      break;
    case QELREPORT_TEXT:
      QelReport_Text_DashLine(*this);
      break;
    case QELREPORT_HTML:
      std::fputs("</table><p></p>", output);
      break;
    case QELREPORT_PDF:
      QelReport_PDF_Footer(*this);
      break;
    default:
      break;
  }
  return 1;
}

int QelReport::PrintSeparator() {
  switch (format) {
    case QELREPORT_CSV:
      std::fputc('\n', output);
      break;
    case QELREPORT_TEXT:
      QelReport_Text_DashLine(*this);
      break;
    default:
      // Formats without a separator line only have their page counters reset, so nothing is
      // written at this point.
      QelReport_PageBreak(*this);
      break;
  }
  return 1;
}

int QelReport::Force_New_Page() {
  QelReport_PageBreak(*this);
  return 1;
}

int QelReport::PrintMarker(const char* text) {
  if (format == QELREPORT_PDF) {
    QelReport_PDF_Marker(*this, text != nullptr ? text : "");
  }
  return 1;
}

int QelReport::PDF_Set_Orientation(int orientation) {
  if (pdf == nullptr || orientation < 0 || orientation > 1) {
    return 0;
  }
  pdf->orientation = orientation;
  return 1;
}

int QelReport::PDF_Set_OutputFile(const char* path) {
  if (pdf == nullptr || path == nullptr) {
    return 0;
  }
  pdf->outputPath = Bounded(path, kPathMax);
  // Records that the path was chosen by the caller and is no longer the default.
  pdf->defaultOutputPath = false;
  return 1;
}

int QelReport::PDF_Set_LogoFile(const char* path) {
  struct stat info;
  // The logo must exist as a regular file at the time of the call. Otherwise 0 is returned and an
  // earlier logo is kept.
  if (pdf == nullptr || path == nullptr || stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
    return 0;
  }
  pdf->logoPath = Bounded(path, kPathMax);
  return 1;
}

int QelReport::Term() {
  // Makes a second call harmless: it returns 0 and writes nothing again.
  if (ended) {
    return 0;
  }
  ended = true;
  // A run ended by an interrupt finishes no report: a file keeps what it held, and standard
  // output the whole lines it has.
  if (QelBatch_Ending()) return 1;
  // A sub-report leaves the documents alone, since its master may still add pages or rows to them.
  if (master == this) {
    if (pdf != nullptr) {
      QelReport_PDF_Term(*this);
    }
    if (excel != nullptr) {
      QelReport_Excel_Term(*this);
    }
  }
  title.clear();
  notes.clear();
  htmlLogo.reset();
  // An unused report (no heading) adds nothing to the output.
  const bool shown = (flags & QELREPORT_HEADING_DONE) != 0;
  if (format == QELREPORT_HTML && shown) {
    QelReport_HTML_End(*this);
  }
  // The tree that headings and rows have built is written here in one piece, so a JSON report
  // whose Term is not reached produces no output.
  if (format == QELREPORT_JSON && shown && jsonRoot) {
    if (char* text = cJSON_Print(jsonRoot.get())) {
      QelOutput_Write(output, text, std::strlen(text));
      cJSON_free(text);
    }
  }
  jsonRoot.reset();
  // Both point into the tree just released, so they are cleared along with it.
  jsonHeading = nullptr;
  jsonRecords = nullptr;
  QelOutput_Flush(output, output == stdout ? kQelStandardOutput : "report output");
  // The PDF and Excel states stay until the record goes, so that a sub-report that outlives
  // its master's Term finds a released document rather than freed memory.
  return 1;
}
