// The charge-definition functions of the statistics processor's script.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "KRVO10StatsRun.h"
#include "QelBatch.h"
#include "QelFile.h"
#include "QelINIParse.h"
#include "QelSafeText.h"
#include "QelUtilities.h"

namespace {

// Copies at most size - 1 characters (every field has room for its longest argument).
void Copy(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::memcpy(field, text, strnlen(text, size - 1));
}

uint32_t Number(const char* text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); }

// Argument layout of one charge-item function: the filters after package and customer, and
// the highest model of its table.
struct ItemShape {
  KRVO10ChargeKind kind;
  const char* name;
  const char* description;
  const char* filters[3];
  int filterCount;
  uint32_t maxModel;
};

const ItemShape kShapes[] = {
    {KRVO10CHARGE_STORAGE,
     "ADDSTORAGECHARGEITEM",
     "Add a storage charge item",
     {"Media Filter", "Repository Filter", nullptr},
     2,
     5},
    {KRVO10CHARGE_INVENTORY,
     "ADDINVENTORYCHARGEITEM",
     "Add an inventory charge item",
     {"Media Filter", nullptr, nullptr},
     1,
     2},
    {KRVO10CHARGE_MOVEMENT,
     "ADDMOVEMENTCHARGEITEM",
     "Add a movement charge item",
     {"Media Filter", "From Repository Filter", "To Repository Filter"},
     3,
     2},
    {KRVO10CHARGE_JOURNAL,
     "ADDJOURNALCHARGEITEM",
     "Add a journal charge item",
     {"Journal Item Filter", nullptr, nullptr},
     1,
     2},
};

const char* const kNumberNames[] = {"Round-Up Factor", "Minimum Units", "Threshold", "Cap",
                                    "Model"};
const char* const kTextNames[] = {"Customer", "Item Code", "Description Override",
                                  "Cost Override (in cents)"};

// tokens[0] is the function name; the arguments follow in the order registered.
int AddItem(QelINIParse& ini, KRVO10StatsRun& run, const ItemShape& shape, char** tokens) {
  KRVO10ChargeItem item{};
  char** arg = tokens + 1;
  Copy(item.packageFilter, sizeof item.packageFilter, *arg++);
  Copy(item.customerFilter, sizeof item.customerFilter, *arg++);
  for (int f = 0; f < shape.filterCount; ++f) Copy(item.filters[f], sizeof item.filters[f], *arg++);
  item.roundUp = Number(*arg++);
  item.minimum = Number(*arg++);
  item.threshold = Number(*arg++);
  item.cap = Number(*arg++);
  item.model = Number(*arg++);
  Copy(item.customer, sizeof item.customer, *arg++);
  Copy(item.itemCode, sizeof item.itemCode, *arg++);
  Copy(item.description, sizeof item.description, *arg++);
  // A price that is not a whole number of cents ("2.50", "-5") would be charged as another one.
  int64_t cents;
  if (!QelParseDecimal(*arg, 0, UINT32_MAX, cents)) {
    ini.Log(QEL_ERROR,
            "Invalid argument: Cost Override (in cents) must be a whole number of cents (%s)",
            QelLogSafe(*arg).c_str());
    return QELINI_ARGUMENT;
  }
  item.cents = static_cast<uint32_t>(cents);
  ++arg;
  item.continueFlag = QelString2Bool(*arg) != 0;
  if (item.model > shape.maxModel) return QELINI_ARGUMENT;
  run.items[shape.kind].push_back(item);
  return QELINI_OK;
}

int AddAppendFile(KRVO10StatsRun& run, char** tokens) {
  KRVO10AppendEntry entry{};
  Copy(entry.packageFilter, sizeof entry.packageFilter, tokens[1]);
  Copy(entry.customerFilter, sizeof entry.customerFilter, tokens[2]);
  QelFile file;
  QELFILE_Init(file, run.batch);
  if (file.fopen(tokens[3], "r", "Append File") == nullptr) return QELINI_ARGUMENT;
  // A longer text would be cut and leave the report incomplete, so it is refused.
  if (file.fileStatus.st_size >= static_cast<off_t>(sizeof entry.text)) {
    run.batch->Print(QEL_ERROR, 0, "Append file %s is larger than %u bytes",
                     QelLogSafe(tokens[3]).c_str(), static_cast<unsigned>(sizeof entry.text - 1));
    (void)file.fclose();  // input: a failed close loses nothing
    return QELINI_ARGUMENT;
  }
  file.LoadToStorage(entry.text, sizeof entry.text);
  (void)file.fclose();  // input: a failed close loses nothing
  run.appendEntries.push_back(entry);
  return QELINI_OK;
}

void AddString(QelINIParse& ini, QelINIFunction* function, int& index, const char* description,
               int maxLength) {
  ini.AddArgument(function, index++, description, QELINI_STRING, 1, maxLength);
}

}  // namespace

void KRVO10StatsRun_RegisterFunctions(QelINIParse& ini, KRVO10StatsRun& run) {
  for (const ItemShape& shape : kShapes) {
    const int count = 2 + shape.filterCount + 5 + 4 + 1;
    QelINIFunction* function =
        ini.AddFunction(shape.name, shape.description, count,
                        [&run, &shape](QelINIParse& parser, int, char** tokens) {
                          return AddItem(parser, run, shape, tokens);
                        });
    int index = 0;
    AddString(ini, function, index, "Package Filter", 1024);
    AddString(ini, function, index, "Customer Filter", 1024);
    for (int f = 0; f < shape.filterCount; ++f)
      AddString(ini, function, index, shape.filters[f], 1024);
    // The counts are unsigned: a negative one would stand for about four thousand million.
    for (const char* name : kNumberNames)
      ini.AddArgument(function, index++, name, QELINI_INTEGER, 1, 11)->minValue = 0;
    for (const char* name : kTextNames) AddString(ini, function, index, name, 128);
    ini.AddArgument(function, index, "Continue", QELINI_BOOL, 0, 0);
  }
  QelINIFunction* append = ini.AddFunction(
      "ADDAPPENDFILE", "Add a file to append to output", 3,
      [&run](QelINIParse&, int, char** tokens) { return AddAppendFile(run, tokens); });
  int index = 0;
  AddString(ini, append, index, "Package Filter", 1024);
  AddString(ini, append, index, "Customer Filter", 1024);
  AddString(ini, append, index, "Append File", 256);
}
