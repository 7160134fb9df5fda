// JSON rendering: one object per heading with a "records" array of one object per row.
#include <cjson/cJSON.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "QelDateRoutines.h"
#include "QelReportRender.h"
#include "QelUtilities.h"

std::string QelReport_JSON_Key(std::string_view caption) {
  std::string key(caption);
  for (char& c : key) {
    c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return QelStrUtf8(key);
}

void QelReport_JSON_Keys(QelReport& report) {
  // Hidden columns take part, so that hiding one never renames another.
  report.jsonKeys.clear();
  std::set<std::string> used;
  for (uint32_t i = 0; i < report.columnCount; ++i) {
    const QelReportColumn& column = report.columns[i];
    const std::string base = QelReport_JSON_Key(
        std::string_view(column.caption, strnlen(column.caption, sizeof column.caption)));
    std::string key = base;
    for (unsigned n = 2; !used.insert(key).second; ++n) {
      key = base + "-" + std::to_string(n);
    }
    report.jsonKeys.push_back(std::move(key));
  }
}

void QelReport_JSON_Heading(QelReport& report, const QelReportHeading& heading) {
  if (!report.jsonRoot) {
    return;
  }
  cJSON* object = cJSON_CreateObject();
  cJSON_AddItemToArray(report.jsonRoot.get(), object);
  cJSON_AddStringToObject(object, "title", QelStrUtf8(*heading.title).c_str());
  cJSON_AddStringToObject(object, "creation_time",
                          QelStrUtf8(QelTimeAsString(heading.now, QELREPORT_TIME_FORMAT)).c_str());
  if (report.reportId != 0) {
    cJSON_AddNumberToObject(object, "report_id", report.reportId);
  }
  // The notes as the text heading shows them.
  if (heading.hasNotes && !heading.notesFormatEmpty) {
    cJSON_AddStringToObject(object, "notes", QelStrUtf8(heading.notes).c_str());
  }
  QelReport_JSON_Keys(report);
  report.jsonHeading = object;
  report.jsonRecords = cJSON_AddArrayToObject(object, "records");
}

void QelReport_JSON_Row(QelReport& report, char* const* values, uint32_t count) {
  if (report.jsonRecords == nullptr) {
    return;  // rows before the first heading are not kept
  }
  cJSON* object = cJSON_CreateObject();
  cJSON_AddItemToArray(report.jsonRecords, object);
  // Columns added after the heading have no key and are left out.
  for (uint32_t i = 0; i < count && i < report.jsonKeys.size(); ++i) {
    const QelReportColumn& column = report.columns[i];
    if ((column.flags & QELCOLUMN_HIDDEN) == 0) {
      cJSON_AddStringToObject(object, report.jsonKeys[i].c_str(),
                              QelStrUtf8(QelStrTrim(values[i])).c_str());
    }
  }
}
