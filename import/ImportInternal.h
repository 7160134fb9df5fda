// Internals of the import engine shared between its source files.
#pragma once

#include "QelImport.h"

// Registers the definition functions on the engine's interpreter.
void QelImport_RegisterDefinitions(QelImport& engine);
// The checks of a loaded definition; all problems are logged before returning.
[[nodiscard]] bool QelImport_CheckDefinition(QelImport& engine);

// Readers: QELIMPORT_RUN_OK, or QELIMPORT_RUN_INPUT when the input cannot be read.
[[nodiscard]] int QelImport_ReadLines(QelImport& engine);
[[nodiscard]] int QelImport_ReadOdbc(QelImport& engine);

// Fills the extractions from the current line (or, with a statement, from its current row).
// False when an ODBC column could not be read.
bool QelImport_ExtractLine(QelImport& engine);
[[nodiscard]] bool QelImport_ExtractRow(QelImport& engine, void* statement);
void QelImport_Translate(QelImport& engine);
// True when a field exclusion or the record-number filter drops the record at index.
bool QelImport_Excluded(QelImport& engine, uint32_t recordIndex);
// Translates a record, counts it and hands it to the callback unless it is dropped;
// returns the callback's result (1 when there is none or the record was dropped).
[[nodiscard]] int QelImport_Deliver(QelImport& engine, uint32_t recordIndex);

// Smallest width of a field with a time format: epoch seconds of every day up to 2286.
constexpr uint32_t QELIMPORT_TIME_WIDTH = 10;
// Room for any converted time value.
constexpr size_t QELIMPORT_TIME_BUFFER = 24;
