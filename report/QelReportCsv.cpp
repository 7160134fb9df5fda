// Delimited-text rendering: caption line and record lines, each field followed by ",".
#include <cstdio>
#include <cstring>
#include <string_view>

#include "QelOutput.h"
#include "QelQuote.h"
#include "QelReportRender.h"
#include "QelUtilities.h"

namespace {

// Room for a line of fields that hold at most size bytes together: doubled by quoting, plus two
// quotes and a comma per field and the newline.
constexpr size_t LineRoom(size_t size) { return 2 * size + 3 * QELREPORT_MAX_COLUMNS + 1; }

// Text without the blanks (control characters and spaces) at either end.
std::string_view Trimmed(std::string_view view) {
  size_t begin = 0;
  size_t end = view.size();
  while (begin < end && QelIsBlank(view[begin])) ++begin;
  while (end > begin && QelIsBlank(view[end - 1])) --end;
  return view.substr(begin, end - begin);
}

// The line of the visible columns' fields (quoted as RFC 4180 asks when they hold a comma, a
// quote or a line break), each followed by ",", written at once.
template <size_t kFieldsSize, typename Field>
void WriteLine(QelReport& report, uint32_t count, Field field) {
  char line[LineRoom(kFieldsSize)];
  char* end = line;
  for (uint32_t i = 0; i < count; ++i) {
    if ((report.columns[i].flags & QELCOLUMN_HIDDEN) == 0) {
      end = QelStrCsvQuoteTo(field(i), end);
      *end++ = ',';
    }
  }
  *end++ = '\n';
  QelOutput_Write(report.output, line, static_cast<size_t>(end - line));
}

}  // namespace

void QelReport_CSV_Heading(QelReport& report) {
  if (report.flags & QELREPORT_CSV_NOHEADER) {
    return;
  }
  WriteLine<QELREPORT_MAX_COLUMNS * QELREPORT_CAPTION_SIZE>(
      report, report.columnCount, [&](uint32_t i) {
        const char* caption = report.columns[i].caption;
        return std::string_view(caption, strnlen(caption, QELREPORT_CAPTION_SIZE));
      });
}

void QelReport_CSV_Row(QelReport& report, char* const* values, const size_t* lengths,
                       uint32_t count) {
  WriteLine<QELREPORT_RECORD_SIZE>(
      report, count, [&](uint32_t i) { return Trimmed(std::string_view(values[i], lengths[i])); });
}
