// Consistency checks of a loaded import definition.
#include "ImportInternal.h"
#include "QelBatch.h"

// Checks a loaded import definition for mistakes that a single directive cannot detect, because
// they depend on how several fit together. The first pass finds translations on a field, or
// comparing against one, that neither Extract nor SetLiteral has marked as referenced. The second
// finds extracts that run past the end of the line. A problem is logged and clears the result
// without ending the pass, so one call can report several.
bool QelImport_CheckDefinition(QelImport& engine) {
  bool ok = true;
  for (const auto& field : engine.fields) {
    if (field->translations.empty()) continue;
    if (!(field->flags & QELIMPORT_REFERENCED)) {
      engine.Log(QEL_ERROR,
                 "Field %.*s is unreferenced, but has %u translations (use Extract or SetLiteral)",
                 QELIMPORT_NAME_SIZE, field->name, field->translationCount);
      ok = false;
    }
    for (const auto& translation : field->translations) {
      if (translation.compare != nullptr && !(translation.compare->flags & QELIMPORT_REFERENCED)) {
        engine.Log(QEL_ERROR,
                   "Field %.*s uses translation against unreferenced field %.*s (use Extract or "
                   "SetLiteral)",
                   QELIMPORT_NAME_SIZE, field->name, QELIMPORT_NAME_SIZE,
                   translation.compare->name);
        ok = false;
      }
    }
  }
  // Fixed slices must lie within the line.
  const bool lines = !(engine.inputFlags & QELIMPORT_ODBC);
  for (const auto& entry : engine.strings) {
    const bool slice = entry->kind == QELIMPORT_EXTRACT &&
                       !(entry->valueFlags & QELIMPORT_LITERAL) && lines &&
                       (engine.csvDelimiter == 0 || entry->offset == 0);
    // Extract's argument rules bound offset and length separately, so only the sum can overrun: on
    // the 2047-character line, offset 2040 allows length 7 but not 8.
    if (slice && entry->offset + entry->length > QELIMPORT_LINE_SIZE - 1) {
      const char* name = "";
      for (const auto& field : engine.fields) {
        if (field->source == entry.get()) name = field->name;
      }
      engine.Log(QEL_ERROR,
                 "Extract %.*s at offset %u with length %u lies beyond the %d-character line",
                 QELIMPORT_NAME_SIZE, name, entry->offset, entry->length, QELIMPORT_LINE_SIZE - 1);
      ok = false;
    }
  }
  return ok;
}
