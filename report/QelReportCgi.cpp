// CGI output: header lines and the streamed body of a PDF document or workbook.
#include <cstdio>

#include "QelFormat.h"
#include "QelReportRender.h"

void QelReport_CGI_Header(QelReport& report, const char* text) {
  std::fputs(text, report.output);
  std::fputs("\r\n", report.output);
}

void QelReport_CGI_Body(QelReport& report, const void* data, size_t size) {
  QelReport_CGI_Header(report, QelFormat("Content-Length: %zu\n", size).c_str());
  std::fwrite(data, 1, size, report.output);
  std::fflush(report.output);
}
