/*
 * Turns a function code into its name by indexing a table built at compile time from the list in
 * the header, so a lookup needs no search and no setup at run time.
 */
#include "KRVO10Function.h"

#include <cstdio>

#include "KRVO10CodeTable.h"

namespace {

#define KRVO10_FUNCTION_NAME(identifier, code, name) {code, name},
// Expands each row of the list to its code and text and drops the identifier. Codes from the
// unnamed list are not included, so 181 yields the fallback text.
constexpr KRVO10CodeText kNames[] = {KRVO10_FUNCTION_TABLE(KRVO10_FUNCTION_NAME)};
#undef KRVO10_FUNCTION_NAME

// The second argument is the text for codes without a row, so a lookup gives printable text for
// these as well.
constexpr auto kTable = KRVO10CodeTable_Build(kNames, "Unknown Function");

}  // namespace

// The code is clamped before it is used as an index, so a large value cannot reach past the table.
// The returned text is not the caller's to free.
const char* KRVO10StrFunction(unsigned code) { return kTable[KRVO10CodeTable_Clamp(code)]; }

// A size of 0 leaves the buffer untouched. With size 5, code 40 gives "Ping" in full, while code
// 33 is cut to "Logo".
char* KRVO10StrFunction(unsigned code, char* text, size_t size) {
  if (size) std::snprintf(text, size, "%s", KRVO10StrFunction(code));
  return text;
}
