// Lookup tables of the programs and tables loaded from map files. A table ends with an
// entry whose key is nullptr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct QelBatchControl;

struct QelMapString2Int {
  const char* key;
  int value1;
  int value2;
};

struct QelMapString2Ptr {
  const char* key;
  void* value;
};

struct QelMapString2String {
  const char* key;
  const char* value;
};

// Comparison modes: any other value compares exactly.
constexpr int QELMAP_NOCASE = 2;  // equal ignoring case
constexpr int QELMAP_FILTER = 3;  // the table key is a QelFilter pattern

bool QelMap_Compare(const char* text, const char* tableKey, int mode);
// The first entry that compares equal wins; out is left unchanged when none does.
bool QelMap_String2Int_Get(const QelMapString2Int* table, const char* key, int out[2], int mode);
[[nodiscard]] bool QelMap_String2Ptr_Get(const QelMapString2Ptr* table, const char* key, void** out,
                                         int mode);
[[nodiscard]] bool QelMap_String2String_Get(const QelMapString2String* table, const char* key,
                                            const char** out, int mode);

// Loads a map file (key, then "=", blank or tab, then value) into table, which has room for
// capacity entries including the end marker. The keys and values are heap texts released by
// QelMap_String2String_UnLoad. A leading "-" on fileName lists the items loaded.
[[nodiscard]] bool QelMap_String2String_Load(const char* fileName, const char* description,
                                             QelBatchControl* ctl, QelMapString2String* table,
                                             uint32_t capacity);
int QelMap_String2String_UnLoad(QelMapString2String* table);

// Cuts line at its first "=", blank or tab (the key) and returns the trimmed rest (the value).
char* QelMap_SplitLine(char* line);
