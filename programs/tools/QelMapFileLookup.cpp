/*
 * Scans a map file from the top and stops at the first pattern that matches the key, skipping
 * blank lines and lines starting with '#'.
 */
#include "QelMapFileLookup.h"

#include <cstring>

#include "QelFile.h"
#include "QelFilter.h"
#include "QelMap.h"
#include "QelTextInput.h"

const char* QelMapFileLookup(const char* path, const char* key, QelBatchControl* batch) {
  static char line[512];  // at most 511 characters a line
  QelFile file;
  QELFILE_Init(file, batch);
  if (file.fopen(path, "r", "Generic Map File") == nullptr) return nullptr;
  const char* found = nullptr;
  QelTextInput input(batch, file.stream, sizeof line - 1, nullptr);
  while (found == nullptr && input.Next()) {
    // The copy includes the terminating NUL; the reader's limit of 511 characters leaves room for
    // it.
    std::memcpy(line, input.line(), input.length() + 1);
    if (line[0] == '#' || line[0] == '\0') continue;
    const char* value = QelMap_SplitLine(line);
    if (QelFilter(line, key, std::strlen(line), std::strlen(key))) found = value;
  }
  (void)file.fclose();  // input: a failed close loses nothing
  return found;
}
