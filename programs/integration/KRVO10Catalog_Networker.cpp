// Records the backup images of a Networker report (CSV on standard input) as catalog entries
// of one tape volume: one image and one fragment on the volume per record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "KRVO10API.h"
#include "KRVO10Barcode_Helper.h"
#include "KRVO10Bytes.h"
#include "KRVO10CatalogRecords.h"
#include "KRVO10Error.h"
#include "KRVO10NetworkerRecord.h"
#include "KRVO10Session.h"
#include "KRVO10Volume_Helper.h"
#include "QelArray.h"
#include "QelBatch.h"
#include "QelCsv.h"
#include "QelDateRoutines.h"
#include "QelReport.h"
#include "QelSafeText.h"
#include "QelServerArgs.h"
#include "QelTextInput.h"
#include "QelVersion.h"

namespace {

QelBatchControl oQelBatchControl;
QelServerArgs server;
const char* customerValue = "";
const char* mediaValue = "";
const char* volumeValue = "";
const char* serverValue = "";
const char* configFileValue = "";
constexpr uint16_t kProgramId = 65;

QelBatchArg argumentTable[] = {
    {'C', "Customer-ID", &customerValue, QELBATCHARG_REQUIRED | QELBATCHARG_ID4, {}, nullptr},
    {'M', "Media-ID", &mediaValue, QELBATCHARG_REQUIRED | QELBATCHARG_ID4, {}, nullptr},
    {'V', "Volume-ID", &volumeValue, QELBATCHARG_REQUIRED, {}, nullptr},
    {'S', "Server", &serverValue, QELBATCHARG_SERVER, {}, &server},
    {'c', "Configuration File", &configFileValue, QELBATCHARG_FILE, {}, nullptr},
    {0, nullptr, nullptr, 0, {}, nullptr},
};

}  // namespace

int main(int argc, char** argv) {
  QelBatchControl* ctl = &oQelBatchControl;
  QelServerArgs_Init(&server, "batch", "", "127.0.0.1", "5000");
  QelBatch_Begin(ctl, argc, argv, argumentTable, "KRVO10Catalog_Networker",
                 "this program will create Catalog entries from Networker output",
                 &configFileValue);
  if (ctl->argumentErrors != 0) ctl->Exit(1);
  KRVO10API api;
  if (KRVO10Session_Open(&api, ctl, server, kProgramId) != 0) {
    KRVO10Catalog_EndBeforeEntries(ctl);
  }

  KRVO10BarcodeHelper barcode;
  KRVO10Barcode_Helper_Init(&barcode, &api);
  KRVO10BarcodeResult volume{};
  const int parsed = barcode.ParseBarcode(volumeValue, &volume, customerValue, mediaValue);
  // A line that names no volume (a comment, or no customer or media to be had) parses with 0
  // but leaves the key incomplete: nothing could be recorded against it.
  if (parsed != 0 || volume.flags >= kKRVO10BarcodeNoVolume) {
    if (parsed == 0)
      ctl->Print(QEL_ERROR, 0, "Volume-ID %s does not name a volume",
                 QelLogSafe(volumeValue).c_str());
    barcode.Term();
    api.Term();
    KRVO10Catalog_EndBeforeEntries(ctl);
  }
  const KRVO10VolumeKey& key = volume.key;
  const std::string keyText = KRVO10VolumeHelper_FormatKeyAsString(key);
  ctl->Print(QEL_INFO, 0, "Processing Volume as %s", keyText.c_str());

  QelReport report;
  QelReport_Init(&report);
  report.lineWidth = 1;
  report.AddColumn(64, "Image", 0);
  report.AddColumn(15, "Volume", 0);
  report.AddColumn(20, "Size", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
  report.AddColumn(6, "Index", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
  report.AddColumn(64, "Notes", 0);
  report.PrintHeadingEmptyNotes({}, "Networker Image Import");

  QelTextInput input(ctl, stdin, 1023, nullptr);
  uint32_t record = 0;
  while (input.Next()) {
    if (input.Blank()) continue;  // no record
    char* line = input.line();
    if (record == 0 && std::strncmp(line, "client,", 7) == 0) continue;
    ++record;
    input.TrimTrailingNonPrintable();
    KRVO10CatalogImage image;
    KRVO10CatalogExtent extent;
    uint32_t count = 0;
    if (!KRVO10NetworkerRecord_Parse(line, input.length(), key, record, image, extent, count)) {
      ctl->Print(QEL_ERROR, 0, "Record %u has %u elements (requires 6)", record, count);
      continue;
    }
    int rc = KRVO10Catalog_Put(&api, kKRVO10PutCatalog, &image, sizeof image);
    if (rc == 0) rc = KRVO10Catalog_Put(&api, kKRVO10PutCatalogExtent, &extent, sizeof extent);
    report.Print("%.*s|%s|%lld|%u|%s", static_cast<int>(strnlen(image.client, 256)), image.client,
                 keyText.c_str(), static_cast<long long>(image.size), record,
                 KRVO10StrError(static_cast<unsigned>(rc)));
  }
  report.Term();
  barcode.Term();
  api.Term();
  ctl->Exit(1);
}
