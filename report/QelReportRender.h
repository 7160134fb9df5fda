// Renderings of the report writer, one file per format; used by QelReport.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "QelReport.h"

// The heading as every format sees it.
struct QelReportHeading {
  const QelReportExtra* extra;
  const std::string* title;  // the title override or the given title
  bool hasNotes;             // a notes format was given (even an empty one)
  bool notesFormatEmpty;     // the notes format given was ""
  std::string notes;         // the notes formatted
  time_t now;                // time of the heading call
};

// Time texts of headings: "%A, %B %d, %Y - %H:%M:%S (%Z)".
extern const char* const QELREPORT_TIME_FORMAT;

// The numeric view of a value into buffer (or the value itself when it begins with "?").
std::string_view QelReport_FormatIntR(std::string_view value, const QelReportColumn& column,
                                      char* buffer, size_t size);

void QelReport_Text_Heading(QelReport& report, const QelReportHeading& heading);
// Rows of text and CSV: the values with their lengths.
void QelReport_Text_Row(QelReport& report, char* const* values, const size_t* lengths,
                        uint32_t count);
void QelReport_Text_DashLine(QelReport& report);

void QelReport_CSV_Heading(QelReport& report);
void QelReport_CSV_Row(QelReport& report, char* const* values, const size_t* lengths,
                       uint32_t count);

// The document around HTML reports: opened at a report's first heading, closed at its Term.
void QelReport_HTML_Begin(QelReport& report);
void QelReport_HTML_End(QelReport& report);
// A report that goes without its Term: it no longer holds the document open (nothing written).
void QelReport_HTML_Leave(QelReport& report);
void QelReport_HTML_Heading(QelReport& report, const QelReportHeading& heading);
void QelReport_HTML_Row(QelReport& report, char* const* values, uint32_t count);

// The key of a caption: blanks become "-", letters lower case, the text valid UTF-8.
std::string QelReport_JSON_Key(std::string_view caption);
// The keys of the columns at a heading: a key that an earlier column of the report already has
// gets "-2", "-3" and so on, so that every row object holds each key once.
void QelReport_JSON_Keys(QelReport& report);
void QelReport_JSON_Heading(QelReport& report, const QelReportHeading& heading);
void QelReport_JSON_Row(QelReport& report, char* const* values, uint32_t count);

// One CGI header line: the text followed by CR LF.
void QelReport_CGI_Header(QelReport& report, const char* text);
// "Content-Length", then the bytes.
void QelReport_CGI_Body(QelReport& report, const void* data, size_t size);

// A page break of the report and its master.
void QelReport_PageBreak(QelReport& report);
// PDF and workbook failures: to the message log log, or standard error without one.
void QelReport_LogError(QelBatchControl* log, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// A PDF or workbook saved: its name to the message log, also a default name the run chose.
void QelReport_LogWritten(QelBatchControl* log, const std::string& path);
