// Output files of the PDF and Excel renderings.
#pragma once

#include <cstddef>
#include <string>

// Creates the file exclusively; on a clash tries "<stem>-1<extension>", "-2", ... Returns the
// name created (an empty file), or an empty text with the reason in error.
std::string QelReport_ReserveFile(const std::string& path, std::string& error);
// Writes size bytes to the file (replacing it); a file that cannot be written in full is
// removed. False with the reason in error.
bool QelReport_WriteWholeFile(const char* path, const void* data, size_t size, std::string& error);
