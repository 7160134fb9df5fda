// Page-text rendering: heading block, caption line, record lines and dash lines.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "QelDateRoutines.h"
#include "QelOutput.h"
#include "QelReportRender.h"
#include "QelUtilities.h"

namespace {

constexpr uint32_t kLineMax = QELREPORT_LINE_SIZE - 1;  // characters of a line, room for "\n"

// A page line built left to right. Positions and widths count characters; a character may take
// several bytes (UTF-8), so the bytes of a line may outnumber its characters.
class Line {
 public:
  // Blanks up to the character position.
  void PadTo(uint64_t position) {
    position = std::min<uint64_t>(position, kLineMax);
    if (position <= column_) return;
    Fill(' ', static_cast<size_t>(position - column_));
  }
  // count times the character c (one byte).
  void Fill(char c, size_t count) {
    count = std::min<size_t>(count, kLineMax - column_);
    FillBytes(bytes_ + used_, c, count);
    used_ += count;
    column_ += static_cast<uint32_t>(count);
  }
  // The text of width characters, cut where the line ends.
  void Put(std::string_view text, size_t width) {
    const size_t room = kLineMax - column_;
    if (width > room) {
      text = text.substr(0, QelTextCutWidth(text, room));
      width = room;
    }
    CopyBytes(bytes_ + used_, text.data(), text.size());
    used_ += text.size();
    column_ += static_cast<uint32_t>(width);
  }
  // Ends the line at the character position end and writes it with its newline.
  void Write(QelReport& report, uint64_t end) {
    PadTo(end);
    bytes_[used_] = '\n';
    QelOutput_Write(report.output, bytes_, used_ + 1);
  }

 private:
  // Copies and fills of a line: a column's few bytes one by one, longer runs through the
  // library routines. For a length it can bound, GCC expands those into rep movs/stos, whose
  // start-up costs more than the call; hiding the bound keeps the call.
  static void CopyBytes(char* to, const char* from, size_t length) {
    if (length <= 16) {
      for (size_t i = 0; i < length; ++i) to[i] = from[i];
      return;
    }
    asm("" : "+r"(length));
    std::memcpy(to, from, length);
  }
  static void FillBytes(char* to, char with, size_t length) {
    if (length <= 16) {
      for (size_t i = 0; i < length; ++i) to[i] = with;
      return;
    }
    asm("" : "+r"(length));
    std::memset(to, with, length);
  }

  // Every character of a line in at most four bytes, and the newline.
  char bytes_[4 * kLineMax + 1];
  size_t used_ = 0;
  uint32_t column_ = 0;
};

// QelTextWidth, with the common all-ASCII text counted here.
size_t Width(std::string_view text) {
  unsigned char any = 0;
  for (const char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80 ? text.size() : QelTextWidth(text);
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
  Line line;
  uint32_t shift = 0;
  for (uint32_t i = 0; i < report.columnCount; ++i) {
    const QelReportColumn& column = report.columns[i];
    if (column.flags & QELCOLUMN_HIDDEN) {
      shift += column.width + 1;
      continue;
    }
    line.PadTo(uint64_t{column.start} - shift);
    if (dashes) {
      line.Fill('-', column.width);
    } else {
      const std::string_view caption(column.caption,
                                     strnlen(column.caption, QELREPORT_CAPTION_SIZE));
      const std::string_view shown = caption.substr(0, QelTextCutWidth(caption, column.width));
      line.Put(shown, Width(shown));
    }
  }
  line.Write(report, uint64_t{report.lineWidth} - std::min(shift, report.lineWidth));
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
  Line line;
  uint32_t shift = 0;
  // A number wider than its column is shown whole: the cells after it move right by as much.
  uint64_t wider = 0;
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
    size_t width = Width(shown);
    if (width > column.width) {
      if (IsNumber(shown)) {
        wider += width - column.width;
      } else {
        shown = shown.substr(0, QelTextCutWidth(shown, column.width));
        width = column.width;
      }
    } else if (column.flags & QELCOLUMN_RIGHT) {
      position += column.width - width;
    }
    line.PadTo(position);
    line.Put(shown, width);
  }
  line.Write(report, uint64_t{report.lineWidth} - std::min(shift, report.lineWidth) + wider);
}
