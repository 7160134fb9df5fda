// KRVO10Reconcile: compares what the server holds at one repository with a scan of the
// barcodes found there, confirms arrivals, sets or clears the audit flag, and reports.
#include <ctime>
#include <string>

#include "KRVO10API.h"
#include "KRVO10Attribute_Cache.h"
#include "KRVO10Program.h"
#include "KRVO10ReconcileRun.h"
#include "KRVO10RepositoryCheck.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10VolumeFilter.h"
#include "QelBatch.h"
#include "QelDateRoutines.h"
#include "QelReport.h"
#include "QelServerArgs.h"
#include "QelVersion.h"

extern KRVO10TraverseHook MediaProcSave;

namespace {

QelBatchControl oQelBatchControl;

struct Options {
  const char* server = "";
  const char* volumeFilter = "*.*.*";
  const char* description = "";
  const char* errorFile = "";
  const char* scanList = "";
  const char* subject = "";
  const char* minimum = "10";
  const char* graceHours = "24";
  const char* attributeIndex = "0";
  const char* configFile = "";
  int add = 0, noFix = 0, bypass = 0, certify = 0;
};

// Phase 2: the traversal over every volume, with its own report under the main report. -1 when
// the traversal cannot start: a scan file that the configuration names could not be loaded, so
// that its rules would select the wrong volumes.
int RunPhase2(KRVO10API& api, ReconcileRun& run, const Options& options, QelReport& master) {
  QelBatchControl* ctl = &oQelBatchControl;
  KRVO10TraverseControl trav;
  if (!KRVO10TraveseVolumes_Init(&trav, &api)) {
    trav.Term();
    return -1;
  }
  trav.filterText = options.volumeFilter;
  trav.user = &run;
  MediaProcSave = trav.MediaProc;
  trav.MediaProc = Reconcile_MediaProc;
  trav.VolumeProc = Reconcile_VolumeProc;
  if (trav.InitAttrCacheType) trav.InitAttrCacheType(trav, run.attributeIndex);

  run.graceStart =
      std::time(nullptr) - static_cast<time_t>(QELBATCH_Number(options.graceHours) * 3600);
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
  QelBatchControl* ctl = &oQelBatchControl;
  QelServerArgs serverArgs;
  QelServerArgs_Init(&serverArgs, "batch", "", "127.0.0.1", "5000");
  Options o;
  QelBatchArg arguments[] = {
      {'V', "Volume Filter", &o.volumeFilter, 0, KRVO10VolumeFilter_CheckArg, nullptr},
      {'d', "Certificate Description", &o.description, 0, nullptr, nullptr},
      {'a', "Add any fully qualified Volume in the scanfile/not in Vellamorn", nullptr, 0, nullptr,
       &o.add},
      {'F', "Don't fix surplus Volumes by moving them to the Scan Repository and back", nullptr, 0,
       nullptr, &o.noFix},
      {'B', "Bypass confirmation", nullptr, 0, nullptr, &o.bypass},
      {'C', "Certify", nullptr, 0, nullptr, &o.certify},
      {'e', "CSV Error file location", &o.errorFile, QELBATCHARG_NEWFILE, nullptr, nullptr},
      {'l', "Input Scan List", &o.scanList, QELBATCHARG_REQUIRED | QELBATCHARG_PATH, nullptr,
       nullptr},
      {'R', "Subject Repository", &o.subject, QELBATCHARG_REQUIRED, nullptr, nullptr},
      {'m', "Minimum loaded Volumes to continue", &o.minimum, 0, QELBATCH_NumberArg(0, UINT32_MAX),
       nullptr},
      {'G', "Number of grace hours on confirmed Volumes before audit flag added", &o.graceHours, 0,
       QELBATCH_NumberArg(0, 24 * 366 * 100), nullptr},
      {'A', "Attribute Index", &o.attributeIndex, 0,
       QELBATCH_NumberArg(0, kKRVO10AttributeTypes - 1), nullptr},
      {'S', "Server", &o.server, QELBATCHARG_SERVER, nullptr, &serverArgs},
      {'c', "Configuration File", &o.configFile, QELBATCHARG_FILE, nullptr, nullptr},
      {0, nullptr, nullptr, 0, nullptr, nullptr},
  };
  QelBatch_Begin(ctl, argc, argv, arguments, "KRVO10Reconcile",
                 "this program performs a batch Reconciliation on a Repository", &o.configFile);
  if (ctl->argumentErrors != 0) ctl->Exit(1);

  KRVO10API api;
  if (KRVO10Session_Open(&api, ctl, serverArgs, kKRVO10ProgramReconcile) != 0) ctl->Exit(1);
  // A mistyped subject would mark every volume there as missing: nothing starts without it.
  if (KRVO10Repository_CheckArg(&api, 'R', o.subject) != 1) {
    api.Term();
    ctl->Exit(1);
  }

  ReconcileErrorFile errorFile;
  if (o.errorFile[0] != '\0' && !errorFile.Open(ctl, o.errorFile)) {
    api.Term();
    ctl->Exit(1);
  }

  ReconcileRun run;
  run.options = RECONCILE_FIXSURPLUS;
  if (o.certify) run.options |= RECONCILE_CERTIFY;
  if (o.noFix) run.options &= static_cast<uint8_t>(~RECONCILE_FIXSURPLUS);
  if (o.bypass) run.options |= RECONCILE_BYPASS;
  run.description = o.description;
  run.subject = o.subject;  // compared over its first 4 characters, shown in full
  run.attributeIndex = static_cast<unsigned>(QELBATCH_Number(o.attributeIndex));
  KRVO10ScanFile_Init(&run.scanFile);
  run.scanFile.loadReportTitle = "Phase 1: Load Scan-Map from Scan-File";
  if (errorFile.IsOpen()) {
    run.errorFile = &errorFile;
    run.scanFile.errorCallback = ScanFileErrorCallback;
    run.scanFile.user = &errorFile;
    errorFile.SetPhase(1);
  }

  // Phase 1: the scan map, in the main report that every later report is part of.
  QelReport mainReport;
  QelReport_Init(&mainReport);
  auto end = [&](int code) {
    run.scanFile.Term();
    mainReport.Term();
    api.Term();
    errorFile.Close();
    return code;
  };
  if (!run.scanFile.Load(&api, o.scanList, &mainReport)) return end(1);
  run.scanFile.GetStats();
  const unsigned long minimum = static_cast<unsigned long>(QELBATCH_Number(o.minimum));
  ctl->Print(QEL_NOTICE, 0, "Input Scan-File must have at least %i items",
             static_cast<int>(minimum));
  if (minimum > run.scanFile.recordsLoaded) {
    ctl->Print(QEL_ERROR, 0,
               "There are insufficient Scan-File items to continue. Expected at least %i, got %i",
               static_cast<int>(minimum), static_cast<int>(run.scanFile.recordsLoaded));
    return end(1);
  }

  const int traversed = RunPhase2(api, run, o, mainReport);
  if (traversed < 0) return end(1);
  errorFile.SetPhase(3);
  ReportPhase3(ctl, run, &mainReport);
  ReportPhase4(ctl, run, &mainReport);
  if (o.add) AddFromScanfile(run, &api);
  if (run.updateFailures != 0) {
    ctl->Print(QEL_ERROR, 0, "%u Volume update(s) were refused by the server", run.updateFailures);
  }
  // The run returns its code without the closing lines of the run frame.
  return end(ctl->ExitCode(traversed ? 0 : 1));
}
