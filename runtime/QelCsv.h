// Splitting one delimited line into fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QelArray.h"

// Initialises array (elements are char*) and splits length bytes of line (or up to its first
// NUL) at separator, in place; fields point into line. line holds length + 1 bytes: the byte
// after the walk ends the last field. Returns the number of fields, 0 when a field could not be
// stored (no memory): a line always has at least one.
uint32_t QELCSV_Parse(char* line, size_t length, char separator, QelArray& array);
// Unquotes one field in place and appends its address to array; false when it could not be
// stored.
[[nodiscard]] bool QELCSV_Add(char* field, QelArray& array);
