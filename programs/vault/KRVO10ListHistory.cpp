// Volume history: the events the server keeps for each volume (moves, scans, additions,
// audits), filtered and shown per event, as one time line, or as each volume's last events.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Attribute_Cache.h"
#include "KRVO10Attribute_Helper.h"
#include "KRVO10Bytes.h"
#include "KRVO10CachedList.h"
#include "KRVO10Function.h"
#include "KRVO10Program.h"
#include "KRVO10Request.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseBind.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10VolumeFilter.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRange.h"
#include "QelDateRoutines.h"
#include "QelFilter.h"
#include "QelReport.h"
#include "QelServerArgs.h"
#include "QelUtilities.h"

namespace {

// Holds the command line values. Table ties the options to these fields, and a field's starting
// value stands when its option is left out. The date range is marked as required.
struct Options : QelServerOptions {
  QelDateRange range;
  const char* rangeText = "";
  const char* userFilter = "*";
  const char* targetFilter = "*";
  const char* currentFilter = "*";
  const char* interfaceFilter = "*";
  const char* typeFilter = "*";
  // Selects the layout: 1 prints events while the walk runs, 2 collects them for a time line
  // sorted after the walk, 3 reduces them to one row per volume.
  int mode = 1;
  // Table bounds this to 0 through kKRVO10AttributeTypes - 1 before VolumeProc hands it to the
  // attribute cache.
  uint32_t attributeIndex = 0;
  const char* volumeFilter = "*.*.*";

  std::vector<QelBatchArg> Table() {
    return {
        QelDateRangeEntry('R', "Date Range", rangeText, range, QELBATCHARG_REQUIRED),
        QelTextEntry('u', "User Filter", userFilter),
        QelTextEntry('T', "Target Location Filter", targetFilter),
        QelTextEntry('C', "Current Location Filter", currentFilter),
        QelTextEntry('I', "Interface Filter", interfaceFilter),
        QelTextEntry('t', "Type Filter", typeFilter),
        QelNumberEntry('M', "Mode", mode, INT32_MIN, INT32_MAX),
        QelServerEntry(&serverText, &server),
        QelNumberEntry('A', "Attribute Index", attributeIndex, 0, kKRVO10AttributeTypes - 1),
        KRVO10VolumeFilterEntry(volumeFilter),
        QelConfigEntry(&configFile),
    };
  }
};

constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M:%S";

// Bits of a record's type word that the code tests by name. The remaining bits appear as plain
// numbers in the label table of FormatTrackType, so a new bit may need an entry in both places.
enum KRVO10TrackType : uint16_t {
  kTrackTarget = 0x0001,
  kTrackCurrent = 0x0002,
  kTrackScanned = 0x0004,
  kTrackAdded = 0x0010,
  kTrackScanOut = 0x0200,
};

// One event of List Tracking, as far as this listing reads it.
struct KRVO10TrackingRecord : krvo::Record<84> {
  // The first template number is the byte offset, and the second one in Text is the length: user
  // takes 16 bytes from offset 8, and time follows at 24. These numbers must match the server's
  // 84-byte record.
  uint16_t program() const { return U16<4>(); }
  std::string_view user() const { return Text<8, 16>(); }
  uint32_t time() const { return U32<24>(); }
  // Breaks ties between events that carry the same second; see EventBefore.
  uint32_t order() const { return U32<28>(); }
  uint16_t type() const { return U16<36>(); }
  std::string_view oldRepository() const { return Text<40, 4>(); }
  uint32_t oldSlot() const { return U32<44>(); }
  std::string_view newRepository() const { return Text<48, 4>(); }
  uint32_t newSlot() const { return U32<52>(); }
  // Holds a date only when flags has KRVO10FlagMoveDate set; without that bit VolumeProc prints
  // "Permanent" instead.
  uint32_t moveDate() const { return U32<60>(); }
  uint32_t container() const { return U32<64>(); }
  uint32_t flags() const { return U32<68>(); }
};

// Joins one bracketed label per recognised bit, so 0x0016 gives "[Scanned-In][Added]". The same
// text is printed as the notes and matched against the type filter, so rewording a label also
// changes which filters find it.
std::string FormatTrackType(uint16_t type) {
  static const struct {
    uint16_t bit;
    const char* label;
  } kLabels[] = {{0x0008, "[Deleted]"},   {0x0010, "[Added]"},      {0x0020, "[Date]"},
                 {0x0040, "[Container]"}, {0x0080, "[Tag]"},        {0x0100, "[Audit-Fail]"},
                 {0x0200, "[Scan-Out]"},  {0x0400, "[Requested]"},  {0x0800, "[Audit]"},
                 {0x1000, "[Pickup]"},    {0x2000, "[Misscanned]"}, {0x4000, "[Scratch]"}};
  std::string text;
  if (type & kTrackTarget) text += "[Target]";
  // These two bits are read as a pair: both together mean a scan that also set the location and
  // get a single label, while either one alone keeps its own.
  const uint16_t scan = type & (kTrackCurrent | kTrackScanned);
  if (scan == (kTrackCurrent | kTrackScanned)) {
    text += "[Scanned-In]";
  } else if (scan == kTrackCurrent) {
    text += "[Current]";
  } else if (scan == kTrackScanned) {
    text += "[Scanned]";
  }
  for (const auto& label : kLabels) {
    if (type & label.bit) text += label.label;
  }
  return text;
}

// Gives "repository:slot", or an empty text when there is no repository, so that the slot number
// is not shown by itself. The precision argument is needed because a string_view need not end in a
// null.
std::string LocationText(std::string_view repository, uint32_t slot) {
  if (repository.empty()) return {};
  char text[10];
  std::snprintf(text, sizeof text, "%.*s:%u", static_cast<int>(repository.size()),
                repository.data(), slot);
  return text;
}

// Keeps copies rather than views, because the records read by VolumeProc are gone by the time
// PrintReport2 runs after the walk.
struct HistoryTimelineEntry {
  std::string barcode;  // 20
  KRVO10TrackingRecord record;
  std::string attribute;
};

struct HistoryRun {
  const Options* options = nullptr;
  std::vector<HistoryTimelineEntry> timeline;
  // Starts at the length of the heading "Attribute", so the column is never narrower than its
  // title. VolumeProc raises it and main caps it at 30.
  size_t longestAttribute = 9;
};

// Time, then the ordering word (both as signed differences), then an addition first.
bool EventBefore(const KRVO10TrackingRecord& a, const KRVO10TrackingRecord& b) {
  // The signed difference keeps the order across a wrap of the 32-bit counter: 0xFFFFFFFF against
  // 1 gives -2, so the first sorts earlier. This holds while the two times are less than 2^31
  // seconds apart.
  if (int32_t d = static_cast<int32_t>(a.time() - b.time())) return d < 0;
  if (int32_t d = static_cast<int32_t>(a.order() - b.order())) return d < 0;
  // With time and order equal, an addition precedes anything that is not one. Two additions, or
  // two other events, compare as equal, and the stable sorts leave them in the order they came.
  return (a.type() & kTrackAdded) != 0 && (b.type() & kTrackAdded) == 0;
}

// Passes both lengths explicitly, since the text is a view into a record field and may lack a
// terminating null.
bool Matches(const char* pattern, std::string_view text) {
  return QelFilter(pattern, text.data(), std::strlen(pattern), text.size());
}

// An event must pass the date range and all five filters. The target filter tests the new
// repository and the current filter the old one; the interface and type filters test the printed
// names, not the numbers. The type text is built last, after the other tests have passed.
bool Keep(const HistoryRun& run, const KRVO10TrackingRecord& record) {
  const Options& options = *run.options;
  return options.range.TestTime(static_cast<time_t>(record.time())) &&
         Matches(options.userFilter, record.user()) &&
         Matches(options.targetFilter, record.newRepository()) &&
         Matches(options.currentFilter, record.oldRepository()) &&
         Matches(options.interfaceFilter, KRVO10StrProgram(record.program())) &&
         Matches(options.typeFilter, FormatTrackType(record.type()));
}

// A zero time stands for an event that did not occur, and must not be shown as the start of the
// epoch.
std::string TimeOrEmpty(uint32_t time) {
  return time != 0 ? QelTimeAsString(static_cast<time_t>(time), kTimeFormat) : std::string();
}

// Needs time to be no earlier than start, because the subtraction is unsigned. PrintLastEvents
// ensures this by blanking older values first; a zero on either side gives an empty cell.
std::string Elapsed(uint32_t time, uint32_t start) {
  if (time == 0 || start == 0) return {};
  return QelInt2Duration(time - start);
}

// Shows just the events that still follow one another: write, move, scan out, scan in. With write
// 100, move 200, scan out 150 and scan in 300, the scan out is blanked because it precedes the
// move, and the others stay. Equal times are kept.
void PrintLastEvents(QelReport& report, const std::string& barcode, uint32_t lastWrite,
                     uint32_t lastMove, uint32_t scanOut, uint32_t scanIn,
                     const std::string& attribute) {
  // Each test sees the values blanked before it.
  if (lastMove < lastWrite) lastMove = 0;
  if (scanOut < lastWrite) scanOut = 0;
  if (scanIn < lastWrite) scanIn = 0;
  if (scanOut < lastMove) scanOut = 0;
  if (scanIn < lastMove) scanIn = 0;
  if (scanIn < scanOut) scanIn = 0;
  // Elapsed times count from the last write, or from the last move if the volume was never
  // written. In the example above the move shows 100 seconds and the scan in 200.
  const uint32_t start = lastWrite != 0 ? lastWrite : lastMove;
  report.Print("%s |%s |%s |%s |%s |%s |%s |%s |%.*s", barcode.c_str(),
               TimeOrEmpty(lastWrite).c_str(), TimeOrEmpty(lastMove).c_str(),
               Elapsed(lastMove, start).c_str(), TimeOrEmpty(scanOut).c_str(),
               Elapsed(scanOut, start).c_str(), TimeOrEmpty(scanIn).c_str(),
               Elapsed(scanIn, start).c_str(), 30, attribute.c_str());
}

// Runs once for each volume the traversal hands over, fetches its events and treats them according
// to the mode. Returning 1 continues the walk and 0 ends it.
int VolumeProc(KRVO10TraverseControl& trav, HistoryRun& run) {
  const KRVO10VolumeListEntry& volume = *trav.currentVolume;
  const std::string_view customer = trav.currentCustomer->customerId();
  const std::string_view media = trav.currentMedia->mediaId();
  std::string attribute;
  // Both the cache and the entry may be missing; the attribute then stays empty and the volume is
  // still listed.
  if (KRVO10AttributeCache* cache = trav.attributeCaches[0].get()) {
    if (const KRVO10AttributeEntry* entry =
            cache->Get(customer, media, volume.volumeId(), run.options->attributeIndex)) {
      attribute = std::string(entry->value());
    }
  }
  // The short form serves the rows printed here. The time line stores the full text, which
  // PrintReport2 shortens itself.
  const std::string shortAttribute = KRVO10Attribute_Helper_SafeTruncate(attribute, 30);
  const std::string barcode = trav.FormatVolume(trav);
  uint32_t lastMove = 0, scanIn = 0, scanOut = 0;
  const uint32_t lastWrite = volume.body.lastWriteTime();

  const KRVO10VolumeKey key = KRVO10VolumeKey::Make(customer, media, volume.volumeId());
  QelTCPRequest request = KRVO10Request(KRVO10Fn::ListTracking, &key, sizeof key);
  QelTCPReply reply = trav.api->Send(request);
  // The record size is passed so that the reply is checked before fixed-size records are copied
  // out of it. If the check fails no events are read, yet mode 3 still prints a row with the last
  // write time.
  if (KRVO10ListReply_CheckWhole(trav.batch, reply, sizeof(KRVO10TrackingRecord), "Tracking") ==
      0) {
    std::vector<KRVO10TrackingRecord> records(reply.RecordCount());
    for (uint32_t i = 0; i < reply.RecordCount(); ++i) {
      std::memcpy(records[i].bytes, reply.Record(i), sizeof records[i].bytes);
    }
    // Mode 1 prints in this order, and mode 3 depends on it: each assignment below overwrites an
    // earlier one, so the latest event wins.
    std::stable_sort(records.begin(), records.end(), EventBefore);
    for (const KRVO10TrackingRecord& record : records) {
      if (!Keep(run, record)) continue;
      if (run.options->mode == 1) {
        const std::string moveDate = (record.flags() & KRVO10FlagMoveDate)
                                         ? QelDateAsString(record.moveDate(), "%Y-%m-%d")
                                         : std::string("Permanent");
        const std::string_view user = record.user();
        trav.report.Print("%s |%s |%.*s |%s |%s |%s |%s |%s |%s |%s |%.*s", barcode.c_str(),
                          QelTimeAsString(static_cast<time_t>(record.time()), kTimeFormat).c_str(),
                          static_cast<int>(user.size()), user.data(),
                          LocationText(record.oldRepository(), record.oldSlot()).c_str(),
                          LocationText(record.newRepository(), record.newSlot()).c_str(),
                          moveDate.c_str(),
                          KRVO10API_GetContainerAsString(trav.api, record.container()).c_str(),
                          KRVO10VolumeHelper_FormatFlagsAsString(record.flags()).c_str(),
                          KRVO10StrProgram(record.program()).c_str(),
                          FormatTrackType(record.type()).c_str(), 30, shortAttribute.c_str());
      } else if (run.options->mode == 2) {
        // The barcode is cut to the 20 characters of its column; printing waits until the events
        // of the other volumes have been collected.
        run.timeline.push_back({barcode.substr(0, 20), record, attribute});
        run.longestAttribute = std::max(run.longestAttribute, attribute.size());
      } else if (run.options->mode == 3) {
        // One record can set several of these values. Either scan bit counts as a scan in here,
        // although the "[Scanned-In]" label needs both. Events dropped by Keep do not count, so
        // the filters also decide what "last" means.
        if (record.type() & kTrackTarget) lastMove = record.time();
        if (record.type() & (kTrackCurrent | kTrackScanned)) scanIn = record.time();
        if (record.type() & kTrackScanOut) scanOut = record.time();
      }
    }
  }
  if (run.options->mode == 3) {
    PrintLastEvents(trav.report, barcode, lastWrite, lastMove, scanOut, scanIn, shortAttribute);
  }
  // Without a connection every further volume would fail the same way: the walk stops here.
  return trav.api->connectionLost ? 0 : 1;
}

void PrintReport2(QelReport& report, HistoryRun& run) {
  // The events were sorted per volume only, so they are merged here by the same rule; ties keep
  // the order of the walk.
  std::stable_sort(run.timeline.begin(), run.timeline.end(),
                   [](const HistoryTimelineEntry& a, const HistoryTimelineEntry& b) {
                     return EventBefore(a.record, b.record);
                   });
  // Repeated dates are left blank on paged output alone; otherwise each row carries its own date.
  const bool blankRepeats = (report.flags & QELREPORT_PAGED) != 0;
  bool first = true;
  QelPackedDate previousDay = 0;
  uint32_t previousTime = 0;
  for (const HistoryTimelineEntry& entry : run.timeline) {
    const uint32_t time = entry.record.time();
    // Rows are grouped by the local calendar day the date column shows.
    QelPackedDate day = 0;
    if (time != 0) QelTime2Date(&day, static_cast<time_t>(time));
    std::string date;
    // The test of first matters when the opening row has time 0: its day equals the initial
    // previousDay and would otherwise pass for a repeat.
    if (!(blankRepeats && !first && day == previousDay)) {
      date = QelTimeAsString(static_cast<time_t>(time), "%Y-%m-%d");
      previousDay = day;
    }
    // Measures the gap to the row above, whichever volume that belongs to: 10:00:00 followed by
    // 10:02:30 gives 150 seconds. The first row has no predecessor and stays empty.
    const std::string difference = first ? std::string() : QelInt2Duration(time - previousTime);
    previousTime = time;
    first = false;
    const std::string_view user = entry.record.user();
    const std::string attribute = KRVO10Attribute_Helper_SafeTruncate(entry.attribute, 30);
    report.Print("%s |%s |%s |%s |%.*s |%s |%s |%s |%.*s", date.c_str(),
                 QelTimeAsString(static_cast<time_t>(time), "%H:%M:%S").c_str(), difference.c_str(),
                 entry.barcode.c_str(), static_cast<int>(user.size()), user.data(),
                 LocationText(entry.record.oldRepository(), entry.record.oldSlot()).c_str(),
                 LocationText(entry.record.newRepository(), entry.record.newSlot()).c_str(),
                 FormatTrackType(entry.record.type()).c_str(), 30, attribute.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10ListHistory",
                      "this program will list Volume history records");
  const QelDateRange& range = options.range;
  HistoryRun run;
  run.options = &options;
  char from[32], to[32];
  QelDateAsStringR(range.from, from, sizeof from, "%Y-%m-%d");
  QelDateAsStringR(range.to, to, sizeof to, "%Y-%m-%d");
  // Whole days only: a span of 604800 seconds gives 7, and a remainder is dropped.
  const unsigned days = range.span / 86400;

  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramListHistory);
  KRVO10TraverseControl& trav = KRVO10TraveseVolumes_Start(frame, api, KRVO10TRAVERSE_WALK);
  // The callback works on run, which in turn points at options, so both must stay alive until the
  // walk has ended.
  trav.VolumeProc = KRVO10TraverseBind(run, VolumeProc);
  trav.filterText = options.volumeFilter;
  QelReport& report = trav.report;

  if (options.mode == 2) {
    report.AddColumn(12, "Date", QELCOLUMN_TAGS);
    report.AddColumn(8, "Time", 0);
    report.AddColumn(15, "Difference", QELCOLUMN_RIGHT);
    report.AddColumn(20, "Barcode", QELCOLUMN_FIXED);
    report.AddColumn(16, "User", 0);
    report.AddColumn(10, "Old", 0);
    report.AddColumn(10, "New", 0);
    report.AddColumn(40, "Notes", QELCOLUMN_TAGS);
    report.reportId = 105;
    (void)trav.Run();  // a failed walk is recorded: the run ends with 1
    // This column is added after the walk, because its width comes from the longest attribute met.
    // The heading has to wait for it, and so do the rows.
    report.AddColumn(static_cast<uint32_t>(std::min<size_t>(run.longestAttribute, 30)), "Attribute",
                     0);
    report.PrintHeading({}, "Vellamorn Volume History Report (Mode 2)", "From %s to %s (%u days)",
                        from, to, days);
    PrintReport2(report, run);
    run.timeline.clear();
  } else if (options.mode == 3) {
    report.AddColumn(20, "Barcode", QELCOLUMN_FIXED);
    report.AddColumn(20, "Last-Write", 0);
    report.AddColumn(20, "Last-Move", 0);
    report.AddColumn(16, "Elapsed", QELCOLUMN_RIGHT);
    report.AddColumn(20, "Last-ScanOut", 0);
    report.AddColumn(16, "Elapsed", QELCOLUMN_RIGHT);
    report.AddColumn(20, "Last-ScanIn", 0);
    report.AddColumn(16, "Elapsed", QELCOLUMN_RIGHT);
    report.AddColumn(30, "Attribute", 0);
    report.reportId = 113;
    report.PrintHeadingEmptyNotes({}, "Vellamorn Volume History Report (Mode 3)");
    (void)trav.Run();  // a failed walk is recorded: the run ends with 1
  } else {
    // The columns must keep the order of the cells that VolumeProc prints, and the heading must
    // come before the walk, since rows are written during it.
    report.AddColumn(20, "Barcode", QELCOLUMN_FIXED);
    report.AddColumn(20, "Time", 0);
    report.AddColumn(16, "User", 0);
    report.AddColumn(10, "Old", 0);
    report.AddColumn(10, "New", 0);
    report.AddColumn(20, "Move Date", 0);
    report.AddColumn(20, "Container", 0);
    report.AddColumn(32, "Flags", 0);
    report.AddColumn(30, "Interface", 0);
    report.AddColumn(80, "Notes", QELCOLUMN_TAGS);
    report.AddColumn(30, "Attribute", 0);
    report.reportId = 104;
    report.PrintHeading({}, "Vellamorn Volume History Report (Mode 1)", "From %s to %s (%u days)",
                        from, to, days);
    (void)trav.Run();  // a failed walk is recorded: the run ends with 1
  }
  report.PrintFooter();
  frame.Exit(0);
}
