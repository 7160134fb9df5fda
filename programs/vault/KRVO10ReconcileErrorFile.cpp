// The CSV error file of reconciliation.
#include <cstdio>
#include <string>

#include "KRVO10ReconcileRun.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatch.h"
#include "QelFormat.h"
#include "QelQuote.h"

// The caption names eight columns, so callers of Line must pass eight values, with empty ones for
// what they do not know.
bool ReconcileErrorFile::Open(QelBatchControl* batch, const char* path) {
  QELFILE_Init(file, batch);
  if (file.fopen(path, "w", "Output CSV Error File") == nullptr) return false;
  std::fputs("phase,sequence,barcode,volume,movedate,moveduration,userid,error\n", file.stream);
  return true;
}

// Does nothing while the file is not open, so callers need not check.
void ReconcileErrorFile::Line(std::initializer_list<std::string_view> values) {
  if (!IsOpen()) return;
  std::string line;
  bool first = true;
  for (std::string_view value : values) {
    if (!first) line.push_back(',');
    first = false;
    line += QelStrCsvQuote(value);
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), file.stream);
}

void ReconcileErrorFile::Close() {
  if (!IsOpen()) return;
  // Must be read before closing, as the stream is gone afterwards. It catches earlier failed
  // writes, while the result of fclose covers the final flush.
  const bool failed = std::ferror(file.stream) != 0;
  if (file.fclose() != 0 || failed) {
    if (file.batch != nullptr) {
      file.batch->Print(QEL_ERROR, 0, "Writing the CSV Error File failed");
    }
  }
}

void ScanFileErrorCallback(ReconcileErrorFile& errorFile, uint32_t number, const char* text,
                           const KRVO10VolumeKey* key, const char* message) {
  const std::string keyText = key != nullptr ? KRVO10VolumeHelper_FormatKeyAsString(*key) : "N/A";
  // The phase comes from the file record, so SetPhase has to be called before the phase reports
  // anything.
  errorFile.Line({QelFormat("%u", errorFile.Phase()), QelFormat("%u", number), text, keyText, "",
                  "", "", message});
}
