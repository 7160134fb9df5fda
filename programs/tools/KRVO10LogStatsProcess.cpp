// Turns a statistics file of one customer into chargeable items in XML, as the charge
// definitions of a script describe them.
#include <cstdio>
#include <cstring>
#include <memory>

#include "KRVO10StatsRun.h"
#include "QelBatch.h"
#include "QelFile.h"
#include "QelINIParse.h"
#include "QelMapFile.h"
#include "QelSafeText.h"
#include "QelTextInput.h"
#include "QelUtilities.h"
#include "QelVersion.h"

namespace {

QelBatchControl oQelBatchControl;
int noPreamble = 0;
int listSyntax = 0;
const char* configValue = "default.vmsdef";
const char* customerMapValue = "";
const char* packageMapValue = "";
const char* styleSheetValue = "vellamorn.xslt";
const char* inputValue = "";

QelBatchArg argumentTable[] = {
    {'N', "No XML preamble", nullptr, 0, {}, &noPreamble},
    {'c', "Config File", &configValue, 0, {}, nullptr},
    {'M', "Customer Description Map File", &customerMapValue, 0, {}, nullptr},
    {'P', "Package Map File", &packageMapValue, 0, {}, nullptr},
    {'X', "XML Style Sheet", &styleSheetValue, 0, {}, nullptr},
    {'i', "Input VMSTATS file", &inputValue, 0, {}, nullptr},
    {'l', "List Stats Definition Laguage syntax", nullptr, 0, {}, &listSyntax},
    {0, nullptr, nullptr, 0, {}, nullptr},
};

bool ReadStatistics(KRVO10StatsRun& run) {
  QelFile file;
  QELFILE_Init(file, run.batch);
  if (file.fopen(inputValue, "r", "Vellamorn Statistics File") == nullptr) return false;
  QelTextInput input(run.batch, file.stream, 1023);
  while (input.Next()) {
    if (input.Blank()) continue;  // no record
    input.TrimTrailingNonPrintable();
    run.tables.ReadRecord(input.line(), run.customer, run.batch);
  }
  file.fclose();
  return !input.failed();
}

void SetVariables(KRVO10StatsRun& run) {
  QelBatchControl* ctl = run.batch;
  QelVarString_Init(&run.variables, nullptr, 0);
  // Values of variables are element text of the XML output.
  run.variables.Quote = [](std::string_view value) { return QelStrXmlEscape(value); };
  run.variables.Add("CUSTOMER", "%s", run.customer);
  ctl->Print(QEL_NOTICE, 0, "Setting $CUSTOMER variable to: %s", QelLogSafe(run.customer).c_str());
  if (*customerMapValue) {
    if (const char* value = QelMapFileLookup(customerMapValue, run.customer, ctl)) {
      run.variables.Add("CUSTOMER2", "%s", value);
      ctl->Print(QEL_NOTICE, 0, "Setting $CUSTOMER2 variable to: %s", QelLogSafe(value).c_str());
    } else {
      ctl->Print(QEL_WARNING, 0, "No value for $CUSTOMER2 found");
    }
  }
  if (*packageMapValue) {
    if (const char* value = QelMapFileLookup(packageMapValue, run.customer, ctl)) {
      std::snprintf(run.package, sizeof run.package, "%s", value);
      ctl->Print(QEL_NOTICE, 0, "Package set to: %s", QelLogSafe(run.package).c_str());
    } else {
      ctl->Print(QEL_WARNING, 0, "No value for Package found");
    }
  }
}

int Run(QelBatchControl* ctl) {
  auto run = std::make_unique<KRVO10StatsRun>();
  run->batch = ctl;
  QelINIParse ini;
  QelINIParse_Init(ini, ctl);
  ini.owner = run.get();
  KRVO10StatsRun_RegisterFunctions(ini);
  if (listSyntax) {
    ini.List(ctl, nullptr);
    ini.Term();
    ctl->Exit(0);
  }
  if (!KRVO10StatTable_Init(run->tables)) return 1;
  if (ini.Load(configValue) == 0) return 1;
  if (!ReadStatistics(*run)) return 1;

  run->tables.DumpStorage(ctl);
  run->tables.DumpMove(ctl);
  run->tables.DumpJournal(ctl);
  run->tables.DumpInventory(ctl);
  SetVariables(*run);

  if (!noPreamble) {
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n", stdout);
    // A quote or "?>" in the name must not end the attribute or the instruction.
    std::printf("<?xml-stylesheet type=\"text/xsl\" href=\"%s\"?>\n",
                QelStrXmlEscape(styleSheetValue).c_str());
    std::fputs("<vellamorn_data>\n", stdout);
  }
  const bool written = run->WriteCharges(stdout);
  if (!noPreamble) std::fputs("</vellamorn_data>\n", stdout);
  run->variables.Term();
  if (std::fflush(stdout) != 0) {
    ctl->Print(QEL_ERROR, 0, "Error writing the XML output");
    return 1;
  }
  return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QelBatchControl* ctl = &oQelBatchControl;
  QelBatch_Begin(ctl, argc, argv, argumentTable, "KRVO10LogStatsProcess",
                 "this program will process a Vellamorn Statistics file, apply calculations and "
                 "report in XML format");
  if (ctl->argumentErrors != 0) ctl->Exit(1);
  return Run(ctl);
}
