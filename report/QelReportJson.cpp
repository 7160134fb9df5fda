// JSON rendering: one object per heading with a "records" array of one object per row.
#include <cjson/cJSON.h>

#include <cctype>

#include "QelDateRoutines.h"
#include "QelReportRender.h"
#include "QelUtilities.h"

void QelReport_JSON_Init(QelReport& report) {
  // Captions become keys: blanks to "-", everything else lower case.
  for (uint32_t i = 0; i < report.columnCount; ++i) {
    for (char* p = report.columns[i].caption; *p != '\0'; ++p) {
      *p = *p == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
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
  report.jsonHeading = object;
  report.jsonRecords = cJSON_AddArrayToObject(object, "records");
}

void QelReport_JSON_Row(QelReport& report, char* const* values, uint32_t count) {
  if (report.jsonRecords == nullptr) {
    return;  // rows before the first heading are not kept
  }
  cJSON* object = cJSON_CreateObject();
  cJSON_AddItemToArray(report.jsonRecords, object);
  for (uint32_t i = 0; i < count; ++i) {
    const QelReportColumn& column = report.columns[i];
    if ((column.flags & QELCOLUMN_HIDDEN) == 0) {
      cJSON_AddStringToObject(object, QelStrUtf8(column.caption).c_str(),
                              QelStrUtf8(QelStrTrim(values[i])).c_str());
    }
  }
}
