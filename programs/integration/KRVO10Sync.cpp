// Brings the server's volume records in line with records read from a file or an ODBC source
// through an import definition; writes a scan file of the processed volumes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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
#include "QelBatchFrame.h"
#include "QelFile.h"
#include "QelImport.h"
#include "QelServerArgs.h"
#include "QelTextInput.h"
#include "QelUtilities.h"

namespace {

struct Options : QelServerOptions {
  int list = 0, test = 0, dump = 0, parse = 0, add = 1, noSlot = 0, slot = 0, warningsOk = 0,
      onlyNew = 0;
  const char* errorFile = "";
  const char* definition = "default.vmidef";
  const char* attribute = "0";
  const char* config = "";
  const char* format = "";

  std::vector<QelBatchArg> Table() {
    return {
        {'l', "Print valid import definition functions", nullptr, 0, {}, &list},
        {'t', "Test Mode", nullptr, 0, {}, &test},
        {'M', "Dump Mode", nullptr, 0, {}, &dump},
        {'p', "Parse volume field into Customer, Media and Volume", nullptr, 0, {}, &parse},
        {'a', "Add unknown volumes", nullptr, 0, {}, &add},
        {'T', "Set the 'Do Not Slot' flag", nullptr, 0, {}, &noSlot},
        {'s', "Set slot to relative record number", nullptr, 0, {}, &slot},
        {'w', "Do not consider warnings as errors", nullptr, 0, {}, &warningsOk},
        {'N', "Only add/update new Volumes", nullptr, 0, {}, &onlyNew},
        {'e', "CSV Error file location", &errorFile, QELBATCHARG_NEWFILE, {}, nullptr},
        {'d', "Import Definition File", &definition, QELBATCHARG_PATH, {}, nullptr},
        {'A', "Attribute Index", &attribute, 0, QELBATCH_NumberArg(0, kKRVO10AttributeTypes - 1),
         nullptr},
        QelConfigEntry(&config, QELBATCHARG_PATH, "Path to Config File"),
        {'F', "Produce Formatted output to the stdout", &format, 0,
         QELBATCH_NumberArg(INT32_MIN, INT32_MAX), nullptr},
        QelServerEntry(&serverText, &server),
    };
  }

  uint8_t Flags() const {
    uint8_t flags = 0;
    if (test) flags |= SYNC_TESTMODE;
    if (add) flags |= SYNC_ADDUNKNOWN;
    if (parse) flags |= SYNC_PARSEBARCODE;
    if (slot) flags |= SYNC_SLOTFROMRECORD;
    if (noSlot) flags |= SYNC_DONOTSLOT;
    if (warningsOk) flags |= SYNC_WARNINGSOK;
    if (onlyNew) flags |= SYNC_ONLYNEW;
    return flags;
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
bool ViewRecords(QelBatchControl* ctl, const char* intervalText) {
  int64_t interval = QELBATCH_Number(intervalText);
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

  if (options.format[0] != '\0') frame.Exit(ViewRecords(ctl, options.format) ? 0 : 1);
  QelDateRange_Init(&control.skipRange, ctl);

  QelImport& engine = frame.Own<QelImport>();
  QelImport_Init(engine, ctl);
  frame.Close(engine);
  engine.recordCallback = ProcExit;
  engine.cutRecordCallback = CutRecordExit;
  engine.user = &control;
  SyncControl_Register(engine);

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
  control.optionFlags =
      static_cast<uint8_t>(options.Flags() | (control.optionFlags & SYNC_VOLUMESCRIPT));
  control.attributeIndex = static_cast<uint32_t>(QELBATCH_Number(options.attribute));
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
