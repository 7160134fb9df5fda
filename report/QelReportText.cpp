// Page-text rendering: heading block, caption line, record lines and dash lines.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "QelDateRoutines.h"
#include "QelOutput.h"
#include "QelReportRender.h"
#include "QelUtilities.h"

namespace {

constexpr uint32_t kLineMax = QELREPORT_LINE_SIZE - 1;  // room for the newline

// Copies and fills of a line: a column's few bytes one by one, longer runs through the library
// routines. For a length it can bound, GCC expands those into rep movs/stos, whose start-up
// costs more than the call; hiding the bound keeps the call.
void CopyBytes(char* to, const char* from, size_t length) {
  if (length <= 16) {
    for (size_t i = 0; i < length; ++i) to[i] = from[i];
    return;
  }
  asm("" : "+r"(length));
  std::memcpy(to, from, length);
}

void FillBytes(char* to, char with, size_t length) {
  asm("" : "+r"(length));
  std::memset(to, with, length);
}

uint32_t Clamp(uint64_t position) {
  return static_cast<uint32_t>(std::min<uint64_t>(position, kLineMax));
}

// Blanks over the line width.
void ClearLine(QelReport& report) { FillBytes(report.line, ' ', Clamp(report.lineWidth)); }

// Writes the line up to end, followed by a newline.
void WriteLine(QelReport& report, uint64_t end) {
  uint32_t length = Clamp(end);
  report.line[length] = '\n';
  QelOutput_Write(report.output, report.line, length + 1);
}

// Copies text to position, cut at the end of the line.
void Place(QelReport& report, uint64_t position, const char* text, size_t length) {
  if (position >= kLineMax) {
    return;
  }
  length = std::min<uint64_t>(length, kLineMax - position);
  CopyBytes(report.line + position, text, length);
}

// A number as a cell shows it: an optional sign, digits with "," grouping and one ".".
bool IsNumber(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  bool digit = false, point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else if (c != ',') {
      return false;
    }
  }
  return digit;
}

// The caption line, or the dash line when dashes is true.
void ColumnLine(QelReport& report, bool dashes) {
  ClearLine(report);
  uint32_t shift = 0;
  for (uint32_t i = 0; i < report.columnCount; ++i) {
    const QelReportColumn& column = report.columns[i];
    if (column.flags & QELCOLUMN_HIDDEN) {
      shift += column.width + 1;
      continue;
    }
    uint64_t position = uint64_t{column.start} - shift;
    if (dashes) {
      if (position < kLineMax) {
        std::memset(report.line + position, '-',
                    std::min<uint64_t>(column.width, kLineMax - position));
      }
    } else {
      const std::string_view caption(column.caption,
                                     strnlen(column.caption, QELREPORT_CAPTION_SIZE));
      Place(report, position, caption.data(), QelTextCutLength(caption, column.width));
    }
  }
  WriteLine(report, uint64_t{report.lineWidth} - std::min(shift, report.lineWidth));
}

}  // namespace

void QelReport_Text_DashLine(QelReport& report) { ColumnLine(report, true); }

void QelReport_Text_Heading(QelReport& report, const QelReportHeading& heading) {
  FILE* out = report.output;
  QelOutput_Puts("\n", out);
  QelOutput_Puts("             System: Vellamorn\n", out);
  if (report.reportId != 0) {
    QelOutput_Printf(out, "          Report ID: %u\n", report.reportId);
  }
  QelOutput_Printf(out, " Report Description: %s\n", heading.title->c_str());
  if (heading.hasNotes && !heading.notesFormatEmpty) {
    QelOutput_Puts("       Report Notes: ", out);
    QelOutput_Puts(heading.notes.c_str(), out);
    QelOutput_Puts("\n", out);
  }
  QelOutput_Printf(out, "    Production Time: %s\n",
                   QelTimeAsString(heading.now, QELREPORT_TIME_FORMAT).c_str());
  QelOutput_Printf(out, "       Report Width: %u bytes\n", report.lineWidth);
  if (report.hiddenWidth != 0) {
    QelOutput_Printf(out, "      Report Hidden: %u bytes\n", report.hiddenWidth);
  }
  QelOutput_Puts("\n", out);
  if (*heading.extra) {
    (*heading.extra)(report);
    QelOutput_Puts("\n", out);
  }
  ColumnLine(report, false);
  ColumnLine(report, true);
}

void QelReport_Text_Row(QelReport& report, char* const* values, const size_t* lengths,
                        uint32_t count) {
  ClearLine(report);
  uint32_t shift = 0;
  // A number wider than its column is shown whole: the cells after it move right by as much.
  uint64_t wider = 0;
  uint64_t cleared = Clamp(report.lineWidth);
  char number[32];
  for (uint32_t i = 0; i < count; ++i) {
    const QelReportColumn& column = report.columns[i];
    if (column.flags & QELCOLUMN_HIDDEN) {
      shift += column.width + 1;
      continue;
    }
    std::string_view shown(values[i], lengths[i]);
    if (column.flags & QELCOLUMN_NUMERIC) {
      shown = QelReport_FormatIntR(shown, column, number, sizeof number);
    }
    uint64_t position = uint64_t{column.start} - shift + wider;
    size_t length = shown.size();
    if (length > column.width) {
      if (IsNumber(shown)) {
        wider += length - column.width;
        const uint64_t end = Clamp(uint64_t{report.lineWidth} + wider);
        if (end > cleared) {
          std::memset(report.line + cleared, ' ', end - cleared);
          cleared = end;
        }
      } else {
        length = QelTextCutLength(shown, column.width);
      }
    } else if (column.flags & QELCOLUMN_RIGHT) {
      position += column.width - length;
    }
    Place(report, position, shown.data(), length);
  }
  WriteLine(report, uint64_t{report.lineWidth} - std::min(shift, report.lineWidth) + wider);
}
