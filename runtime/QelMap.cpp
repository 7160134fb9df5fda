// Lookups in constant tables.
#include "QelMap.h"

#include <strings.h>

#include <cstring>

#include "QelFilter.h"

// A null text counts as empty, so it matches only a table key equal to "" or a pattern that
// accepts empty text. A null table key matches nothing in any mode.
bool QelMap_Compare(const char* text, const char* tableKey, int mode) {
  if (text == nullptr) text = "";
  if (tableKey == nullptr) return false;
  switch (mode) {
    case QELMAP_NOCASE:
      return strlen(text) == strlen(tableKey) && strcasecmp(text, tableKey) == 0;
    case QELMAP_FILTER:
      return QelFilter(tableKey, text, strlen(tableKey), strlen(text));
    default:
      return strcmp(text, tableKey) == 0;
  }
}

namespace {

// Scans linearly until the null end key, so a table without that entry would be read past its end;
// a null table simply finds nothing. In filter mode a broad pattern hides narrower ones listed
// after it.
template <typename Entry>
const Entry* Find(const Entry* table, const char* key, int mode) {
  for (const Entry* entry = table; entry != nullptr && entry->key != nullptr; ++entry) {
    if (QelMap_Compare(key, entry->key, mode)) return entry;
  }
  return nullptr;
}

}  // namespace

bool QelMap_String2Int_Get(const QelMapString2Int* table, const char* key, int out[2], int mode) {
  const QelMapString2Int* entry = Find(table, key, mode);
  if (entry == nullptr) return false;
  out[0] = entry->value1;
  out[1] = entry->value2;
  return true;
}

bool QelMap_String2Ptr_Get(const QelMapString2Ptr* table, const char* key, void** out, int mode) {
  const QelMapString2Ptr* entry = Find(table, key, mode);
  if (entry == nullptr) return false;
  *out = entry->value;
  return true;
}

// Hands out the table's own pointer, not a copy: a value from a loaded map is no longer valid
// after QelMap_String2String_UnLoad.
bool QelMap_String2String_Get(const QelMapString2String* table, const char* key, const char** out,
                              int mode) {
  const QelMapString2String* entry = Find(table, key, mode);
  if (entry == nullptr) return false;
  *out = entry->value;
  return true;
}
