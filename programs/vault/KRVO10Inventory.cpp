// Inventory of the selected volumes: where each one is, its repository and slot, expiry, next
// and last move, duplicate counts and container; or the media totals; or a scan file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Attribute_Cache.h"
#include "KRVO10Attribute_Selection.h"
#include "KRVO10Container_Cache.h"
#include "KRVO10Program.h"
#include "KRVO10ScanFile_Helper.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseBind.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10VolumeFilter.h"
#include "KRVO10Volume_Helper.h"
#include "KRVO10ZoneSlot.h"
#include "KRVO10Zone_Helper.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRoutines.h"
#include "QelFormat.h"
#include "QelReportCells.h"
#include "QelServerArgs.h"
#include "QelUtilities.h"

namespace {

// Bits of one switches word, so the options combine: N together with R gives 0x03, and the tests
// below mask one bit at a time.
constexpr uint8_t kNoRelativeResolve = 0x01, kScanList = 0x02, kCalculateExpiry = 0x04;
// The one mode value that is tested; with another number the run prints the volume list.
constexpr int kMediaTotals = 2;

struct Options : QelServerOptions {
  int mode = 1;
  uint32_t switches = 0;  // kNoRelativeResolve, kScanList, kCalculateExpiry
  // Stays text because the option takes a list of numbers, each from 0 to kKRVO10AttributeTypes -
  // 1; it reaches KRVO10AttributeSelection_Init unparsed.
  const char* attributeIndex = "";
  const char* volumeFilter = "*.*.*";

  std::vector<QelBatchArg> Table() {
    return {
        QelNumberEntry('M', "Mode", mode, INT32_MIN, INT32_MAX),
        QelSwitchEntry('N', "No Relative Resolve", switches, kNoRelativeResolve),
        QelSwitchEntry('e', "Calculate Expiry Date", switches, kCalculateExpiry),
        QelSwitchEntry('R', "Output a Scan List File", switches, kScanList),
        QelTextEntry('A', "Attribute Index", attributeIndex, 0,
                     QELBATCH_NumberListArg(0, kKRVO10AttributeTypes - 1)),
        KRVO10VolumeFilterEntry(volumeFilter),
        QelServerEntry(&serverText, &server),
        QelConfigEntry(&configFile),
    };
  }
};

// State shared by the two hooks and main: MediaProc resets mediaVolumes, VolumeProc counts up both
// counters, and main reads linesWritten once the walk is over.
struct InventoryRun {
  const Options* options = nullptr;
  uint32_t mediaVolumes = 0;  // volumes seen for the current media
  uint32_t linesWritten = 0;  // volume lines of the scan list
  KRVO10AttributeSelection attributes;
};

// The precision of "%.*s" must be an int, and a string_view need not end with a null, so its
// length has to be passed beside data().
int Width(std::string_view text) { return static_cast<int>(text.size()); }

// A date without the QEL_DATE_NOT_PERMANENT bit has no day to print. Zero lacks the bit too, so it
// gives "Permanent".
std::string DateText(QelPackedDate date) {
  return (date & QEL_DATE_NOT_PERMANENT) ? QelDateAsString(date, "%Y-%m-%d") : "Permanent";
}

// In totals mode the row is built from the counters of the media record and next is not called, so
// the volumes are not walked. Otherwise next leads on to VolumeProc.
int MediaProc(KRVO10TraverseControl& trav, InventoryRun& run, const KRVO10TraverseHook& next) {
  // Must come before next: VolumeProc takes a zero here as the sign of the first volume of a new
  // media.
  run.mediaVolumes = 0;
  // A scan list always lists the volumes: media totals would not be barcode lines.
  if (run.options->mode != kMediaTotals || (run.options->switches & kScanList)) return next(trav);
  const std::string_view customer = trav.currentCustomer->description();
  const std::string_view media = trav.currentMedia->description();
  trav.report.Print("%u|%.*s |%.*s |%u|%u", trav.report.rowsSincePageBreak + 1, Width(customer),
                    customer.data(), Width(media), media.data(), trav.currentMedia->volumes(),
                    trav.currentMedia->movingVolumes());
  return 1;
}

// Prints one volume, either as a bare barcode line for the scan list or as a report row. The scan
// list branch returns before the attribute columns are touched, since main does not initialise
// them for that format.
int VolumeProc(KRVO10TraverseControl& trav, InventoryRun& run) {
  if (run.options->switches & kScanList) {
    // Goes straight to standard output, between the header and footer that main writes, and not
    // through the report.
    std::printf("%s\n", trav.FormatVolume(trav).c_str());
    ++run.linesWritten;
    ++run.mediaVolumes;
    return 1;
  }
  QelReport& report = trav.report;
  const std::string_view customer = trav.currentCustomer->customerId();
  const std::string_view media = trav.currentMedia->mediaId();
  const std::string_view volume = trav.currentVolume->volumeId();
  const KRVO10VolumeBody& body = trav.currentVolume->body;
  // First volume of this customer and media: the attribute columns are refreshed for the new
  // scope. The marker is printed only when rows already stand on the page, so a page does not open
  // with one.
  if (run.mediaVolumes == 0) {
    run.attributes.RefreshColumns(report, customer, media);
    if (report.rowsSincePageBreak != 0) report.PrintMarker("New Customer or Media scope");
  }
  // Cut to the 20 characters of the Container column.
  const std::string container =
      KRVO10ContainerCache_ContainerText(trav.containerCache, body).substr(0, 20);
  ++run.mediaVolumes;

  // With the N switch the location stays zeroed: the slot text is formatted from that empty value
  // and the location reads "Unresolved", which just fills the 10 characters printed below.
  KRVO10AbsoluteLocation location{};
  std::string locationText = "Unresolved";
  if (!(run.options->switches & kNoRelativeResolve)) {
    KRVO10ZoneHelper_ResolveCurrent(trav, &location);
    locationText = std::string(location.text());
  }
  const std::string slotText = KRVO10ZoneSlotFormat(location.slot());
  const bool hasMoveDate =
      KRVO10VolumeHelper_CheckFlags(body.flags(), KRVO10VolumeHelper_FlagBit('D'));
  // The move date is used only when the volume has its 'D' flag; without the flag the field is not
  // read.
  const std::string nextMove =
      hasMoveDate ? QelDateAsString(body.moveDate(), "%Y-%m-%d") : "Permanent";
  std::string repository =
      trav.repositoryCache.GetDescription(customer, media, body.currentRepository());
  // Slot 0 means no slot to show. Slot 12 in a repository described as "Vault" gives "Vault [12]".
  if (body.currentSlot() != 0)
    repository = QelFormat("%s [%u]", repository.c_str(), body.currentSlot());
  // Applied after the slot is added, so the limit of 24 covers the joined text.
  repository = QelTextCut(repository, 24);
  const std::string lastMove =
      body.moveTime() ? QelTimeAsString(body.moveTime(), "%Y-%m-%d %H:%M:%S") : "";
  uint32_t expiry = body.expiryDate();
  if (run.options->switches & kCalculateExpiry) {
    // The stored date is dropped first and a failed call sets zero again, so neither the old date
    // nor a half-written result reaches the report.
    expiry = 0;
    if (KRVO10VolumeHelper_GetVolumeExpiry(trav.api, customer, media, volume, &expiry) != 0)
      expiry = 0;
  }

  // The cells are gathered before printing because the number of attribute columns varies. The ten
  // fixed cells come first, in the order of the AddColumn calls in main, and the attribute values
  // follow them.
  QelReportCells cells(report);
  cells.Printf("%u|%s|%.*s [%s]|%s |%s |%s |%s |%u|%u|%s ", report.rowsSincePageBreak + 1,
               trav.FormatVolume(trav).c_str(), Width(locationText.substr(0, 10)),
               locationText.c_str(), slotText.c_str(), repository.c_str(), DateText(expiry).c_str(),
               nextMove.c_str(), lastMove.c_str(), body.globalDuplicates(),
               body.customerDuplicates(), container.c_str());
  run.attributes.AppendColumns(report, cells, customer, media, volume);
  report.PrintCells(cells);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10Inventory",
                      "this program produces an Inventory Report of all selected Volumes");
  InventoryRun run;
  run.options = &options;

  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramInventory);
  KRVO10TraverseControl& trav = KRVO10TraveseVolumes_Start(frame, api, KRVO10TRAVERSE_ENDRUN);
  trav.filterText = options.volumeFilter;
  // MediaProc is chained because it hands on to next, while VolumeProc is the last step and is
  // assigned directly.
  KRVO10TraveseVolumes_Chain(trav.MediaProc, KRVO10TraverseBind(run, MediaProc));
  trav.VolumeProc = KRVO10TraverseBind(run, VolumeProc);

  QelReport& report = trav.report;
  // The scan list is tested before the mode, as in MediaProc, so R wins when both R and mode 2 are
  // given.
  if (run.options->switches & kScanList) {
    KRVO10ScanFile_WriteHeader("KRVO10Inventory");
  } else if (run.options->mode == kMediaTotals) {
    report.AddColumn(6, "Seq.", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
    report.AddColumn(40, "Customer", 0);
    report.AddColumn(20, "Media", 0);
    report.AddColumn(10, "Total", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
    report.AddColumn(10, "Moving", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
    // Set before PrintHeading, as in the list format below.
    report.reportId = 101;
    report.PrintHeading({}, "Volume Inventory Extract", nullptr);
  } else {
    // Needed before AddColumns here and before the first volume row; the other two formats do not
    // use the selection.
    KRVO10AttributeSelection_Init(&run.attributes, &trav, options.attributeIndex);
    report.AddColumn(6, "Seq.", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
    report.AddColumn(20, "Barcode", 0);
    report.AddColumn(30, "Location", 0);
    report.AddColumn(30, "Repository", 0);
    report.AddColumn(10, "Expiry", 0);
    report.AddColumn(10, "Next Move", 0);
    report.AddColumn(19, "Last Move", 0);
    report.AddColumn(4, "GDup", QELCOLUMN_RIGHT);
    report.AddColumn(4, "CDup", QELCOLUMN_RIGHT);
    report.AddColumn(20, "Container", 0);
    // The attribute columns and the report number are in place before the heading, so that
    // captions and values line up in every format.
    run.attributes.AddColumns(report);
    report.reportId = 100;
    report.PrintHeading({}, "Inventory List", nullptr);
  }
  (void)trav.Run();  // a failed walk is recorded: the run ends with 1
  if (run.options->switches & kScanList) {
    frame.CloseAll();  // the scan list ends after the session's statistics
    KRVO10ScanFile_WriteFooter(run.linesWritten);
  } else {
    report.PrintFooter();
  }
  frame.Exit(0);
}
