// KRVO10MoveList: the volumes that are moving, per customer and media type, with where they
// are and where they go and the number of moves per direction; or, with KRVOCMDSTRING, one
// generated command line per moving volume.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Attribute_Helper.h"
#include "KRVO10Bytes.h"
#include "KRVO10Container_Cache.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10MoveStats.h"
#include "KRVO10Program.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseBind.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10VolumeFilter.h"
#include "KRVO10Volume_Helper.h"
#include "KRVO10ZoneSlot.h"
#include "QelArray.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRoutines.h"
#include "QelFormat.h"
#include "QelQuote.h"
#include "QelReport.h"
#include "QelServerArgs.h"
#include "QelUtilities.h"
#include "QelVarString.h"

namespace {

// One less than the 30 given to both location columns of the report. LocationText and
// PrintDirections cut to it before they print.
constexpr size_t kLocationTextWidth = 29;
// Serves both as the cut for the attribute text and as the print precision in PrintEntry, and
// equals the width of the Attribute column. Change the three together.
constexpr size_t kAttributeWidth = 30;
// Upper bound for one generated command. A line that does not fit is dropped, not shortened, so a
// larger template may need a larger value.
constexpr size_t kCommandSize = 1024;

// The defaults select every volume and repository, show physical locations and leave the Requested
// flag alone. MoveListRun keeps a pointer to this object, so it has to outlive the traversal.
struct Options : QelServerOptions {
  const char* volumeFilter = "*.*.*";
  // Chooses which attribute cache VolumeProc reads. The entry in Table limits it to 0 through
  // kKRVO10AttributeTypes - 1, and VolumeProc still checks it against the number of caches.
  unsigned attributeIndex = 0;
  const char* currentFilter = "*";
  const char* targetFilter = "*";
  int virtualLocations = 0;
  int requested = 0;

  std::vector<QelBatchArg> Table() {
    return {
        QelServerEntry(&serverText, &server),
        KRVO10VolumeFilterEntry(volumeFilter),
        QelNumberEntry('A', "Attribute Index", attributeIndex, 0, kKRVO10AttributeTypes - 1),
        QelTextEntry('C', "Current Repository Filter", currentFilter),
        QelTextEntry('T', "Target Repository Filter", targetFilter),
        QelSwitchEntry('v', "Print Virtual Locations", virtualLocations),
        QelSwitchEntry('r', "Add Requested flag", requested),
        QelConfigEntry(&configFile, QELBATCHARG_PATH),
    };
  }
};

// One moving volume, collected by VolumeProc and printed after sorting. The sort works on raw
// memory through QelArray, so members have to stay plain fixed-size data: a std::string here would
// not survive a bytewise move.
struct MoveListEntry {
  // Read through FixedView with a length of 10, because an id that fills the field leaves no room
  // for a terminator.
  char volume[10];
  char container[22];  // terminated
  // Holds the physical text and slot as well as the repository and raw slot, for both ends of the
  // move. That lets one entry serve either sort order and either display form.
  KRVO10VolumeAbsolute locations;
  uint32_t moveTime;
  int64_t age;         // seconds between now and the move time, either way
  char attribute[44];  // NUL-padded, not terminated when full
};

// State shared by the callbacks of one run. VolumeProc fills entries, then MediaProc sorts and
// prints them and starts again for the next media type, while the two counters add up over the
// whole run and are evaluated in main.
struct MoveListRun {
  QelArray entries;  // MoveListEntry, reused per media type
  // Borrowed from main and dereferenced without a null check, so it has to be set before the
  // traversal runs.
  const Options* options = nullptr;
  // Null selects the report and non-null selects command output. It points into the process
  // environment and is not owned, so that variable must not be changed during the run.
  const char* commandTemplate = nullptr;    // KRVOCMDSTRING
  std::unique_ptr<QelVarString> variables;  // only with a command template
  QelReport directions;                     // the movement-directions report
  uint32_t updateFailures = 0;
  uint32_t refusedLines = 0;  // command lines left out for a control character in a value

  // Releases the variables, the directions report and the list. The options and the command
  // template are borrowed and stay untouched.
  int Term() {
    variables.reset();
    directions.Term();
    entries.Term();
    return 0;
  }
};

int CompareText(std::string_view a, std::string_view b) {
  // The sign is reduced to -1, 0 or 1, where 0 lets the caller go on to its next sort key. For
  // example, "AB" against "ABC" gives -1.
  const int order = a.compare(b);
  return (order > 0) - (order < 0);
}

// Subtracting the values would wrap. With 3 and 4000000000, the unsigned difference is 294967299,
// which is positive and would sort 3 last; the two comparisons give 0 - 1 = -1.
int CompareNumber(uint32_t a, uint32_t b) { return (a > b) - (a < b); }

// Physical order: target location, current location, volume.
int CompareVolume1(const void* left, const void* right) {
  const auto* a = static_cast<const MoveListEntry*>(left);
  const auto* b = static_cast<const MoveListEntry*>(right);
  // Each key decides only when the ones before it are equal. The target comes first, so volumes
  // going to the same place are listed together.
  if (int c = CompareText(a->locations.targetText(), b->locations.targetText())) return c;
  if (int c = KRVO10ZoneSlotCompare(a->locations.targetLocationSlot(),
                                    b->locations.targetLocationSlot())) {
    return c;
  }
  if (int c = CompareText(a->locations.currentText(), b->locations.currentText())) return c;
  if (int c = KRVO10ZoneSlotCompare(a->locations.currentLocationSlot(),
                                    b->locations.currentLocationSlot())) {
    return c;
  }
  // The volume id settles ties, which gives volumes at equal locations a defined order.
  return CompareText(krvo::FixedView(a->volume, 10), krvo::FixedView(b->volume, 10));
}

// Virtual order: target repository and slot, current repository and slot, volume.
int CompareVolume2(const void* left, const void* right) {
  const auto* a = static_cast<const MoveListEntry*>(left);
  const auto* b = static_cast<const MoveListEntry*>(right);
  const KRVO10VolumeAbsolute &x = a->locations, &y = b->locations;
  // Compares repository ids and raw slot numbers instead of the physical texts, to match what
  // LocationText shows with option v. Slots compare as numbers, so slot 9 comes before slot 10.
  if (int c = CompareText(x.targetRepository(), y.targetRepository())) return c;
  if (int c = CompareNumber(x.targetSlot(), y.targetSlot())) return c;
  if (int c = CompareText(x.currentRepository(), y.currentRepository())) return c;
  if (int c = CompareNumber(x.currentSlot(), y.currentSlot())) return c;
  return CompareText(krvo::FixedView(a->volume, 10), krvo::FixedView(b->volume, 10));
}

// seen: the volume as the scan saw it; the request is for the move the list shows.
int UpdateVolume(KRVO10VolumeUpdate& update, const KRVO10VolumeBody& seen, QelBatchControl*) {
  // The record in the update may have changed since the scan. If it no longer describes the same
  // move, the change is voided, so a different move is not marked as requested.
  if (!KRVO10VolumeHelper_SameMove(seen, update.body)) return kKRVO10ChangeVoided;
  KRVO10VolumeHelper_SetFlags(update.body, KRVO10FlagRequested);
  return 1;
}

// Handles one volume during the walk: filter, resolve its locations, gather the display data,
// optionally flag it, and add it to the list. Nothing is printed here, because the order is known
// only once the media type is complete.
int VolumeProc(KRVO10TraverseControl& trav, MoveListRun& run) {
  const KRVO10VolumeBody& body = trav.currentVolume->body;
  const std::string_view target = body.targetRepository(), current = body.currentRepository();
  // Both filters have to match. A rejected volume is skipped before the update below, so it is
  // neither listed nor flagged as requested. The return value of 1 is the same as for a listed
  // volume.
  if (!QelFilter(run.options->targetFilter, target.data(), std::strlen(run.options->targetFilter),
                 target.size()) ||
      !QelFilter(run.options->currentFilter, current.data(),
                 std::strlen(run.options->currentFilter), current.size())) {
    return 1;
  }
  const std::string_view customer = trav.currentCustomer->customerId();
  const std::string_view media = trav.currentMedia->mediaId();
  const std::string_view volume = trav.currentVolume->volumeId();

  // Zeroed first, so a failed location lookup or a missing attribute leaves empty fields instead
  // of stray memory.
  MoveListEntry entry{};
  krvo::FixedCopy(entry.volume, sizeof entry.volume, volume);
  KRVO10VolumeAbsolute& locations = entry.locations;
  // One non-zero slot is enough to ask the server for the locations. With both at zero there is no
  // slot to resolve, so the entry is built from the volume body and the call is saved.
  if (body.targetSlot() != 0 || body.currentSlot() != 0) {
    // A failed or short reply leaves the locations zero, without a message.
    (void)KRVO10VolumeHelper_GetVolumeAbsolute(trav.api,
                                               KRVO10VolumeKey::Make(customer, media, volume),
                                               sizeof locations.bytes, &locations);
  } else {
    // The placeholder is replaced just below by the repository id. Both branches thus go through
    // the same substitution, which also covers a "No-Alloc" text that came from the lookup.
    locations.setTargetText("No-Alloc");
    locations.setCurrentText("No-Alloc");
    locations.setTargetRepository(target);
    locations.setCurrentRepository(current);
  }
  // The text is a sort key in CompareVolume1. With the repository id in place of the placeholder,
  // volumes without a physical slot group by repository instead of falling together under one
  // text.
  if (locations.targetText() == "No-Alloc") locations.setTargetText(locations.targetRepository());
  if (locations.currentText() == "No-Alloc") {
    locations.setCurrentText(locations.currentRepository());
  }
  // Cuts the container text to 21 characters plus the terminator.
  std::snprintf(entry.container, sizeof entry.container, "%s",
                KRVO10ContainerCache_ContainerText(trav.containerCache, body).c_str());
  entry.moveTime = body.moveTime();
  // The cast makes the subtraction signed and 64 bits wide, so a move time in the future gives a
  // negative number instead of wrapping. With now at 1000 and a move time of 1600, the result is
  // -600 and the stored age is 600.
  const long long age = static_cast<long long>(std::time(nullptr)) - entry.moveTime;
  entry.age = age < 0 ? -age : age;
  // A cache that was not set up, or a volume without an entry in it, leaves the attribute blank;
  // the volume is still listed.
  if (run.options->attributeIndex < trav.attributeCaches.size() &&
      trav.attributeCaches[run.options->attributeIndex]) {
    if (const KRVO10AttributeEntry* attribute =
            trav.attributeCaches[run.options->attributeIndex]->Get(customer, media, volume,
                                                                   run.options->attributeIndex)) {
      krvo::FixedCopy(entry.attribute, sizeof entry.attribute, attribute->value());
    }
  }
  // Volumes that already carry the flag need no update. A failed update is counted for the message
  // at the end of the run, and the volume is added to the list all the same.
  if (run.options->requested && !(body.flags() & KRVO10FlagRequested)) {
    if (!KRVO10TraverseUpdate(trav, UpdateVolume, body)) ++run.updateFailures;
  }
  KRVO10TraveseVolumes_AddToList(trav, run.entries, &entry);
  return 1;
}

// A location as text: physical (zone and slot, else the repository's description) or virtual
// (the repository's description and its raw slot number).
std::string LocationText(KRVO10TraverseControl& trav, bool virtualLocation, std::string_view text,
                         int32_t locationSlot, std::string_view repository, uint32_t slot) {
  const std::string_view customer = trav.currentCustomer->customerId();
  const std::string_view media = trav.currentMedia->mediaId();
  // A zero location slot means there is no physical position to show. The text argument is then
  // ignored and the repository's description is used, as in the virtual form but without a slot
  // number.
  if (!virtualLocation && locationSlot != 0) {
    return QelTextCut(QelFormat("%.*s [%s]", static_cast<int>(text.size()), text.data(),
                                KRVO10ZoneSlotFormat(locationSlot).c_str()),
                      kLocationTextWidth);
  }
  std::string description = trav.repositoryCache.GetDescription(customer, media, repository);
  // Slot 0 adds nothing. A description of "Vault" with slot 17 becomes "Vault [17]".
  if (virtualLocation && slot != 0) description += QelFormat(" [%u]", slot);
  return QelTextCut(description, kLocationTextWidth);
}

void WriteCommand(MoveListRun& run, std::string_view customer, std::string_view media,
                  const MoveListEntry& entry) {
  // Valid only in command mode, since main creates the object together with the command template.
  QelVarString& variables = *run.variables;
  variables.Add("customer-id", "%.*s", static_cast<int>(customer.size()), customer.data());
  variables.Add("media-id", "%.*s", static_cast<int>(media.size()), media.data());
  // The view ends at the field's 10 characters, and the precision in the next call keeps the
  // formatter from reading past them.
  const std::string_view volume = krvo::FixedView(entry.volume, sizeof entry.volume);
  variables.Add("volume-id", "%.*s", static_cast<int>(volume.size()), volume.data());
  char command[kCommandSize];
  // A line cut short could run something else: a line that does not fit is left out (the
  // substitution logs it). So is one whose values would break it into lines, and the run fails.
  const uint32_t refused = variables.controlRefusals;
  if (variables.Substitute(run.commandTemplate, command, sizeof command, 0)) {
    std::printf("%s\n", command);
  } else if (variables.controlRefusals != refused) {
    ++run.refusedLines;
  }
}

void PrintEntry(KRVO10TraverseControl& trav, MoveListRun& run, uint32_t sequence,
                const MoveListEntry& entry) {
  const KRVO10VolumeAbsolute& l = entry.locations;
  // Has to follow the same option as the comparison chosen in MediaProc; otherwise the rows would
  // not appear in the order of the locations shown.
  const bool virtualLocation = run.options->virtualLocations != 0;
  const std::string current =
      LocationText(trav, virtualLocation, l.currentText(), l.currentLocationSlot(),
                   l.currentRepository(), l.currentSlot());
  const std::string target =
      LocationText(trav, virtualLocation, l.targetText(), l.targetLocationSlot(),
                   l.targetRepository(), l.targetSlot());
  // The attribute field may be full and unterminated, so it is passed as a view bounded by its
  // size, not as a C string.
  const std::string attribute = KRVO10Attribute_Helper_SafeTruncate(
      krvo::FixedView(entry.attribute, sizeof entry.attribute), kAttributeWidth);
  // The pipe characters separate the columns, so the fields must keep the order of the AddColumn
  // calls in main.
  trav.report.Print("%u|%s|%s|%s|%s|%s|%.*s |%.*s", sequence,
                    KRVO10VolumeHelper_FormatAsString(trav.currentCustomer->customerId(),
                                                      trav.currentMedia->mediaId(),
                                                      krvo::FixedView(entry.volume, 10))
                        .c_str(),
                    current.c_str(), target.c_str(),
                    QelTimeAsString(entry.moveTime, "%Y-%m-%d %H:%M").c_str(),
                    QelInt2Duration(static_cast<uint64_t>(entry.age)).c_str(), 22, entry.container,
                    static_cast<int>(kAttributeWidth), attribute.c_str());
}

void PrintDirections(KRVO10TraverseControl& trav, MoveListRun& run, KRVO10MoveStats& stats) {
  const std::string_view customer = trav.currentCustomer->customerId();
  const std::string_view media = trav.currentMedia->mediaId();
  const std::string_view customerText = trav.currentCustomer->description();
  const std::string_view mediaText = trav.currentMedia->description();
  trav.report.PrintSeparator();
  run.directions.PrintHeading(nullptr, "Movement Directions Report",
                              "Customer(%.*s) Media Type(%.*s)",
                              static_cast<int>(customerText.size()), customerText.data(),
                              static_cast<int>(mediaText.size()), mediaText.data());
  // One row per pair of current and target repository. The stored ids are four-character fields,
  // which is why they are passed as bounded views.
  for (uint32_t i = 0; i < stats.Count(); ++i) {
    const KRVO10MoveStatsEntry& direction = stats.Entry(i);
    const std::string from = QelTextCut(
        trav.repositoryCache.GetDescription(customer, media, krvo::FixedView(direction.from, 4)),
        kLocationTextWidth);
    const std::string to = QelTextCut(
        trav.repositoryCache.GetDescription(customer, media, krvo::FixedView(direction.to, 4)),
        kLocationTextWidth);
    run.directions.Print("%s |%s | %u", from.c_str(), to.c_str(), direction.count);
  }
  run.directions.PrintFooter();
}

// Wraps the media type handler already installed. Everything before next prepares an empty list
// and the heading, next walks the volumes and so fills the list through VolumeProc, and everything
// after it sorts and prints.
int MediaProc(KRVO10TraverseControl& trav, MoveListRun& run, const KRVO10TraverseHook& next) {
  KRVO10MoveStats stats;
  KRVO10MoveStats_Init(&stats);
  // Resetting the count drops the previous media type's entries but keeps the memory for reuse.
  // Without it, those volumes would be listed again under this media type.
  run.entries.count = 0;
  const std::string_view customerText = trav.currentCustomer->description();
  const std::string_view mediaText = trav.currentMedia->description();
  if (run.commandTemplate == nullptr) {
    trav.report.PrintHeading(nullptr, "Moving Volumes List", "Customer(%.*s) Media Type(%.*s)",
                             static_cast<int>(customerText.size()), customerText.data(),
                             static_cast<int>(mediaText.size()), mediaText.data());
  }
  next(trav);
  // Must come after next, when the list is complete.
  run.entries.QSort(run.options->virtualLocations ? CompareVolume2 : CompareVolume1);

  const std::string_view customer = trav.currentCustomer->customerId();
  const std::string_view media = trav.currentMedia->mediaId();
  for (uint32_t i = 0; i < run.entries.count; ++i) {
    const MoveListEntry& entry = *run.entries.At<MoveListEntry>(i);
    // Command mode leaves the loop body here, so no report row is printed and the direction
    // statistics stay empty.
    if (run.commandTemplate != nullptr) {
      WriteCommand(run, customer, media, entry);
      continue;
    }
    // Sequence numbers start at 1 for each media type and follow the sorted order.
    PrintEntry(trav, run, i + 1, entry);
    stats.Add(customer, media, entry.locations.currentRepository(),
              entry.locations.targetRepository());
  }
  if (run.commandTemplate == nullptr) {
    trav.report.PrintFooter();
    // With no moving volumes the heading and footer still appear, but the directions report is
    // left out.
    if (stats.Count() != 0) PrintDirections(trav, run, stats);
  }
  stats.Term();
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10MoveList",
                      "this program produces a report of all Volumes that have a 'Move' status");
  QelBatchControl* ctl = frame.ctl;
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramMoveList);
  // A configured scan file that could not be loaded would make its rules select wrongly.
  KRVO10TraverseControl& trav = KRVO10TraveseVolumes_Start(frame, api, KRVO10TRAVERSE_ENDRUN);
  MoveListRun run;
  // A failed pre-allocation leaves the list empty and usable: each append grows it.
  (void)QelArray_Init(run.entries, sizeof(MoveListEntry), 1000, 1000, 0, 0);
  frame.Close(run);
  trav.filterText = options.volumeFilter;
  // VolumeProc does not test the moving flag itself, so the selection of moving volumes rests on
  // this mask. The option bit set with it goes together with the mask.
  trav.serverFlagMask = KRVO10FlagMoving;
  trav.options |= KRVO10TRAVERSE_SERVERFLAGMASK;
  // MediaProc is chained, because it needs the existing handler as next to reach the volumes.
  // VolumeProc is simply assigned.
  KRVO10TraveseVolumes_Chain(trav.MediaProc, KRVO10TraverseBind(run, MediaProc));
  trav.VolumeProc = KRVO10TraverseBind(run, VolumeProc);

  // Only the presence of the variable counts: one that is set but empty also switches from the
  // report to command mode.
  if (const char* commandTemplate = std::getenv("KRVOCMDSTRING")) {
    ctl->Print(QEL_INFO, 0, "Environment Variable KRVOCMDSTRING found. Value(%s)", commandTemplate);
    run.commandTemplate = commandTemplate;
    run.variables = std::make_unique<QelVarString>();
    QelVarString_Init(run.variables.get(), nullptr, 0, ctl);
    // The lines are run by a shell: every substituted value stays one word.
    run.variables->Quote = QelStrShellQuote;
    // Drivers read the output a line at a time.
    run.variables->singleLine = 1;
  }
  run.options = &options;
  // The hook may be unset. It has to run before the traversal, because VolumeProc takes the
  // attribute from the cache for this index.
  if (trav.InitAttrCacheType) trav.InitAttrCacheType(trav, run.options->attributeIndex);

  QelReport& report = trav.report;
  // The column order is the field order of the format string in PrintEntry.
  report.AddColumn(6, "Seq.", QELCOLUMN_RIGHT);
  report.AddColumn(20, "Barcode", QELCOLUMN_FIXED);
  report.AddColumn(30, "Current Location", 0);
  report.AddColumn(30, "Target Location", 0);
  report.AddColumn(16, "Move Time", 0);
  report.AddColumn(15, "Time", QELCOLUMN_RIGHT);
  report.AddColumn(20, "Container", 0);
  report.AddColumn(30, "Attribute", 0);
  report.reportId = 102;
  QelReport_Init(&run.directions, ctl);
  run.directions.lineWidth = 1;
  run.directions.reportId = 103;
  run.directions.master = &report;
  // These three columns match the fields printed by PrintDirections.
  run.directions.AddColumn(20, "Current Repository", 0);
  run.directions.AddColumn(20, "Target Repository", 0);
  run.directions.AddColumn(10, "Total", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);

  (void)trav.Run();  // a failed walk is recorded: the run ends with 1

  // Failed updates are reported once with their total. They do not enter the exit value below,
  // which depends on refused command lines.
  if (run.updateFailures != 0) {
    ctl->Print(QEL_ERROR, 0, "Requested flag could not be set on %u Volume(s)", run.updateFailures);
  }
  frame.Exit(run.refusedLines != 0 ? 1 : 0);
}
