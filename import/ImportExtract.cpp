// Extraction, cleaning and translation of field values, and the drop rules of a record.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ImportInternal.h"
#include "ImportOdbc.h"
#include "QelBatch.h"
#include "QelUtilities.h"

namespace {

// Whether an extraction is filled for the current line or row.
bool Filled(const QelImport& e, const QelImportString& entry) {
  // An entry bound to a header line is filled on that line alone and keeps its text afterwards, so
  // later records still see it. With headerCount 2, an entry of headerIndex 1 is filled when
  // indexInPage is 1, and one of headerIndex 0 from indexInPage 3 on.
  if (entry.headerIndex > 0) return e.indexInPage == entry.headerIndex;
  return e.indexInPage > e.headerCount;
}

bool IsExtraction(const QelImportString& entry) {
  return entry.kind == QELIMPORT_EXTRACT && !(entry.valueFlags & QELIMPORT_LITERAL);
}

// Epoch seconds of a time text, "0" when it does not parse.
void ConvertTime(QelImportString& entry) {
  // An empty text becomes "0" without being parsed, the same result as a text that does not match
  // the format.
  if (entry.text.empty()) {
    entry.text.assign(1, '0');
    return;
  }
  struct tm parts {};
  parts.tm_isdst = 0;
  long long seconds = 0;
  if (strptime(entry.text.c_str(), entry.timeFormat.c_str(), &parts) != nullptr) {
    // Set again because strptime writes into the same struct; mktime then reads the parts as local
    // time without daylight saving.
    parts.tm_isdst = 0;
    seconds = static_cast<long long>(mktime(&parts));
  }
  // The longest value, -9223372036854775808, takes 20 characters and a terminator, so snprintf
  // never cuts it and length is the true size.
  char number[QELIMPORT_TIME_BUFFER];
  const int length = std::snprintf(number, sizeof number, "%lld", seconds);
  entry.text.assign(number, static_cast<size_t>(length));
}

// Trim, case, truncation, removal and time conversion, in this order.
void Clean(QelImportString& entry) {
  std::string& value = entry.text;
  if (entry.valueFlags & QELIMPORT_TRIM) value = QelStrTrim(value);
  // The case change works in place and comes before the two steps below, so truncation and removal
  // characters are compared with the changed text.
  if (entry.caseMode != 0) QelStrCase(value.data(), entry.caseMode);
  if (!value.empty() && !entry.truncationChars.empty()) {
    // The first character of truncationChars that occurs at all decides the cut, not the one
    // furthest left: with ";," the value "a,b;c" is cut at the semicolon and leaves "a,b".
    for (const char c : entry.truncationChars) {
      const size_t at = value.find(c);
      if (at != std::string::npos) {
        value.resize(at);
        break;
      }
    }
  }
  if (!value.empty() && !entry.removalChars.empty()) {
    // Kept characters move forward within the same string; out never passes the character being
    // read, so nothing unread is overwritten. Removing "-" from "a-b-c" leaves "abc" with out at
    // 3.
    size_t out = 0;
    for (const char c : value) {
      if (entry.removalChars.find(c) == std::string::npos) value[out++] = c;
    }
    value.resize(out);
  }
  if (!entry.timeFormat.empty()) ConvertTime(entry);
}

}  // namespace

bool QelImport_ExtractLine(QelImport& e) {
  uint32_t columns = 0;
  char** split = nullptr;
  if (e.csvDelimiter != 0) {
    // The parser works on a copy, which leaves e.line whole for entries read by position. Only
    // lineLength characters are taken, so the reader's blank padding does not reach the last
    // column.
    e.csvCopy.assign(e.line, e.lineLength);
    columns = QELCSV_Parse(e.csvCopy.data(), e.csvCopy.size(), e.csvDelimiter, e.csvFields);
    split = columns > 0 ? e.csvFields.At<char*>(0) : nullptr;
  }
  for (const auto& pointer : e.strings) {
    QelImportString& entry = *pointer;
    if (!IsExtraction(entry) || !Filled(e, entry)) continue;
    // In CSV mode an offset counts columns from 1; offset 0 falls through to the branch by
    // position and takes the start of the raw line.
    if (e.csvDelimiter != 0 && entry.offset > 0) {
      if (entry.offset <= columns) {
        const char* column = split[entry.offset - 1];
        entry.text.assign(column, strnlen(column, entry.length));
      } else {
        // A line with too few columns must empty the entry, or the value of an earlier record
        // would remain in it.
        entry.text.clear();
      }
    } else {
      // A short line is read on into its blank padding: offset 3 and length 4 on a line of 5
      // characters give two characters and two blanks, which stay unless the entry is trimmed.
      entry.text.assign(e.line + entry.offset, entry.length);
    }
    Clean(entry);
  }
  if (e.csvDelimiter != 0) e.csvFields.count = 0;
  return true;
}

bool QelImport_ExtractRow(QelImport& e, void* odbc) {
  auto& session = *static_cast<QelImportOdbc*>(odbc);
  // A driver hands a column's data out once per row: each column is read once, at the widest
  // width any extraction filled for this row asks of it, and every extraction takes its share.
  struct ColumnValue {
    uint32_t column;
    std::string text;
  };
  std::vector<ColumnValue> row;
  bool ok = true;
  std::vector<char> buffer;
  for (const auto& pointer : e.strings) {
    QelImportString& entry = *pointer;
    if (!IsExtraction(entry) || !Filled(e, entry)) continue;
    auto value = std::find_if(row.begin(), row.end(),
                              [&](const ColumnValue& v) { return v.column == entry.offset; });
    if (value == row.end()) {
      // If two entries ask column 3 for 10 and 40 characters, the column is read once at 40 and
      // the first entry keeps the leading 10.
      uint32_t width = 0;
      for (const auto& other : e.strings) {
        if (IsExtraction(*other) && other->offset == entry.offset && Filled(e, *other))
          width = std::max(width, other->length);
      }
      buffer.resize(static_cast<size_t>(width) + 1);
      // Read leaves the buffer empty on failure, so the loop can finish the row with an empty text
      // while ok remembers the failure. NULL and truncated columns do not fail the row.
      if (session.Read(entry.offset, buffer.data(), buffer.size()) ==
          QelImportOdbc::Column::Failed) {
        ok = false;
      }
      value = row.insert(row.end(), ColumnValue{entry.offset, buffer.data()});
    }
    entry.text.assign(value->text, 0, entry.length);
    Clean(entry);
  }
  return ok;
}

void QelImport_Translate(QelImport& e) {
  for (const auto& pointer : e.fields) {
    QelImportField& field = *pointer;
    field.matchedTranslation = 0;
    if (field.source == nullptr) {
      field.value = nullptr;
      continue;
    }
    // The value points into the text of its source and holds only until that text is assigned
    // again by the next extraction.
    field.value = field.source->text.c_str();
    const size_t valueLength = field.source->text.size();
    for (size_t i = 0; i < field.translations.size(); ++i) {
      const QelImportTranslation& t = field.translations[i];
      // This first pass takes plain translations only. The first match wins, and its number is
      // stored counting from 1 because 0 means no match.
      if (t.compare != nullptr) continue;
      if (QelFilter(t.pattern.c_str(), field.value, t.pattern.size(), valueLength)) {
        field.matchedTranslation = static_cast<uint32_t>(i + 1);
        field.source->translated = QelStrWildReplace(field.source->text, t.replacement);
        field.value = field.source->translated.c_str();
        break;
      }
    }
  }
  // Compare translations see every value as step 1 left it, whatever the order of the fields:
  // all matches are decided first, then applied.
  struct Pending {
    QelImportField* field;
    uint32_t matched;
    std::string value;
  };
  std::vector<Pending> pending;
  for (const auto& pointer : e.fields) {
    QelImportField& field = *pointer;
    if (field.source == nullptr) continue;
    for (size_t i = 0; i < field.translations.size(); ++i) {
      const QelImportTranslation& t = field.translations[i];
      if (t.compare == nullptr) continue;
      // A compare field without a source has a null value and is matched as an empty string.
      const char* other = t.compare->value != nullptr ? t.compare->value : "";
      if (QelFilter(t.pattern.c_str(), other, t.pattern.size(), std::strlen(other))) {
        // The pattern was tested on the other field, but the replacement is built from this
        // field's own value after the first pass. The number stored later replaces the one from
        // that pass.
        pending.push_back(
            {&field, static_cast<uint32_t>(i + 1), QelStrWildReplace(field.value, t.replacement)});
        break;
      }
    }
  }
  for (Pending& p : pending) {
    p.field->matchedTranslation = p.matched;
    p.field->source->translated = std::move(p.value);
    p.field->value = p.field->source->translated.c_str();
  }
}

bool QelImport_Excluded(QelImport& e, uint32_t recordIndex) {
  for (const auto& pointer : e.fields) {
    const QelImportField& field = *pointer;
    // Exclusions are tested on the translated value, so QelImport_Translate has to run first;
    // fields without a source cannot drop a record.
    if (field.value == nullptr || field.exclusions.empty()) continue;
    const size_t length = std::strlen(field.value);
    for (const std::string& pattern : field.exclusions) {
      if (QelFilter(pattern.c_str(), field.value, pattern.size(), length)) return true;
    }
  }
  if (!e.recordFilter.empty()) {
    char index[16];
    // The index is matched as decimal text, counted from 0, so the first line or row is "0". A
    // 32-bit number needs at most 10 digits.
    const int length = std::snprintf(index, sizeof index, "%u", recordIndex);
    if (QelFilter(e.recordFilter.c_str(), index, e.recordFilter.size(),
                  static_cast<size_t>(length))) {
      e.Log(QEL_NOTICE,
            "Excluding record index %s as it matches value set in SetRecordNumberExclusions",
            index);
      return true;
    }
  }
  return false;
}

int QelImport_Deliver(QelImport& e, uint32_t recordIndex) {
  QelImport_Translate(e);
  // Counted before the drop rules, so recordsProcessed includes dropped records. The 1 returned
  // for those leaves the lowest result kept by the readers unchanged.
  ++e.recordsProcessed;
  if (QelImport_Excluded(e, recordIndex) || !e.recordCallback) return 1;
  return e.recordCallback(e);
}
