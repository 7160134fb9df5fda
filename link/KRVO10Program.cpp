/*
 * Looks up program texts in a table built at compile time from the header's list and indexed by
 * the identifier, with a formatted fallback for numbers that have no text.
 */
#include "KRVO10Program.h"

#include <cstdio>

#include "KRVO10CodeTable.h"
#include "QelFormat.h"

namespace {

#define KRVO10_PROGRAM_TEXT(identifier, id, text) {id, text},
constexpr KRVO10CodeText kTexts[] = {KRVO10_PROGRAM_TABLE(KRVO10_PROGRAM_TEXT)};
#undef KRVO10_PROGRAM_TEXT

constexpr auto kTable = KRVO10CodeTable_Build(kTexts, nullptr);

}  // namespace

std::string KRVO10StrProgram(unsigned id) {
  // The range test must come first because id is the index. The null test sends numbers inside the
  // range without a text to the fallback.
  if (id < kTable.size() && kTable[id]) return kTable[id];
  return QelFormat("%s (%u)", "Undefined Program ID", id);
}

char* KRVO10StrProgram(unsigned id, char* text, size_t size) {
  // With size 0 the buffer is not touched, not even with a terminator.
  if (size) std::snprintf(text, size, "%s", KRVO10StrProgram(id).c_str());
  return text;
}
