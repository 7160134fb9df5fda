// Turns the vault provider's inventory file (standard input) into a scan file of the volumes
// held at the provider (standard output), each resolved to a customer and media of the server.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Customer_Cache.h"
#include "KRVO10Error.h"
#include "KRVO10IRM_CustomerMap.h"
#include "KRVO10IRM_Inventory.h"
#include "KRVO10Program.h"
#include "KRVO10ScanFile_Helper.h"
#include "KRVO10Session.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRoutines.h"
#include "QelFilter.h"
#include "QelMap.h"
#include "QelServerArgs.h"
#include "QelTextInput.h"

namespace {

constexpr uint32_t kMapCapacity = 1024;
constexpr size_t kLineLimit = 1278;  // characters of an inventory line
constexpr const char* kDateFormat = "%A, %B %d, %Y";

// Settings of a run with their defaults; Table binds each command-line entry to the member it
// fills.
struct Options : QelServerOptions {
  const char* mapFile = "/dev/null";
  const char* inclusion = "*";
  // Compared with the reader's line number, so the default of 1 passes over the line numbered 1.
  unsigned long skip = 1;
  int usDates = 0;

  std::vector<QelBatchArg> Table() {
    return {
        QelFileEntry('m', "Customer Mapping File", mapFile, QELBATCHARG_PATH, QELBATCHARG_REQUIRED),
        QelTextEntry('I', "Iron Mountain account inclusions", inclusion),
        QelSwitchEntry('U', "Dates are in MMDDYYYY (US) format not DDMMYYY", usDates),
        QelNumberEntry('n', "Number of records at beginning of Inventory File to skip", skip, 0,
                       UINT32_MAX),
        QelServerEntry(&serverText, &server),
    };
  }
};

// State of one conversion. It refers to the options, session and map without owning them, holds
// the customer list itself, and counts the lines written for the footer and the lookup failures
// for the exit code.
struct Conversion {
  const Options& options;
  QelBatchControl* ctl;
  KRVO10API* api;
  const QelMapString2String* customerMap;
  KRVO10CustomerCache customers;
  uint32_t written = 0;
  uint32_t lookupFailures = 0;  // Get-GenericVolume failures other than an unknown volume

  // Writes one scan file line, with the key padded to 20 characters and the note after the #.
  // Output has to go through here, or the footer's count would be wrong.
  void Line(const std::string& key, const char* note) {
    std::printf("%-20s # %s\n", key.c_str(), note);
    ++written;
  }
  // Get-GenericVolume; failures other than "not known" are counted.
  bool Resolve(std::string_view customer, const std::string& serial, KRVO10VolumeKey* key) {
    const int rc = KRVO10VolumeHelper_GetGenericVolume(api, customer, serial, key);
    // These three codes are ordinary answers about the volume: the caller writes an unresolved
    // line or tries the next customer. Any other code means that the lookup itself failed, which
    // makes the run end with 1.
    if (rc != 0 && rc != kKRVO10UnknownVolume && rc != kKRVO10UnknownCustomer &&
        rc != kKRVO10UnknownMedia) {
      ctl->Print(QEL_ERROR, 0, "Volume lookup failed: %s", KRVO10StrError(rc));
      ++lookupFailures;
    }
    return rc == 0;
  }

  // False when the line says the volume is not at the provider.
  bool AtProvider(const IRMInventoryRecord& record);
  void Convert(const IRMInventoryRecord& record);
};

// A date that is present but not a date is logged and read as absent.
IRMDateState ReadDate(QelBatchControl* ctl, std::string_view field, bool us, time_t* when,
                      const char* name) {
  const IRMDateState state = IRMInventory_ReadDate(field, us, when);
  if (state == IRMDateState::Invalid) {
    // The field is a view into the line without a terminating null, so its length is passed along.
    ctl->Print(QEL_WARNING, 0, "%s is not a valid date (%.*s), read as not set", name,
               static_cast<int>(field.size()), field.data());
    return IRMDateState::Absent;
  }
  return state;
}

// Decides from the two dates, and in doubt for the provider: if either date is missing or invalid,
// the volume counts as held there and stays in the scan file.
bool Conversion::AtProvider(const IRMInventoryRecord& record) {
  time_t out = 0, in = 0;
  const bool us = options.usDates != 0;
  if (ReadDate(ctl, record.outDate, us, &out, "Out Date") == IRMDateState::Absent) {
    ctl->Print(QEL_NOTICE, 0, "No Out Date is set so tape is offsite");
    return true;
  }
  ctl->Print(QEL_NOTICE, 0, "Out Date interpreted as: %s",
             QelTimeAsString(out, kDateFormat).c_str());
  if (ReadDate(ctl, record.inDate, us, &in, "In Date") == IRMDateState::Absent) {
    ctl->Print(QEL_NOTICE, 0,
               "No In Date is set, this should not happen, but we will presume tape is at Iron "
               "Mountain");
    return true;
  }
  ctl->Print(QEL_NOTICE, 0, "In Date interpreted as: %s", QelTimeAsString(in, kDateFormat).c_str());
  // Both dates stand for the same time of day, so equal dates compare equal and count as not at
  // the provider. With Out Date 3 April, an In Date of 3 April or earlier gives false and one of 4
  // April gives true.
  if (out >= in) {
    ctl->Print(QEL_NOTICE, 0, "In Date is before Out Date so the tape is NOT at Iron Mountain");
    return false;
  }
  ctl->Print(QEL_NOTICE, 0, "In Date is after Out Date so the tape is at Iron Mountain");
  return true;
}

// Resolves a record in two stages. An account found in the map settles the customer, and one line
// is written whether or not the volume is known. Otherwise the customers carrying that account
// number are tried, and a line without customer and media is written if none of them has the
// volume.
void Conversion::Convert(const IRMInventoryRecord& record) {
  const std::string account = record.account.substr(0, 6);
  const char* mapped = nullptr;
  if (QelMap_String2String_Get(customerMap, account.c_str(), &mapped, QELMAP_FILTER) &&
      mapped != nullptr) {
    ctl->Print(QEL_NOTICE, 0, "Found Vellamorn Customer-ID in Map File: %s", mapped);
    KRVO10VolumeKey key{};
    if (Resolve(mapped, record.serial, &key)) {
      Line(KRVO10VolumeHelper_FormatAsString(mapped, key.mediaId(), record.serial), "Volume is OK");
    } else {
      Line(KRVO10VolumeHelper_FormatAsString(mapped, "", record.serial),
           "Unable to resolve Media-ID");
    }
    // A mapped account never falls through to the customer list, even when its volume was not
    // resolved.
    return;
  }
  ctl->Print(QEL_NOTICE, 0,
             "Vellamorn Customer-ID not in Map File so looking through Customer List to find it");
  // Leading zeros drop out, so 001234 matches vault account 1234. An account that does not start
  // with a number gives 0.
  const unsigned long number = std::strtoul(account.c_str(), nullptr, 10);
  ctl->Print(QEL_NOTICE, 0, "Looking for Iron Mountain Account-ID(%u)",
             static_cast<unsigned>(number));
  bool found = false;
  // Zero is no usable account number; searching for it would match customers whose vault account
  // is 0.
  if (number != 0) {
    for (uint32_t i = 0; i < customers.items.count; ++i) {
      const auto* customer = reinterpret_cast<const KRVO10CustomerRecord*>(customers.items.Item(i));
      if (customer->vaultAccount() != number) continue;
      const std::string id(customer->customerId());
      ctl->Print(QEL_NOTICE, 0, "Found matching Vellamorn Customer-ID(%.*s)", 4, id.c_str());
      ctl->Print(QEL_NOTICE, 0, "Trying to determine the Vellamorn Media-ID");
      KRVO10VolumeKey key{};
      if (Resolve(id, record.serial, &key)) {
        Line(KRVO10VolumeHelper_FormatAsString(id, key.mediaId(), record.serial), "Volume is OK");
        // The loop goes on after a hit, because several customers may share one account: each of
        // them that knows the volume gets its own line.
        found = true;
      }
    }
  }
  if (!found) {
    Line(KRVO10VolumeHelper_FormatAsString("", "", record.serial), "Unable to resolve Customer-ID");
  }
}

// 0 when the inventory was converted; 1 when the customer list or volume lookups failed.
int LoadInventory(Conversion& run) {
  QelBatchControl* ctl = run.ctl;
  const char* inclusion = run.options.inclusion;
  // The list is fetched before the header is written, so a failure here ends the conversion with
  // no scan file begun.
  run.customers.Get("    ");
  if (run.customers.refreshRC != 0) {
    ctl->Print(QEL_ERROR, 0, "Customer List failed: %s", KRVO10StrError(run.customers.refreshRC));
    return 1;
  }
  KRVO10ScanFile_WriteHeader("KRVO10IRM_Reconcile");
  QelTextInput input(ctl, stdin, kLineLimit, nullptr);
  while (input.Next()) {
    if (input.number() <= run.options.skip || input.Blank()) continue;
    const IRMInventoryRecord record(input.text());
    ctl->Print(QEL_NOTICE, 0, "Processing Record %u. Customer-ID(%s), Media-ID(%s).",
               static_cast<unsigned>(input.number()), record.account.c_str(),
               record.serial.c_str());
    // The filter comes before the date check, so excluded accounts cause no date messages and no
    // server lookups.
    if (!QelFilter(inclusion, record.account.c_str(), std::strlen(inclusion),
                   record.account.size())) {
      ctl->Print(QEL_NOTICE, 0, "Skipping record as account does not match inclusion filter: %s",
                 record.account.c_str());
      continue;
    }
    if (!run.AtProvider(record)) continue;
    run.Convert(record);
  }
  // The footer is written before the failure checks below, so the return code, not the footer,
  // tells whether the scan file is complete.
  KRVO10ScanFile_WriteFooter(run.written);
  std::fflush(stdout);
  if (input.failed()) return 1;
  if (run.lookupFailures != 0) {
    ctl->Print(QEL_ERROR, 0, "%u volume lookups failed so the scan file is incomplete",
               run.lookupFailures);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10IRM_Reconcile",
                      "this program processes and Iron Mountain inventory file and produces a "
                      "Vellamorn Scan File to be used for reconciliation");
  QelBatchControl* ctl = frame.ctl;

  QelMapString2String customerMap[kMapCapacity] = {};
  // Loading the map before the session starts means that an unusable map file ends the run without
  // a logon.
  IRMCustomerMap_Start(frame, options.mapFile, customerMap, kMapCapacity);
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramIRM);

  ctl->Print(QEL_INFO, 0, "Loading Iron Mountain Inventory file from stdin");
  // The initialisers follow the order of Conversion's members; the two counters keep their default
  // of zero.
  Conversion run{options, ctl, &api, customerMap, {}};
  // The cache is set up in place, inside run, because Init and the frame are both given this very
  // object.
  KRVO10CustomerCache_Init(&run.customers, &api);
  frame.Close(run.customers);
  return frame.End(LoadInventory(run));
}
