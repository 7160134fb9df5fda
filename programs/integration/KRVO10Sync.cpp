// Brings the server's volume records in line with records read from a file or an ODBC source
// through an import definition; writes a scan file of the processed volumes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Attribute_Cache.h"
#include "KRVO10Barcode_Helper.h"
#include "KRVO10Cluster_Cache.h"
#include "KRVO10Customer_Cache.h"
#include "KRVO10MoveStats.h"
#include "KRVO10Program.h"
#include "KRVO10Repository_Cache.h"
#include "KRVO10ScanFile_Helper.h"
#include "KRVO10Session.h"
#include "KRVO10SyncControl.h"
#include "KRVO10SyncRecord.h"
#include "KRVO10Volume_Cache.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelFile.h"
#include "QelImport.h"
#include "QelImportBind.h"
#include "QelServerArgs.h"
#include "QelTextInput.h"
#include "QelUtilities.h"

namespace {

struct Options : QelServerOptions, SyncOptions {
  int list = 0, dump = 0;
  const char* errorFile = "";
  const char* definition = "default.vmidef";
  const char* config = "";
  std::optional<int32_t> format;  // the ruler interval of a view of standard input

  std::vector<QelBatchArg> Table() {
    return {
        QelSwitchEntry('l', "Print valid import definition functions", list),
        QelSwitchEntry('t', "Test Mode", flags, SYNC_TESTMODE),
        QelSwitchEntry('M', "Dump Mode", dump),
        QelSwitchEntry('p', "Parse volume field into Customer, Media and Volume", flags,
                       SYNC_PARSEBARCODE),
        QelSwitchEntry('a', "Add unknown volumes", flags, SYNC_ADDUNKNOWN),
        QelSwitchEntry('T', "Set the 'Do Not Slot' flag", flags, SYNC_DONOTSLOT),
        QelSwitchEntry('s', "Set slot to relative record number", flags, SYNC_SLOTFROMRECORD),
        QelSwitchEntry('w', "Do not consider warnings as errors", flags, SYNC_WARNINGSOK),
        QelSwitchEntry('N', "Only add/update new Volumes", flags, SYNC_ONLYNEW),
        QelFileEntry('e', "CSV Error file location", errorFile, QELBATCHARG_NEWFILE),
        QelFileEntry('d', "Import Definition File", definition, QELBATCHARG_PATH),
        QelNumberEntry('A', "Attribute Index", attribute, 0, kKRVO10AttributeTypes - 1),
        QelConfigEntry(&config, QELBATCHARG_PATH, "Path to Config File"),
        QelNumberEntry('F', "Produce Formatted output to the stdout", format, INT32_MIN, INT32_MAX),
        QelServerEntry(&serverText, &server),
    };
  }
};

// What the run keeps on the session besides the import: the caches, the barcode helper and the
// move statistics, wired into the control.
struct SyncParts {
  KRVO10VolumeCache volumes;
  KRVO10MoveStats moveStats;
  KRVO10ClusterCache clusters;
  KRVO10AttributeCache attributes;
  KRVO10BarcodeHelper barcodes;
  KRVO10RepositoryCache repositories;
  KRVO10CustomerCache customers;

  void Init(KRVO10API* api, SyncControl& control) {
    KRVO10VolumeCache_Init(&volumes, api);
    KRVO10MoveStats_Init(&moveStats);
    KRVO10ClusterCache_Init(&clusters, api);
    KRVO10AttributeCache_Init(&attributes, api);
    KRVO10Barcode_Helper_Init(&barcodes, api);
    KRVO10RepositoryCache_Init(&repositories, api);
    KRVO10CustomerCache_Init(&customers, api);
    control.volumeCache = &volumes;
    control.moveStats = &moveStats;
    control.clusterCache = &clusters;
    control.attributeCache = &attributes;
    control.barcodeHelper = &barcodes;
    control.repositoryCache = &repositories;
    control.customerCache = &customers;
  }
  int Term() {
    volumes.Term();
    clusters.Term();
    attributes.Term();
    customers.Term();
    barcodes.Term();
    moveStats.Term();
    repositories.Term();
    return 1;
  }
};

constexpr const char* kRuler =
    "Rec---Len-0.........1.........2.........3.........4.........5.........6.........7........."
    "8.........9.........0.........1.........2.........3..";

// Shows standard input in pieces of 132 characters with a ruler every interval pieces; false
// when the input could not be read.
bool ViewRecords(QelBatchControl* ctl, int64_t interval) {
  if (interval <= 0) interval = 1;
  QelTextInput input(ctl, stdin, 132, nullptr);
  input.SplitLongLines(true);
  while (input.Next()) {
    const long k = static_cast<long>(input.number());
    if (interval == 1 || k % interval == 1) std::printf("%s\n", kRuler);
    input.StripNonPrintable();
    std::printf("%5.5ld-%3.3zu %s\n", k, input.length(), input.line());
  }
  return !input.failed();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(
      argc, argv, options, "KRVO10Sync",
      "this program will synchronize data from a file or ODBC source to a Vellamorn "
      "Server");
  QelBatchControl* ctl = frame.ctl;

  SyncControl& control = frame.Own<SyncControl>();
  control.batch = ctl;
  control.options = &options;

  if (options.format) frame.Exit(ViewRecords(ctl, *options.format) ? 0 : 1);
  QelDateRange_Init(&control.skipRange, ctl);

  QelImport& engine = frame.Own<QelImport>();
  QelImport_Init(engine, ctl);
  frame.Close(engine);
  engine.recordCallback = QelImportBind(control, ProcExit);
  engine.cutRecordCallback = QelImportBind(control, CutRecordExit);
  SyncControl_Register(engine, control);

  if (options.list) {
    engine.List();
    frame.Exit(0);
  }
  if (engine.LoadDef(options.definition) != 1) frame.Exit(1);
  if (options.dump) frame.Exit(engine.Dump() ? 0 : 1);

  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramSync);
  QelFile errorFile;
  QELFILE_Init(errorFile, ctl);
  if (options.errorFile[0] != '\0') {
    if (errorFile.fopen(options.errorFile, "w", "Output CSV Error File") == nullptr) frame.Exit(1);
    std::fputs("record,barcode,error\n", errorFile.stream);
  }

  SyncParts& parts = frame.Close(frame.Own<SyncParts>());
  control.session = &api;
  parts.Init(&api, control);
  control.errorFile = &errorFile;
  control.import = &engine;
  KRVO10ScanFile_Init(&control.seenSet);
  frame.AtEnd([&control] { control.seenSet.Term(); });
  // However the run ends from here, its counts come before the session's statistics.
  frame.AtEnd([&control, ctl] { PrintStats(control.stats, ctl); });

  KRVO10ScanFile_WriteHeader("KRVO10Sync");
  const bool runDone = engine.Run();
  // The import's own report ends before the scan file's footer.
  control.import = nullptr;
  engine.Term();

  KRVO10ScanFile_WriteFooter(control.linesWritten);
  std::fflush(stdout);
  parts.moveStats.PrintMsg(ctl, &parts.repositories);
  frame.CloseAll();  // the counts and the session's statistics come before the run's message
  ctl->SetMessage("Volumes Added=%u, Updated=%u", control.stats.added, control.stats.updated);
  const bool errorsWritten = errorFile.fclose() == 0;  // a failure is logged there
  frame.Exit(!runDone || control.stats.errors > 0 || !errorsWritten ? 1 : 0);
}
