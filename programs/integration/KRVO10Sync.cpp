// Brings the server's volume records in line with records read from a file or an ODBC source
// through an import definition; writes a scan file of the processed volumes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "KRVO10API.h"
#include "KRVO10Attribute_Cache.h"
#include "KRVO10Barcode_Helper.h"
#include "KRVO10Cluster_Cache.h"
#include "KRVO10Customer_Cache.h"
#include "KRVO10MoveStats.h"
#include "KRVO10Repository_Cache.h"
#include "KRVO10ScanFile_Helper.h"
#include "KRVO10Session.h"
#include "KRVO10SyncControl.h"
#include "KRVO10SyncRecord.h"
#include "KRVO10Volume_Cache.h"
#include "QelBatch.h"
#include "QelFile.h"
#include "QelImport.h"
#include "QelServerArgs.h"
#include "QelTextInput.h"
#include "QelUtilities.h"
#include "QelVersion.h"

namespace {

QelBatchControl oQelBatchControl;
QelServerArgs server;
constexpr uint16_t kProgramId = 2;

int listSwitch = 0, testSwitch = 0, dumpSwitch = 0, parseSwitch = 0, addSwitch = 1,
    noSlotSwitch = 0, slotSwitch = 0, warningSwitch = 0, newSwitch = 0;
const char* errorFileValue = "";
const char* definitionValue = "default.vmidef";
const char* attributeValue = "0";
const char* configValue = "";
const char* formatValue = "";
const char* serverValue = "";

QelBatchArg argumentTable[] = {
    {'l', "Print valid import definition functions", nullptr, 0, {}, &listSwitch},
    {'t', "Test Mode", nullptr, 0, {}, &testSwitch},
    {'M', "Dump Mode", nullptr, 0, {}, &dumpSwitch},
    {'p', "Parse volume field into Customer, Media and Volume", nullptr, 0, {}, &parseSwitch},
    {'a', "Add unknown volumes", nullptr, 0, {}, &addSwitch},
    {'T', "Set the 'Do Not Slot' flag", nullptr, 0, {}, &noSlotSwitch},
    {'s', "Set slot to relative record number", nullptr, 0, {}, &slotSwitch},
    {'w', "Do not consider warnings as errors", nullptr, 0, {}, &warningSwitch},
    {'N', "Only add/update new Volumes", nullptr, 0, {}, &newSwitch},
    {'e', "CSV Error file location", &errorFileValue, QELBATCHARG_NEWFILE, {}, nullptr},
    {'d', "Import Definition File", &definitionValue, QELBATCHARG_PATH, {}, nullptr},
    {'A', "Attribute Index", &attributeValue, 0, QELBATCH_NumberArg(0, kKRVO10AttributeTypes - 1),
     nullptr},
    {'c', "Path to Config File", &configValue, QELBATCHARG_PATH, {}, nullptr},
    {'F', "Produce Formatted output to the stdout", &formatValue, 0,
     QELBATCH_NumberArg(INT32_MIN, INT32_MAX), nullptr},
    {'S', "Server", &serverValue, QELBATCHARG_SERVER, {}, &server},
    {0, nullptr, nullptr, 0, {}, nullptr},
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

uint8_t OptionFlags() {
  uint8_t flags = 0;
  if (testSwitch) flags |= SYNC_TESTMODE;
  if (addSwitch) flags |= SYNC_ADDUNKNOWN;
  if (parseSwitch) flags |= SYNC_PARSEBARCODE;
  if (slotSwitch) flags |= SYNC_SLOTFROMRECORD;
  if (noSlotSwitch) flags |= SYNC_DONOTSLOT;
  if (warningSwitch) flags |= SYNC_WARNINGSOK;
  if (newSwitch) flags |= SYNC_ONLYNEW;
  return flags;
}

void CtrlExit(QelBatchControl* batch) {
  PrintStats(*static_cast<const SyncStats*>(batch->user), batch);
}

}  // namespace

int main(int argc, char** argv) {
  QelBatchControl* ctl = &oQelBatchControl;
  QelServerArgs_Init(&server, "batch", "", "127.0.0.1", "5000");
  QelBatch_Begin(ctl, argc, argv, argumentTable, "KRVO10Sync",
                 "this program will synchronize data from a file or ODBC source to a Vellamorn "
                 "Server",
                 &configValue);
  if (ctl->argumentErrors != 0) ctl->Exit(1);

  auto control = std::make_unique<SyncControl>();
  control->batch = ctl;
  ctl->user = &control->stats;
  ctl->exitCallback = CtrlExit;

  if (formatValue[0] != '\0') {
    ctl->Exit(ViewRecords(ctl, formatValue) ? 0 : 1);
  }
  QelDateRange_Init(&control->skipRange, ctl);

  auto engine = std::make_unique<QelImport>();
  QelImport_Init(*engine, ctl);
  engine->recordCallback = ProcExit;
  engine->user = control.get();
  SyncControl_Register(*engine);

  if (listSwitch) {
    engine->List();
    engine->Term();
    ctl->Exit(0);
  }
  if (engine->LoadDef(definitionValue) != 1) {
    engine->Term();
    ctl->Exit(1);
  }
  if (dumpSwitch) {
    const int result = engine->Dump();
    engine->Term();
    ctl->Exit(result == 0 ? 0 : 1);
  }

  KRVO10API api;
  if (KRVO10Session_Open(&api, ctl, server, kProgramId) != 0) {
    engine->Term();
    ctl->Exit(1);
  }
  QelFile errorFile;
  QELFILE_Init(errorFile, ctl);
  if (errorFileValue[0] != '\0') {
    if (errorFile.fopen(errorFileValue, "w", "Output CSV Error File") == nullptr) {
      api.Term();
      engine->Term();
      ctl->Exit(1);
    }
    std::fputs("record,barcode,error\n", errorFile.stream);
  }

  KRVO10VolumeCache volumes;
  KRVO10MoveStats moveStats;
  KRVO10ClusterCache clusters;
  KRVO10AttributeCache attributes;
  KRVO10BarcodeHelper barcodes;
  KRVO10RepositoryCache repositories;
  KRVO10CustomerCache customers;
  control->session = &api;
  control->optionFlags = static_cast<uint8_t>(OptionFlags() |
                                              (control->optionFlags & SYNC_VOLUMESCRIPT));
  control->attributeIndex = static_cast<uint32_t>(QELBATCH_Number(attributeValue));
  KRVO10VolumeCache_Init(&volumes, &api);
  KRVO10MoveStats_Init(&moveStats);
  KRVO10ClusterCache_Init(&clusters, &api);
  KRVO10AttributeCache_Init(&attributes, &api);
  KRVO10Barcode_Helper_Init(&barcodes, &api);
  KRVO10RepositoryCache_Init(&repositories, &api);
  KRVO10CustomerCache_Init(&customers, &api);
  control->volumeCache = &volumes;
  control->moveStats = &moveStats;
  control->clusterCache = &clusters;
  control->attributeCache = &attributes;
  control->barcodeHelper = &barcodes;
  control->repositoryCache = &repositories;
  control->customerCache = &customers;
  control->errorFile = &errorFile;
  control->import = engine.get();
  KRVO10ScanFile_Init(&control->seenSet);

  KRVO10ScanFile_WriteHeader("KRVO10Sync");
  const int runResult = engine->Run();
  control->stats.errors += engine->recordsInError;

  KRVO10VolumeCache_Term(&volumes);
  KRVO10ClusterCache_Term(&clusters);
  KRVO10AttributeCache_Term(&attributes);
  KRVO10CustomerCache_Term(&customers);
  KRVO10Barcode_Helper_Term(&barcodes);
  control->import = nullptr;
  engine->Term();
  engine.reset();

  KRVO10ScanFile_WriteFooter(control->linesWritten);
  std::fflush(stdout);
  moveStats.PrintMsg(ctl, &repositories);
  moveStats.Term();
  PrintStats(control->stats, ctl);
  KRVO10ScanFile_Term(&control->seenSet);
  KRVO10RepositoryCache_Term(&repositories);
  api.Term();
  ctl->SetMessage("Volumes Added=%u, Updated=%u", control->stats.added, control->stats.updated);
  errorFile.fclose();
  ctl->Exit(runResult != QELIMPORT_RUN_OK || control->stats.errors > 0 ? 1 : 0);
}
