// Turns a statistics file of one customer into chargeable items in XML, as the charge
// definitions of a script describe them.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "KRVO10StatsRun.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelFile.h"
#include "QelINIParse.h"
#include "QelMapFileLookup.h"
#include "QelSafeText.h"
#include "QelTextInput.h"
#include "QelUtilities.h"

namespace {

struct Options {
  int noPreamble = 0;
  int listSyntax = 0;
  const char* config = "default.vmsdef";
  // An empty map name means no lookup: SetVariables then skips that step without a warning.
  const char* customerMap = "";
  const char* packageMap = "";
  const char* styleSheet = "vellamorn.xslt";
  const char* input = "";

  std::vector<QelBatchArg> Table() {
    return {
        QelSwitchEntry('N', "No XML preamble", noPreamble),
        QelFileEntry('c', "Config File", config, QELBATCHARG_PATH),
        QelFileEntry('M', "Customer Description Map File", customerMap, QELBATCHARG_PATH),
        QelFileEntry('P', "Package Map File", packageMap, QELBATCHARG_PATH),
        QelTextEntry('X', "XML Style Sheet", styleSheet),
        QelFileEntry('i', "Input VMSTATS file", input, QELBATCHARG_PATH),
        QelSwitchEntry('l', "List Stats Definition Laguage syntax", listSyntax),
    };
  }
};

// Reads the whole file into the tables and the customer field. False means the file did not open
// or reading broke off; Run then stops before any XML is written.
bool ReadStatistics(KRVO10StatsRun& run, const Options& options) {
  QelFile file;
  QELFILE_Init(file, run.batch);
  if (file.fopen(options.input, "r", "Vellamorn Statistics File") == nullptr) return false;
  QelTextInput input(run.batch, file.stream, 1023);
  while (input.Next()) {
    if (input.Blank()) continue;  // no record
    input.TrimTrailingNonPrintable();
    // The result is ignored on purpose of the format: an unknown line has been logged by
    // ReadRecord and the next one is read. With several C records the last one decides the
    // customer.
    run.tables.ReadRecord(input.line(), run.customer, run.batch);
  }
  (void)file.fclose();  // input: a failed close loses nothing
  return !input.failed();
}

// Needs the customer that ReadStatistics found, and must run before WriteCharges, which expands
// these variables in the charge text and matches charges by package. A missing map entry only
// warns and leaves CUSTOMER2 or the package unset.
void SetVariables(KRVO10StatsRun& run, const Options& options) {
  QelBatchControl* ctl = run.batch;
  QelVarString_Init(&run.variables, nullptr, 0, ctl);
  // Values of variables are element text of the XML output.
  run.variables.Quote = [](std::string_view value) { return QelStrXmlEscape(value); };
  run.variables.Add("CUSTOMER", "%s", run.customer);
  ctl->Print(QEL_NOTICE, 0, "Setting $CUSTOMER variable to: %s", QelLogSafe(run.customer).c_str());
  if (*options.customerMap) {
    if (const char* value = QelMapFileLookup(options.customerMap, run.customer, ctl)) {
      run.variables.Add("CUSTOMER2", "%s", value);
      ctl->Print(QEL_NOTICE, 0, "Setting $CUSTOMER2 variable to: %s", QelLogSafe(value).c_str());
    } else {
      ctl->Print(QEL_WARNING, 0, "No value for $CUSTOMER2 found");
    }
  }
  if (*options.packageMap) {
    if (const char* value = QelMapFileLookup(options.packageMap, run.customer, ctl)) {
      // A package name longer than the field is cut to fit and still ends in a null.
      std::snprintf(run.package, sizeof run.package, "%s", value);
      ctl->Print(QEL_NOTICE, 0, "Package set to: %s", QelLogSafe(run.package).c_str());
    } else {
      ctl->Print(QEL_WARNING, 0, "No value for Package found");
    }
  }
}

// Returns 1 as soon as a preparing step fails, so standard output holds no partial XML from such a
// run. The tables must be initialized before the first record is added.
int Run(QelBatchFrame& frame, const Options& options) {
  QelBatchControl* ctl = frame.ctl;
  auto run = std::make_unique<KRVO10StatsRun>();
  run->batch = ctl;
  QelINIParse& ini = frame.Close(frame.Own<QelINIParse>());
  QelINIParse_Init(ini, ctl);
  // The script functions are registered before List and Load, since the first shows them and the
  // second needs them to read the definitions.
  KRVO10StatsRun_RegisterFunctions(ini, *run);
  // Listing the syntax needs neither a definition file nor statistics, so it ends the run before
  // either is opened.
  if (options.listSyntax) {
    ini.List(ctl, nullptr);
    frame.Exit(0);
  }
  if (!KRVO10StatTable_Init(run->tables)) return 1;
  if (ini.Load(options.config) == 0) return 1;
  if (!ReadStatistics(*run, options)) return 1;

  run->tables.DumpStorage(ctl);
  run->tables.DumpMove(ctl);
  run->tables.DumpJournal(ctl);
  run->tables.DumpInventory(ctl);
  SetVariables(*run, options);

  if (!options.noPreamble) {
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n", stdout);
    // A quote or "?>" in the name must not end the attribute or the instruction.
    std::printf("<?xml-stylesheet type=\"text/xsl\" href=\"%s\"?>\n",
                QelStrXmlEscape(options.styleSheet).c_str());
    std::fputs("<vellamorn_data>\n", stdout);
  }
  // A failed charge does not stop the output here: the closing tag still follows, so the root
  // element is closed, and the failure shows only in the return code.
  const bool written = run->WriteCharges(stdout);
  if (!options.noPreamble) std::fputs("</vellamorn_data>\n", stdout);
  run->variables.Term();
  // Output is buffered, so a full disk may show up only at this flush; without the check the run
  // could report success for a truncated report.
  if (std::fflush(stdout) != 0) {
    ctl->Print(QEL_ERROR, 0, "Error writing the XML output");
    return 1;
  }
  return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10LogStatsProcess",
                      "this program will process a Vellamorn Statistics file, apply calculations "
                      "and report in XML format");
  // The run returns its code without the closing lines.
  return frame.End(Run(frame, options));
}
