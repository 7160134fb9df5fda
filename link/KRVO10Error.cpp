/*
 * Turns return codes into texts by indexing a 256-entry table that is built at compile time from
 * the list in KRVO10Error.h. Both functions read that one table, so they agree for every code.
 */
#include "KRVO10Error.h"

#include <cstdio>

#include "KRVO10CodeTable.h"

namespace {

// The name is dropped here; the enum in the header takes it from the same list.
constexpr KRVO10CodeText kTexts[] = {
#define KRVO10_RETURN_CODE_TEXT(name, code, text) {code, text},
    KRVO10_RETURN_CODES(KRVO10_RETURN_CODE_TEXT)
#undef KRVO10_RETURN_CODE_TEXT
};

// Codes missing from the list, such as 51, 63 and 108, get this fallback, while code 62 is listed
// with an empty text and stays empty. Because the table is constexpr, a listed code above 255
// would stop the build.
constexpr auto kTable =
    KRVO10CodeTable_Build(kTexts, "Unknown Message. Perhaps your client needs upgrading!");

}  // namespace

// A code of 300 is read as 255. The pointer refers to constant text that lives as long as the
// program, so callers must not free it.
const char* KRVO10StrError(unsigned code) { return kTable[KRVO10CodeTable_Clamp(code)]; }

// A size of 0 leaves the buffer untouched; otherwise the text is cut to fit and always ends in a
// zero byte.
char* KRVO10StrError(unsigned code, char* text, size_t size) {
  if (size) std::snprintf(text, size, "%s", KRVO10StrError(code));
  return text;
}
