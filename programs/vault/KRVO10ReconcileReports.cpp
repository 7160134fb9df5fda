// Phases 3 and 4 of reconciliation and the additions of unknown scanned volumes.
#include <string>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10ReconcileRun.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatch.h"
#include "QelReport.h"

namespace {

// Must equal the size of the incoming and outgoing arrays of ReconcileRun, as its last row reads
// index kAgeRows - 1.
constexpr unsigned kAgeRows = 10;

// A sub-report of the main report, starting its line width at 1.
void InitSubReport(QelReport& report, uint16_t id, QelReport* master) {
  QelReport_Init(&report, master->log);
  report.lineWidth = 1;
  report.reportId = id;
  report.master = master;
}

}  // namespace

// Lists the scan entries whose lookup count is still 0. It relies on phase 2 having run, since the
// volumes walked there do the lookups.
void ReportPhase3(QelBatchControl*, ReconcileRun& run, QelReport* master) {
  QelReport report;
  InitSubReport(report, 110, master);
  report.AddColumn(6, "Seq.", QELCOLUMN_RIGHT);
  report.AddColumn(20, "Barcode", 0);
  report.PrintHeadingEmptyNotes(nullptr, "Phase 3: Unreferenced Scan-Map entries");
  KRVO10ScanFile& scanFile = run.scanFile;
  scanFile.keySet.Sort();
  uint32_t number = 0;
  for (const KRVO10ScanFileEntry* entry : scanFile.Entries()) {
    if (entry->lookups != 0) continue;
    report.Print("%u|%s", ++number, KRVO10VolumeHelper_FormatKeyAsString(entry->key).c_str());
    // The callback is set only when a CSV error file is open. Number 0 and an empty text are
    // passed, as the entry is reported by its key and not by a line of the scan file.
    if (scanFile.errorCallback)
      scanFile.errorCallback(scanFile, 0, "", &entry->key, "Unreferenced");
  }
  report.PrintFooter();
  report.Term();
}

void ReportPhase4(QelBatchControl*, ReconcileRun& run, QelReport* master) {
  KRVO10ScanFile& scanFile = run.scanFile;
  {
    QelReport report;
    InitSubReport(report, 111, master);
    report.AddColumn(60, "Metric", 0);
    report.AddColumn(12, "Count", QELCOLUMN_RIGHT);
    report.PrintHeadingEmptyNotes(nullptr, "Phase 4: Reconciliation Statistics");
    report.Print("Phase 1: Read from Scan-File|%u",
                 scanFile.recordsLoaded + scanFile.recordsFailed);
    report.Print("Phase 1: Loaded successfully from Scan-File|%u", scanFile.recordsLoaded);
    report.Print("Phase 1: Loaded unsuccessfully from Scan-File|+ %u", scanFile.recordsFailed);
    report.PrintSeparator();
    uint32_t errors = 0;
    // Stops before kUnknownStatus, whose counter is not reported.
    for (unsigned status = 0; status < kUnknownStatus; ++status) {
      const bool error = status >= kAbsentFromScanMap;
      report.Print(error ? "Phase 2: %s|+ %u" : "Phase 2: %s|%u", run.texts[status].c_str(),
                   run.counters[status]);
      // Statuses 5 to 8 enter the total. Status 9, grace, is printed with a plus sign like them
      // but is not added.
      if (error && status <= kOverdueAtTarget) errors += run.counters[status];
    }
    // Refreshes the figures, since those taken after loading predate the lookups of phase 2.
    scanFile.GetStats();
    report.Print("Phase 3: Unreferenced Scan-Map items|+ %u", scanFile.neverLookedUp);
    // For example, 7 volumes with an error status, 3 lines that failed to load and 6 unreferenced
    // entries give 16.
    report.Print("Phase 4: Total Errors|%u",
                 errors + scanFile.recordsFailed + scanFile.neverLookedUp);
    report.PrintFooter();
    report.Term();
  }
  QelReport report;
  InitSubReport(report, 112, master);
  report.AddColumn(20, "Duration", 0);
  report.AddColumn(8, "Incoming", QELCOLUMN_RIGHT);
  report.AddColumn(8, "Outgoing", QELCOLUMN_RIGHT);
  report.PrintHeadingEmptyNotes(nullptr, "Phase 4: Movement Aging Report");
  // Index 0 holds moves younger than one day. The loop prints indexes 1 to 8 as "less than 2 days"
  // to "less than 9 days", and index 9 collects everything from 9 days up.
  report.Print("less than %u day|%u|%u", 1u, run.incoming[0], run.outgoing[0]);
  for (unsigned n = 2; n < kAgeRows; ++n) {
    report.Print("less than %u days|%u|%u", n, run.incoming[n - 1], run.outgoing[n - 1]);
  }
  report.Print("%u or more days|%u|%u", kAgeRows - 1, run.incoming[kAgeRows - 1],
               run.outgoing[kAgeRows - 1]);
  report.PrintFooter();
  report.Term();
}

// Adds scanned volumes that phase 2 did not look up, provided that customer, media and volume are
// all given. One failure does not stop the rest; it is counted and recorded for the exit code.
void AddFromScanfile(ReconcileRun& run, KRVO10API* api) {
  QelBatchControl* batch = api->batch;
  for (const KRVO10ScanFileEntry* entry : run.scanFile.Entries()) {
    const KRVO10VolumeKey& key = entry->key;
    if (entry->lookups != 0 || key.customerId().empty() || key.mediaId().empty() ||
        key.volumeId().empty()) {
      continue;
    }
    const std::string keyText = KRVO10VolumeHelper_FormatKeyAsString(key);
    KRVO10VolumeBody body;
    // An entry without lookups may still exist on the server, for instance when the volume filter
    // kept it out of the walk, so the server is asked first.
    int rc =
        KRVO10VolumeHelper_GetVolume(api, key.customerId(), key.mediaId(), key.volumeId(), &body);
    if (rc == 0) {
      batch->Print(QEL_NOTICE, 0, "Unable to add qualifued Volume(%s) as it already exists",
                   keyText.c_str());
      continue;
    }
    // Just this code leads to an addition. Any other lookup error goes straight to the failure
    // handling below, as it does not show that the volume is absent.
    if (rc == kKRVO10UnknownVolume) {
      rc = KRVO10VolumeHelper_AddVolume(api, key.customerId(), key.mediaId(), key.volumeId(),
                                        "INIT", &body);
      if (rc == 0) {
        batch->Print(QEL_INFO, 0, "Added qualifued Volume(%s): %s", keyText.c_str(),
                     KRVO10StrError(rc));
        continue;
      }
    }
    // Reached by a failed lookup as well as a failed addition; rc holds the error of whichever
    // call came last.
    ++run.updateFailures;
    batch->RecordFailure(QELBATCH_UPDATE_REFUSED);
    batch->Print(QEL_ERROR, 0, "Unable to add qualifued Volume(%s): %s", keyText.c_str(),
                 KRVO10StrError(rc));
  }
}
