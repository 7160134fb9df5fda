// KRVO10Reconcile: compares what the server holds at one repository with a scan of the
// barcodes found there, confirms arrivals, sets or clears the audit flag, and reports.
#include <ctime>
#include <string>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Attribute_Cache.h"
#include "KRVO10Program.h"
#include "KRVO10ReconcileRun.h"
#include "KRVO10RepositoryCheck.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseBind.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10VolumeFilter.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRoutines.h"
#include "QelReport.h"
#include "QelServerArgs.h"

std::vector<QelBatchArg> ReconcileOptions::Table() {
  return {
      KRVO10VolumeFilterEntry(volumeFilter),
      QelTextEntry('d', "Certificate Description", description),
      QelSwitchEntry('a', "Add any fully qualified Volume in the scanfile/not in Vellamorn", add),
      QelSwitchClearEntry(
          'F', "Don't fix surplus Volumes by moving them to the Scan Repository and back", switches,
          RECONCILE_FIXSURPLUS),
      QelSwitchEntry('B', "Bypass confirmation", switches, RECONCILE_BYPASS),
      QelSwitchEntry('C', "Certify", switches, RECONCILE_CERTIFY),
      QelFileEntry('e', "CSV Error file location", errorFile, QELBATCHARG_NEWFILE),
      QelFileEntry('l', "Input Scan List", scanList, QELBATCHARG_PATH, QELBATCHARG_REQUIRED),
      QelTextEntry('R', "Subject Repository", subject, QELBATCHARG_REQUIRED),
      QelNumberEntry('m', "Minimum loaded Volumes to continue", minimum, 0, UINT32_MAX),
      QelNumberEntry('G', "Number of grace hours on confirmed Volumes before audit flag added",
                     graceHours, 0, 24 * 366 * 100),
      QelNumberEntry('A', "Attribute Index", attributeIndex, 0, kKRVO10AttributeTypes - 1),
      QelServerEntry(&serverText, &server),
      QelConfigEntry(&configFile),
  };
}

namespace {

// Phase 2: the traversal over every volume, with its own report under the main report, closed
// when the phase ends. The run ends with 1 when the traversal cannot start: a scan file that the
// configuration names could not be loaded, so that its rules would select the wrong volumes.
int RunPhase2(QelBatchFrame& frame, KRVO10API& api, ReconcileRun& run, QelReport& master) {
  const ReconcileOptions& options = run.options;
  QelBatchControl* ctl = frame.ctl;
  KRVO10TraverseControl& trav = KRVO10TraveseVolumes_Start(frame, api, KRVO10TRAVERSE_WALK);
  if (trav.scanFileFailed) frame.Quit(1);
  trav.filterText = options.volumeFilter;
  KRVO10TraveseVolumes_Chain(trav.MediaProc, KRVO10TraverseBind(run, Reconcile_MediaProc));
  trav.VolumeProc = KRVO10TraverseBind(run, Reconcile_VolumeProc);
  if (trav.InitAttrCacheType) trav.InitAttrCacheType(trav, options.attributeIndex);

  run.graceStart = std::time(nullptr) - static_cast<time_t>(options.graceHours * 3600);
  ctl->Print(QEL_NOTICE, 0, "Items confirmed out of the subject after %s will be given grace",
             QelTimeAsString(run.graceStart, "%A, %B %d, %Y - %H:%M:%S (%Z)").c_str());
  ReconcileTexts_Init(ctl, run);

  QelReport& report = trav.report;
  report.AddColumn(6, "Seq.", QELCOLUMN_RIGHT);
  report.AddColumn(20, "Barcode", 0);
  report.AddColumn(20, "Current Repository", 0);
  report.AddColumn(20, "Target Repository", 0);
  report.AddColumn(15, "Move Time", QELCOLUMN_RIGHT);
  report.AddColumn(7, "Overdue", 0);
  report.AddColumn(7, "Scanned", 0);
  report.AddColumn(16, "Move User", 0);
  report.AddColumn(7, "Status", 0);
  report.AddColumn(40, "Notes", 0);
  report.AddColumn(30, "Attribute", 0);
  report.reportId = 109;
  report.master = &master;
  report.PrintHeading(nullptr, "Phase 2: Reconcile Vellamorn Volumes against Scan-Map",
                      "Repository %s", options.subject);
  if (run.errorFile != nullptr) run.errorFile->SetPhase(2);
  const int result = trav.Run();
  report.PrintFooter();
  trav.Term();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  ReconcileOptions o;
  QelBatchFrame frame(argc, argv, o, "KRVO10Reconcile",
                      "this program performs a batch Reconciliation on a Repository");
  QelBatchControl* ctl = frame.ctl;
  // The error file is closed after the session (nothing to do while it is not open).
  ReconcileErrorFile errorFile;
  frame.AtEnd([&errorFile] { errorFile.Close(); });
  KRVO10API& api = KRVO10Session_Start(frame, o.server, kKRVO10ProgramReconcile);
  // A mistyped subject would mark every volume there as missing: nothing starts without it.
  if (KRVO10Repository_CheckArg(&api, 'R', o.subject) != 1) frame.Exit(1);
  if (o.errorFile[0] != '\0' && !errorFile.Open(ctl, o.errorFile)) frame.Exit(1);

  ReconcileRun run(o);
  KRVO10ScanFile_Init(&run.scanFile);
  run.scanFile.loadReportTitle = "Phase 1: Load Scan-Map from Scan-File";
  if (errorFile.IsOpen()) {
    run.errorFile = &errorFile;
    run.scanFile.errorCallback = [&errorFile](KRVO10ScanFile&, uint32_t number, const char* text,
                                              const KRVO10VolumeKey* key, const char* message) {
      ScanFileErrorCallback(errorFile, number, text, key, message);
    };
    errorFile.SetPhase(1);
  }

  // Phase 1: the scan map, in the main report that every later report is part of. From here on
  // the run ends without the closing lines.
  QelReport mainReport;
  QelReport_Init(&mainReport, ctl);
  frame.Close(mainReport);
  frame.Close(run.scanFile);
  if (!run.scanFile.Load(&api, o.scanList, &mainReport)) frame.Quit(1);
  run.scanFile.GetStats();
  const unsigned long minimum = o.minimum;
  ctl->Print(QEL_NOTICE, 0, "Input Scan-File must have at least %i items",
             static_cast<int>(minimum));
  if (minimum > run.scanFile.recordsLoaded) {
    ctl->Print(QEL_ERROR, 0,
               "There are insufficient Scan-File items to continue. Expected at least %i, got %i",
               static_cast<int>(minimum), static_cast<int>(run.scanFile.recordsLoaded));
    frame.Quit(1);
  }

  const int traversed = RunPhase2(frame, api, run, mainReport);
  errorFile.SetPhase(3);
  ReportPhase3(ctl, run, &mainReport);
  ReportPhase4(ctl, run, &mainReport);
  if (o.add) AddFromScanfile(run, &api);
  if (run.updateFailures != 0) {
    ctl->Print(QEL_ERROR, 0, "%u Volume update(s) were refused by the server", run.updateFailures);
  }
  // The run's code is taken before the closing, as the run reports it last.
  frame.Quit(ctl->ExitCode(traversed ? 0 : 1));
}
