// The line reader: text lines from a file or standard input, plain or UTF-16.
#include <cerrno>
#include <cstring>

#include "ImportInternal.h"
#include "QelBatch.h"
#include "QelFile.h"
#include "QelTextInput.h"
#include "QelUtilities.h"

namespace {

constexpr size_t kLineLength = QELIMPORT_LINE_SIZE - 1;

// True when the padded line matches a string of the kind at its offset.
bool IsKind(const QelImport& e, uint8_t kind) {
  for (const auto& entry : e.strings) {
    if (entry->kind != kind) continue;
    if (QelFilter(entry->text.c_str(), e.line + entry->offset, entry->length,
                  kLineLength - entry->offset)) {
      return true;
    }
  }
  return false;
}

bool HasKind(const QelImport& e, uint8_t kind) {
  for (const auto& entry : e.strings) {
    if (entry->kind == kind) return true;
  }
  return false;
}

// Reads the next line into the engine's line buffer: printable characters only, padded with
// blanks to 2047 characters. False at the end of the input or on a read error.
bool ReadLine(QelImport& e, QelTextInput& input) {
  if (!input.Next()) return false;
  input.StripNonPrintable();
  e.lineLength = input.length();
  std::memcpy(e.line, input.line(), e.lineLength);
  if (e.inputFlags & QELIMPORT_RAWTRACE) {
    e.Log(QEL_DEBUG, "RAWINPUT[%06d][%.*s]", static_cast<int>(e.lineLength),
          static_cast<int>(e.lineLength), e.line);
  }
  std::memset(e.line + e.lineLength, ' ', kLineLength - e.lineLength);
  e.line[kLineLength] = '\0';
  return true;
}

}  // namespace

int QelImport_ReadLines(QelImport& e) {
  QelFile file;
  QELFILE_Init(file, e.logger);
  FILE* opened = nullptr;
  if ((e.inputFlags & QELIMPORT_FILE) && !e.inputPath.empty()) {
    errno = 0;
    opened = file.fopen(e.inputPath.c_str(), "r", "Import File");
    e.input = opened;
  }
  if (e.input == nullptr) {
    e.openError = errno;
    e.input = stdin;
    return QELIMPORT_RUN_INPUT;
  }
  FILE* input = e.input;
  auto close = [&]() {
    if (opened != nullptr) {
      (void)file.fclose();  // input: a failed close loses nothing
      e.input = stdin;
    }
  };

  e.recordsRead = 0;
  e.indexInPage = 0;
  uint32_t recordIndex = 0;
  int smallest = 1;
  // Every run starts outside a START/END section, or before the first START line.
  e.skipping = HasKind(e, QELIMPORT_START) ? 1 : 0;
  const bool hasExclusions = HasKind(e, QELIMPORT_EXCLUSION);
  const bool hasInclusions = HasKind(e, QELIMPORT_INCLUSION);
  QelTextInput lines(e.logger, input, kLineLength,
                     "Input file detected as UNICODE. Records will be converted to ASCII");
  while (ReadLine(e, lines)) {
    if (IsKind(e, QELIMPORT_TERMINATE)) break;
    if (IsKind(e, QELIMPORT_HEADER)) {
      e.indexInPage = 1;
    } else {
      ++e.indexInPage;
    }
    ++e.recordsRead;
    bool process;
    if (e.skipping) {
      process = IsKind(e, QELIMPORT_START);
      if (process) e.skipping = 0;
    } else {
      process = !IsKind(e, QELIMPORT_END);
      if (!process) e.skipping = 1;
    }
    if (process && hasExclusions && IsKind(e, QELIMPORT_EXCLUSION) &&
        !(hasInclusions && IsKind(e, QELIMPORT_INCLUSION))) {
      ++e.recordsExcluded;
      process = false;
    }
    if (process) {
      QelImport_ExtractLine(e);
      const bool record =
          e.indexInPage > e.headerCount || (e.noBodyRecords && e.indexInPage == e.headerCount);
      if (record && lines.cut()) {
        // Half a record is not a record: it goes no further and counts as one in error.
        ++e.recordsInError;
        e.Log(QEL_ERROR, "Record of line %u is in error: the line is longer than %u characters",
              static_cast<unsigned>(lines.number()), static_cast<unsigned>(kLineLength));
        if (e.cutRecordCallback) e.cutRecordCallback(e);
      } else if (record) {
        const int result = QelImport_Deliver(e, recordIndex);
        if (result < smallest) smallest = result;
      }
    }
    ++recordIndex;
    if (smallest == 0) break;
  }
  close();
  return lines.failed() ? QELIMPORT_RUN_INPUT : QELIMPORT_RUN_OK;
}
