// Record errors of the synchronisation program and its closing counters.
#include <cstdio>
#include <string>

#include "KRVO10SyncControl.h"
#include "KRVO10VolumeRecord.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatch.h"
#include "QelFile.h"
#include "QelImport.h"
#include "QelQuote.h"

// Counts record errors, writes them to the optional CSV error file and logs the closing totals.
// AddError is the central step: it reads the current record's key fields from the import, formats
// them as one barcode and pairs them with the text for the code. CutRecordExit passes through it
// too, so cut lines are counted and reported like other errors.
const char* SyncErrorText(unsigned code) {
  static const char* const kTexts[] = {
      nullptr,
      "Barcode parse failed",
      "Volume add failed",
      "Volume lookup failed",
      "No write-time format",
      "Bad write-time",
      "No move-date format",
      "Bad move-date",
      "Bad repository",
      "Bad data cluster",
      "Can't assign a container to a container",
      "Unknown container",
      "Updated, but with warning",
      "Failed to update",
      "No expiry-date format",
      "Bad expiry-date",
      "No read-date format",
      "Bad read-date",
      "No mount-date format",
      "Bad mount-date",
      "Line too long",
  };
  // The texts are indexed by SyncErrorCode and must stay in its order: 20 gives "Line too long",
  // while 0 and 21 give "Undefined Error".
  if (code == 0 || code >= sizeof kTexts / sizeof kTexts[0]) return "Undefined Error";
  return kTexts[code];
}

int AddError(SyncControl& control, unsigned code) {
  // The run clears control.import once the import is over; from then on errors are counted without
  // a line.
  if (control.errorFile != nullptr && control.errorFile->stream != nullptr &&
      control.import != nullptr) {
    char customer[4], media[4], volume[10];
    control.import->Get("CUSTOMER", customer, sizeof customer);
    control.import->Get("MEDIA", media, sizeof media);
    control.import->Get("VOLUME", volume, sizeof volume);
    const KRVO10VolumeKey key = KRVO10VolumeKey::Make(
        krvo::FixedView(customer, 4), krvo::FixedView(media, 4), krvo::FixedView(volume, 10));
    // Columns follow the header "record,barcode,error". Both texts are quoted for CSV.
    std::fprintf(control.errorFile->stream, "%u,%s,%s\n", control.import->indexInPage,
                 QelStrCsvQuote(KRVO10VolumeHelper_FormatKeyAsString(key)).c_str(),
                 QelStrCsvQuote(SyncErrorText(code)).c_str());
  }
  // Outside the condition, so the total is right without an error file.
  ++control.stats.errors;
  return 1;
}

int CutRecordExit(QelImport&, SyncControl& control) {
  // Counted here so that the processed total includes cut records.
  ++control.stats.processed;
  return AddError(control, SYNC_ERR_LINELENGTH);
}

int PrintStats(const SyncStats& stats, QelBatchControl* batch) {
  batch->Print(QEL_INFO, 0, "Import Complete: Results as follows");
  // The precision pads with zeros: 42 prints as 000042.
  batch->Print(QEL_INFO, 0, "Total Volumes Processed: %.6u", stats.processed);
  batch->Print(QEL_INFO, 0, "Total Volumes Skipped:   %.6u", stats.skipped);
  batch->Print(QEL_INFO, 0, "Total Volume Duplicates: %.6u", stats.duplicates);
  batch->Print(QEL_INFO, 0, "Total Volumes Added:     %.6u", stats.added);
  batch->Print(QEL_INFO, 0, "Total Volumes Not-Added: %.6u", stats.notAdded);
  batch->Print(QEL_INFO, 0, "Total Volumes Updated:   %.6u", stats.updated);
  batch->Print(QEL_INFO, 0, "Total Volumes in Error:  %.6u", stats.errors);
  return stats.errors == 0 ? 1 : 0;
}
