// HTML rendering: heading table, caption row and one table row per record.
#include <cstdio>
#include <map>

#include "QelDateRoutines.h"
#include "QelFormat.h"
#include "QelOutput.h"
#include "QelReportRender.h"
#include "QelUtilities.h"

namespace {

constexpr size_t kLogoCellMax = 299;

// HTML reports that share an output share one document: reports open at the same time write
// into it, and the last of them to end closes it.
std::map<FILE*, unsigned>& OpenReports() {
  static std::map<FILE*, unsigned> open;
  return open;
}

}  // namespace

void QelReport_HTML_Begin(QelReport& report) {
  report.htmlOpen = true;
  // A missing entry counts as 0, so the first report on an output writes the document's start; a
  // second one finds 1 and adds just its own tables.
  if (OpenReports()[report.output]++ == 0) {
    QelOutput_Puts("<html><head><meta charset=\"UTF-8\"></head><body>", report.output);
  }
}

void QelReport_HTML_End(QelReport& report) {
  report.htmlOpen = false;
  auto open = OpenReports().find(report.output);
  // With two reports open, the first End takes the count from 2 to 1 and writes nothing; the
  // second reaches 0, closes the document and drops the entry, so a later report on this output
  // starts a new document. A report without an entry writes the closing tags as well.
  if (open == OpenReports().end() || --open->second == 0) {
    QelOutput_Puts("</body></html>", report.output);
    if (open != OpenReports().end()) {
      OpenReports().erase(open);
    }
  }
}

// Withdraws a report from the shared count without writing closing tags. The htmlOpen test makes a
// call after End, or a second call, do nothing, so a report is not counted down twice.
void QelReport_HTML_Leave(QelReport& report) {
  if (!report.htmlOpen) {
    return;
  }
  report.htmlOpen = false;
  auto open = OpenReports().find(report.output);
  if (open != OpenReports().end() && --open->second == 0) {
    OpenReports().erase(open);
  }
}

void QelReport_HTML_Heading(QelReport& report, const QelReportHeading& heading) {
  FILE* out = report.output;
  std::string logoCell = "<h1>Report</h1>";
  if (report.htmlLogo) {
    logoCell = QelFormat(
        "<img src=\"%s\" alt=\"Report Logo\" style=\"width:237px;height:59px;border:0;\">",
        QelReport_HTMLEscape(*report.htmlLogo).c_str());
    if (logoCell.size() > kLogoCellMax) {
      logoCell.resize(kLogoCellMax);
    }
  }
  QelOutput_Printf(out,
                   "<table width=\"100%%\"><tr><td width=\"20%%\" bgcolor=\"#ffffff\">%s</td><td "
                   "width=\"80%%\" bgcolor=\"#0A4169\"><font size=\"6\" color=\"#fff\">&nbsp; "
                   "%s</font></td></tr>",
                   logoCell.c_str(), QelReport_HTMLEscape(*heading.title).c_str());
  QelOutput_Printf(out,
                   "<tr><td width = \"20%%\" bgcolor=\"#ffffff\"></td><td width = \"80%%\" "
                   "bgcolor=\"#ffffff\">Production Time: %s</td>",
                   QelTimeAsString(heading.now, QELREPORT_TIME_FORMAT).c_str());
  // The production time row is still open here: either the notes start by closing it, or the end
  // of the table below does.
  if (heading.hasNotes && !heading.notesFormatEmpty) {
    QelOutput_Puts(
        "</tr><tr>\n<td width=\"20%\" bgcolor=\"#ffffff\"></td><td width=\"80%\" "
        "bgcolor=\"#ffffff\">Report Notes: ",
        out);
    QelOutput_Puts(QelReport_HTMLEscape(heading.notes).c_str(), out);
    QelOutput_Puts("</td>", out);
  }
  QelOutput_Puts("</tr></table>", out);
  // This second table is left open, because the record rows are appended to it.
  QelOutput_Puts("<table><tr bgcolor=\"#EEEEEE\">", out);
  for (uint32_t i = 0; i < report.columnCount; ++i) {
    if ((report.columns[i].flags & QELCOLUMN_HIDDEN) == 0) {
      QelOutput_Printf(out, "<th>%s</th>", QelReport_HTMLEscape(report.columns[i].caption).c_str());
    }
  }
  QelOutput_Puts("</tr>", out);
}

// values[i] belongs to columns[i], hidden columns included, so count must not exceed the report's
// columns.
void QelReport_HTML_Row(QelReport& report, char* const* values, uint32_t count) {
  FILE* out = report.output;
  QelOutput_Puts("<tr>", out);
  for (uint32_t i = 0; i < count; ++i) {
    const QelReportColumn& column = report.columns[i];
    if (column.flags & QELCOLUMN_HIDDEN) {
      continue;
    }
    QelOutput_Puts((column.flags & QELCOLUMN_RIGHT) ? "<td align=\"right\">" : "<td>", out);
    // Escaping keeps characters such as "<" in a value from being read as markup.
    QelOutput_Printf(out, "<tt>%s</tt></td>", QelReport_HTMLEscape(QelStrTrim(values[i])).c_str());
  }
  QelOutput_Puts("</tr>", out);
}
