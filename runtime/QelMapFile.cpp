// Map files: "key=value" lines loaded into a lookup table.
#include <cstdlib>
#include <cstring>

#include "QelBatch.h"
#include "QelFile.h"
#include "QelMap.h"
#include "QelSafeText.h"
#include "QelTextInput.h"
#include "QelUtilities.h"

namespace {

constexpr size_t kLineLimit = 1023;

}  // namespace

// Cuts in place, so afterwards line itself is the key. Only one separator is consumed: "size=a=b"
// gives the key "size" and the value "a=b".
char* QelMap_SplitLine(char* line) {
  // The key runs to the first "=", blank or tab; a line without one is all key.
  char* value = line + strcspn(line, "= \t");
  // Without a separator value stays on the terminator, giving an empty value; stepping on would
  // leave the text.
  if (*value != '\0') *value++ = '\0';
  return QelStrTrim(value);
}

// Earlier contents are overwritten without being freed, so a loaded table needs UnLoad before it
// is loaded again.
bool QelMap_String2String_Load(const char* fileName, const char* description, QelBatchControl* ctl,
                               QelMapString2String* table, uint32_t capacity) {
  if (table == nullptr) return false;
  // Every entry not yet filled is thereby an end marker, which lets UnLoad stop correctly at any
  // point of a partial load.
  memset(table, 0, sizeof *table * capacity);
  if (capacity <= 1 || fileName == nullptr) return false;
  const bool listing = fileName[0] == '-';
  const char* name = fileName + (listing ? 1 : 0);
  if (name[0] == '\0') return false;

  QelFile file;
  QELFILE_Init(file, ctl);
  if (file.fopen(name, "r", description) == nullptr) return false;

  const uint32_t room = capacity - 1;
  uint32_t items = 0;
  bool overflow = false;
  QelTextInput input(ctl, file.stream, kLineLimit, nullptr);
  while (!overflow && input.Next()) {
    char* line = input.line();
    if (line[0] == '#' || line[0] == '\0') continue;
    // Tested only when a further item arrives: with capacity 3, two items load and a third
    // overflows, while comments and empty lines after the second do no harm.
    if (items == room) {
      overflow = true;
      break;
    }
    const char* value = QelMap_SplitLine(line);
    table[items].key = strdup(line);
    table[items].value = strdup(value);
    if (table[items].key == nullptr || table[items].value == nullptr) {
      // Either copy may be null here, which free accepts. The entry is cleared before UnLoad walks
      // the table, so a key that was copied is not freed twice.
      free(const_cast<char*>(table[items].key));
      free(const_cast<char*>(table[items].value));
      table[items] = {};
      QelMap_String2String_UnLoad(table);
      (void)file.fclose();  // input: a failed close loses nothing
      return false;
    }
    ++items;
  }
  (void)file.fclose();  // input: a failed close loses nothing
  if (input.failed()) {
    QelMap_String2String_UnLoad(table);
    return false;
  }

  if (overflow) {
    if (ctl)
      ctl->Print(QEL_ERROR, 0, "You have exceeded the maximum allowable map items of %u", room);
    QelMap_String2String_UnLoad(table);
    return false;
  }
  if (ctl) {
    ctl->Print(QEL_NOTICE, 0, "Total item(s) loaded into map=%u", items);
    if (listing) {
      ctl->Print(QEL_NOTICE, 0, "---Listing items:");
      for (uint32_t j = 0; j < items; ++j) {
        ctl->Print(QEL_NOTICE, 0, "------%6.6u: Key(%s)", j + 1, QelLogSafe(table[j].key).c_str());
        ctl->Print(QEL_NOTICE, 0, "------%6.6u: Value(%s)", j + 1,
                   QelLogSafe(table[j].value).c_str());
      }
    }
  }
  return true;
}

// For tables whose texts came from the heap, not constant ones. Cleared entries make a second call
// harmless.
int QelMap_String2String_UnLoad(QelMapString2String* table) {
  for (QelMapString2String* entry = table; entry != nullptr && entry->key != nullptr; ++entry) {
    free(const_cast<char*>(entry->key));
    free(const_cast<char*>(entry->value));
    *entry = {};
  }
  return 0;
}
