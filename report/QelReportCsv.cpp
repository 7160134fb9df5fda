// Delimited-text rendering: caption line and record lines, each field followed by ",".
#include <cstdio>
#include <cstring>

#include "QelQuote.h"
#include "QelReportRender.h"
#include "QelUtilities.h"

namespace {

// A field as it stands, or quoted (RFC 4180) when it holds a comma, a quote or a line break.
void WriteField(FILE* out, const char* value) {
  if (std::strpbrk(value, ",\"\r\n") == nullptr) {
    std::fputs(value, out);
  } else {
    std::fputs(QelStrCsvQuote(value).c_str(), out);
  }
  std::fputc(',', out);
}

}  // namespace

void QelReport_CSV_Heading(QelReport& report) {
  if (report.flags & QELREPORT_CSV_NOHEADER) {
    return;
  }
  for (uint32_t i = 0; i < report.columnCount; ++i) {
    if ((report.columns[i].flags & QELCOLUMN_HIDDEN) == 0) {
      WriteField(report.output, report.columns[i].caption);
    }
  }
  std::fputc('\n', report.output);
}

void QelReport_CSV_Row(QelReport& report, char** values, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if ((report.columns[i].flags & QELCOLUMN_HIDDEN) == 0) {
      WriteField(report.output, QelStrTrim(values[i]));
    }
  }
  std::fputc('\n', report.output);
}
