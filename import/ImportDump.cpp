// Dump (every record as a report) and List (fields, syntax, ODBC drivers and data sources).
#include <cstring>

#include "ImportInternal.h"
#include "ImportOdbc.h"
#include "QelBatch.h"

namespace {

void ResetColumns(QelReport& report) {
  report.columnCount = 0;
  report.hiddenWidth = 0;
  report.lineWidth = 1;
}

// " 0.........1.........2..." : a digit and nine dots per ten columns.
const std::string& Ruler() {
  static const std::string ruler = [] {
    std::string text = " ";
    for (int group = 0; group < 40; ++group) {
      text += static_cast<char>('0' + group % 10);
      text += ".........";
    }
    return text;
  }();
  return ruler;
}

using Lister = SQLRETURN (*)(SQLHENV, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLCHAR*,
                             SQLSMALLINT, SQLSMALLINT*);

void ListOdbc(QelReport& report, QelImportOdbc& odbc, const char* title, const char* first,
              const char* second, Lister next) {
  ResetColumns(report);
  report.AddColumn(100, first, 0);
  report.AddColumn(100, second, 0);
  report.PrintHeading(nullptr, title, nullptr);
  if (odbc.environment() != SQL_NULL_HENV) {
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
      SQLCHAR name[256] = {};
      SQLCHAR attributes[1024] = {};
      SQLSMALLINT nameLength = 0;
      SQLSMALLINT attributesLength = 0;
      const SQLRETURN rc = next(odbc.environment(), direction, name, sizeof name, &nameLength,
                                attributes, sizeof attributes, &attributesLength);
      if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
      report.Print("%.*s|%.*s", 100, reinterpret_cast<char*>(name), 100,
                   reinterpret_cast<char*>(attributes));
      direction = SQL_FETCH_NEXT;
    }
  }
  report.PrintFooter();
}

}  // namespace

int QelImport_DumpExit(QelImport& e) {
  for (const auto& field : e.fields) {
    if (field->value == nullptr) continue;
    e.report.Print("%u|%.*s|%u|%u|%s", e.recordsRead, QELIMPORT_NAME_SIZE, field->name,
                   static_cast<unsigned>(std::strlen(field->value)), field->matchedTranslation,
                   field->value);
  }
  if (!(e.inputFlags & QELIMPORT_ODBC)) {
    int length = QELIMPORT_LINE_SIZE - 2;  // the padded line without its last byte
    while (length > 0 && e.line[length - 1] == ' ') --length;
    if (e.report.format == QELREPORT_TEXT) {
      const std::string& ruler = Ruler();
      const int shown = std::min(length + 1, static_cast<int>(ruler.size()));
      std::fprintf(e.report.output, "\n%.*s\n", shown, ruler.c_str());
      std::fprintf(e.report.output, " %.*s\n\n", length, e.line);
    } else {
      // Other formats are read by programs: the line is a row of its own, with no field name;
      // the ruler only helps an eye on the page.
      e.report.Print("%u| |%d| |%.*s", e.recordsRead, length, length, e.line);
    }
  }
  return 1;
}

bool QelImport::Dump() {
  ResetColumns(report);
  report.AddColumn(5, "Rec.", QELCOLUMN_RIGHT);
  report.AddColumn(20, "Field", 0);
  report.AddColumn(6, "Length", QELCOLUMN_RIGHT);
  report.AddColumn(6, "Trans.", QELCOLUMN_RIGHT);
  report.AddColumn(100, "Value", 0);
  // Empty notes, not none: no notes line in text, but a notes line on PDF pages.
  report.PrintHeadingEmptyNotes(nullptr, "Import Dump Report");
  QelImportCallback saved = std::move(recordCallback);
  QelImportCallback savedCut = std::move(cutRecordCallback);
  recordCallback = QelImport_DumpExit;
  cutRecordCallback = nullptr;
  const bool result = Run();
  report.PrintFooter();
  recordCallback = std::move(saved);
  cutRecordCallback = std::move(savedCut);
  return result;
}

void QelImport::List() {
  ResetColumns(report);
  report.AddColumn(4, "Seq.", 0);
  report.AddColumn(20, "Field", 0);
  report.PrintHeading(nullptr, "Import Engine Fields", nullptr);
  unsigned number = 0;
  for (const auto& field : fields) {
    report.Print("%u|%.*s", ++number, QELIMPORT_NAME_SIZE, field->name);
  }
  report.PrintFooter();

  interpreter.List(nullptr, &report);

  QelImportOdbc odbc(*this);
  (void)odbc.Environment();  // without one the two lists stay empty
  ListOdbc(report, odbc, "ODBC Driver List", "Driver", "Attributes", SQLDrivers);
  ListOdbc(report, odbc, "ODBC Data Source List", "DSN", "Description", SQLDataSources);
}
