// Loading a scan file: the common part and the text form (plain or UTF-16 lines).
#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "KRVO10API.h"
#include "KRVO10Barcode_Helper.h"
#include "KRVO10Error.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10ScanFileDefinition.h"
#include "KRVO10ScanFile_Helper.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatch.h"
#include "QelFile.h"
#include "QelReport.h"
#include "QelTextInput.h"
#include "QelUtilities.h"

namespace {

constexpr size_t kLineLimit = 1023;

// The columns and heading of the load report.
void StartLoadReport(QelReport& report, const std::string& title) {
  report.lineWidth = 1;
  report.reportId = 108;
  // The column order has to match the fields, parted by "|", in the rows that both loaders print.
  // Rows of good text lines leave out the last field, the notes.
  report.AddColumn(6, "Seq.", QELCOLUMN_RIGHT);
  report.AddColumn(6, "Record", QELCOLUMN_RIGHT);
  report.AddColumn(40, "Barcode", 0);
  report.AddColumn(20, "Resolved As", 0);
  report.AddColumn(6, "Status", 0);
  report.AddColumn(64, "Notes", 0);
  report.PrintHeadingEmptyNotes(nullptr, title.c_str());
}

// Reads a text scan file line by line: Run opens, cleans and feeds the lines, and Line turns each
// into a key or a failure. failed_ is never reset, so an object serves for one Run.
class TextLoader {
 public:
  TextLoader(KRVO10ScanFile& scanFile, KRVO10API* api, QelReport* report)
      : s_(scanFile), api_(api), batch_(api != nullptr ? api->batch : nullptr), report_(report) {}

  // Returns 0 when the file cannot be opened or read to its end, or when the link or server
  // failed. Keys added before the failure stay in the set.
  int Run(const char* path) {
    KRVO10Log(batch_, QEL_NOTICE, "Loading Scan List File");
    QelFile file;
    QELFILE_Init(file, batch_);
    FILE* input = file.fopen(path, "r", "Vellamorn Scan-File");
    if (input == nullptr) return 0;
    KRVO10Barcode_Helper_Init(&barcodes_, api_);
    barcodes_.flags |= kKRVO10BarcodeScanFileLines;
    QelTextInput lines(batch_, input, kLineLimit,
                       "Input file detected as UNICODE. Records will be converted to ASCII");
    while (lines.Next()) {
      s_.progress.Click();
      // A tab is a blank (the barcode helper cuts the line there), not a character to drop.
      if (!(s_.flags & KRVO10SCANFILE_NOPARSE)) {
        // Has to come before StripNonPrintable, which would join the text on both sides of a tab.
        std::replace(lines.line(), lines.line() + lines.length(), '\t', ' ');
      }
      lines.StripNonPrintable();
      if (!Line(lines.line(), static_cast<uint32_t>(lines.number()))) break;
    }
    (void)file.fclose();  // input: a failed close loses nothing
    barcodes_.Term();
    // A file that could not be read to its end is no scan list.
    return lines.failed() || failed_ ? 0 : 1;
  }

 private:
  // False when the load cannot go on (the link or the server failed).
  bool Line(char* line, uint32_t lineNumber) {
    if (line[0] == '\0') return true;
    QelStrTrim(line);
    // Tested after trimming. Lines starting with "#" include the header and footer that
    // KRVO10ScanFile_WriteHeader and KRVO10ScanFile_WriteFooter print, so written scan files can
    // be loaded again.
    if (line[0] == '#' || line[0] == '\0') return true;

    KRVO10VolumeKey key;
    std::memset(&key, 0, sizeof key);
    // Here the line is not parsed: its first ten characters are the volume, and customer and media
    // are the helper's defaults.
    if (s_.flags & KRVO10SCANFILE_NOPARSE) {
      key = s_.MakeKey(barcodes_.defaultCustomer, barcodes_.defaultMedia,
                       std::string_view(line, strnlen(line, 10)));
    } else {
      KRVO10BarcodeResult result;
      // Without an api nothing can be parsed, so a send failure takes the place of the result and
      // goes through the same tests.
      const int rc = api_ != nullptr ? barcodes_.ParseBarcode(line, &result, nullptr, nullptr)
                                     : kKRVO10SendFailed;
      // Refusal means a bad line and the load goes on; another error means that later lines would
      // fail as well.
      if (rc != 0 && !KRVO10Barcode_Refused(rc)) {
        KRVO10Log(batch_, QEL_ERROR, "Scan-File load failed at line %u: %s", lineNumber,
                  KRVO10StrError(rc));
        failed_ = true;
        return false;
      }
      if (rc != 0) {
        Failed(line, lineNumber);
        return true;
      }
      // The line names no volume, so it is skipped without a row or a count.
      if (result.flags >= kKRVO10BarcodeNoVolume) return true;
      key = s_.MakeKey(result.key.customerId(), result.key.mediaId(), result.key.volumeId());
    }
    // Counts lines, not keys. Three lines with the same barcode give three loaded records and
    // three OK rows, but one entry with three instances.
    ++s_.recordsLoaded;
    if (report_ != nullptr) {
      report_->Print("%u|%u|%s |%s |OK", s_.recordsLoaded, lineNumber, line,
                     KRVO10VolumeHelper_FormatKeyAsString(key).c_str());
    }
    s_.Add2(key, 0);
    return true;
  }

  void Failed(const char* line, uint32_t lineNumber) {
    static constexpr const char* kNote = "Failed barcode resolution";
    // recordsLoaded stays as it is, so the failure row repeats the sequence number of the last
    // good line.
    ++s_.recordsFailed;
    if (report_ != nullptr) {
      report_->Print("%u|%u|%s | |NOT-OK|%s", s_.recordsLoaded, lineNumber, line, kNote);
    }
    KRVO10Log(batch_, QEL_ERROR, "Error parsing Scan-File record at line: %u", lineNumber);
    if (s_.errorCallback) s_.errorCallback(s_, lineNumber, line, nullptr, kNote);
  }

  KRVO10ScanFile& s_;
  KRVO10API* api_;
  QelBatchControl* batch_;
  QelReport* report_;
  KRVO10BarcodeHelper barcodes_;
  bool failed_ = false;
};

}  // namespace

// Neither the set nor the counters are cleared here, so a second Load adds to the first. loadTime
// is set even when the load then fails.
int KRVO10ScanFile::Load(KRVO10API* api, const char* path, QelReport* report) {
  QelBatchControl* batch = api != nullptr ? api->batch : nullptr;
  // KRVO10ScanFile_Init left the progress without a batch; it gets one before the first record is
  // counted.
  progress.batch = batch;
  loadTime = std::time(nullptr);
  if (report != nullptr) StartLoadReport(*report, loadReportTitle);
  if (path == nullptr) return 0;
  const int loaded = KRVO10ScanFile_IsDefinition(path)
                         ? KRVO10ScanFile_LoadDefinition(*this, api, path, report)
                         : TextLoader(*this, api, report).Run(path);
  // A failed load leaves the report without a footer.
  if (!loaded) return 0;
  // This number is that of distinct keys, so it can be lower than recordsLoaded.
  KRVO10Log(batch, QEL_NOTICE, "Scan-File load is now complete. %u records loaded",
            static_cast<unsigned>(keySet.size()));
  if (report != nullptr) report->PrintFooter();
  return 1;
}
