// Records the backup images of a Networker report (CSV on standard input) as catalog entries
// of one tape volume: one image and one fragment on the volume per record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Barcode_Helper.h"
#include "KRVO10Bytes.h"
#include "KRVO10CatalogRecords.h"
#include "KRVO10Error.h"
#include "KRVO10Function.h"
#include "KRVO10NetworkerRecord.h"
#include "KRVO10Program.h"
#include "KRVO10Volume_Helper.h"
#include "QelArray.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelCsv.h"
#include "QelDateRoutines.h"
#include "QelReport.h"
#include "QelSafeText.h"
#include "QelServerArgs.h"
#include "QelTextInput.h"

namespace {

struct Options : QelServerOptions {
  const char* customer = "";
  const char* media = "";
  const char* volume = "";

  // Binds the options to this object's own fields, so main may read customer, media and volume
  // only after the frame has been built from argc and argv.
  std::vector<QelBatchArg> Table() {
    return {
        QelTextEntry('C', "Customer-ID", customer, QELBATCHARG_REQUIRED | QELBATCHARG_ID4),
        QelTextEntry('M', "Media-ID", media, QELBATCHARG_REQUIRED | QELBATCHARG_ID4),
        QelTextEntry('V', "Volume-ID", volume, QELBATCHARG_REQUIRED),
        QelServerEntry(&serverText, &server),
        QelConfigEntry(&configFile),
    };
  }
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10Catalog_Networker",
                      "this program will create Catalog entries from Networker output");
  QelBatchControl* ctl = frame.ctl;
  KRVO10API& api =
      KRVO10Catalog_StartSession(frame, options.server, kKRVO10ProgramCatalogNetworker);

  KRVO10BarcodeHelper barcode;
  KRVO10Barcode_Helper_Init(&barcode, &api);
  // Registered with the frame, so that frame.Exit closes the helper and no exit below has to do
  // it.
  frame.Close(barcode);
  KRVO10BarcodeResult volume{};
  const int parsed = barcode.ParseBarcode(options.volume, &volume, options.customer, options.media);
  // A line that names no volume (a comment, or no customer or media to be had) parses with 0
  // but leaves the key incomplete: nothing could be recorded against it.
  if (parsed != 0 || volume.flags >= kKRVO10BarcodeNoVolume) {
    // Only the parse that gives 0 without a complete key is reported here; for a nonzero result
    // this program adds no message of its own.
    if (parsed == 0)
      ctl->Print(QEL_ERROR, 0, "Volume-ID %s does not name a volume",
                 QelLogSafe(options.volume).c_str());
    // Everything below takes volume.key as complete, so the run must not go on past this call.
    KRVO10Catalog_EndBeforeEntries(frame);
  }
  const KRVO10VolumeKey& key = volume.key;
  // Formatted once, because the same text appears in the log and in the Volume column of each row.
  const std::string keyText = KRVO10VolumeHelper_FormatKeyAsString(key);
  ctl->Print(QEL_INFO, 0, "Processing Volume as %s", keyText.c_str());

  QelReport report;
  QelReport_Init(&report, ctl);
  frame.Close(report);
  report.lineWidth = 1;
  report.AddColumn(64, "Image", 0);
  report.AddColumn(15, "Volume", 0);
  report.AddColumn(20, "Size", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
  report.AddColumn(6, "Index", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
  report.AddColumn(64, "Notes", 0);
  // The five columns have to be in place before the heading is printed, and the fields of the
  // Print call in the loop follow their order.
  report.PrintHeadingEmptyNotes({}, "Networker Image Import");

  QelTextInput input(ctl, stdin, 1023, nullptr);
  uint32_t record = 0;
  while (input.Next()) {
    if (input.Blank()) continue;  // no record
    char* line = input.line();
    // The column heading is recognised only while no record has been counted. Once record is 1, a
    // line beginning with "client," is parsed like the others.
    if (record == 0 && std::strncmp(line, "client,", 7) == 0) continue;
    // Counted before the parse, so a rejected record uses up its number: if the second of three
    // records is malformed, the report shows indexes 1 and 3 and the error message names record 2.
    ++record;
    // Must come before the parse, which is given the length that remains after trimming.
    input.TrimTrailingNonPrintable();
    KRVO10CatalogImage image;
    KRVO10CatalogExtent extent;
    uint32_t count = 0;
    if (!KRVO10NetworkerRecord_Parse(line, input.length(), key, record, image, extent, count)) {
      // A malformed record costs only itself: it gets a message instead of a report row, and the
      // loop goes on with the next line.
      ctl->Print(QEL_ERROR, 0, "Record %u has %u elements (requires 6)", record, count);
      continue;
    }
    // The image goes first and the extent follows only when the image was accepted, so no fragment
    // is sent for an image that was refused. After both steps rc holds the first failure, or 0.
    int rc = KRVO10Catalog_Put(&api, KRVO10Fn::PutCatalog, &image, sizeof image);
    if (rc == 0) rc = KRVO10Catalog_Put(&api, KRVO10Fn::PutCatalogExtent, &extent, sizeof extent);
    // Failed records get a row too, with the text for rc under Notes. The client is printed
    // through a length capped at 256, so it needs no terminator within those bytes.
    report.Print("%.*s|%s|%lld|%u|%s", static_cast<int>(strnlen(image.client, 256)), image.client,
                 keyText.c_str(), static_cast<long long>(image.size), record,
                 KRVO10StrError(static_cast<unsigned>(rc)));
  }
  frame.Exit(1);  // closes the report, the barcode helper and the session
}
