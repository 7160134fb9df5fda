// Zone listings: the volumes in each zone's slots (inventory), the zones each customer's
// repositories list (allocation), or the server's slot usage of every zone (detail).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Attribute_Cache.h"
#include "KRVO10Attribute_Selection.h"
#include "KRVO10CachedList.h"
#include "KRVO10Customer_Cache.h"
#include "KRVO10Error.h"
#include "KRVO10Function.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10Program.h"
#include "KRVO10Request.h"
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
#include "QelReport.h"
#include "QelReportCells.h"
#include "QelServerArgs.h"
#include "QelUtilities.h"

namespace {

// The volume filter applies to the inventory and allocation listings; the attribute index is read
// by the detail listing alone.
struct Options : QelServerOptions {
  const char* volumeFilter = "*.*.*";
  // 2 is the allocation listing and 3 the detail listing. Any other number, negative ones
  // included, falls through to the inventory listing in main, so a mistyped format is not
  // rejected.
  int format = 2;
  const char* attributeIndex = "";

  std::vector<QelBatchArg> Table() {
    return {
        KRVO10VolumeFilterEntry(volumeFilter),
        QelNumberEntry('f', "Report Format", format, INT32_MIN, INT32_MAX),
        QelTextEntry('A', "Attribute Index", attributeIndex, 0,
                     QELBATCH_NumberListArg(0, kKRVO10AttributeTypes - 1)),
        QelServerEntry(&serverText, &server),
        QelConfigEntry(&configFile),
    };
  }
};

// An entry is the zone number in 4 little-endian bytes followed by the zone record, which is how
// ZoneUsageDetail takes it apart.
constexpr uint32_t kZoneEntrySize = 108;
constexpr uint32_t kUsageRecordSize = 40;

// The description, or "ID(<id>)" when it is empty.
std::string DescriptionOrId(std::string_view description, std::string_view id, size_t width) {
  if (!description.empty()) return QelTextCut(description, width);
  // The id is a view without a terminating NUL, so its length goes along as the precision. The cut
  // applies to the finished text: id 0042 with width 20 gives ID(0042), 8 characters.
  return QelTextCut(QelFormat("ID(%.*s)", static_cast<int>(id.size()), id.data()), width);
}

// One row of the inventory or allocation listing, collected during the walk and printed after
// sorting. Inventory leaves repositoryId empty; allocation leaves volume, zone, slot and nextMove
// at their defaults and carries the zone by name only.
struct ZoneListEntry {
  std::string customer, media, volume;  // ids: 4, 4, 10
  uint32_t zone = 0;
  std::string zoneName;      // 10
  std::string repository;    // description, 20
  std::string repositoryId;  // 4
  int32_t slot = 0;
  std::string customerName;  // 40
  std::string mediaName;     // 20
  QelPackedDate nextMove = 0;
};

// The usage record with the fields the detail rows read.
struct ZoneSlotUsage : KRVO10ZoneSlotUsageRecord {
  // The template arguments are byte offset and, for texts, length within the usage record. The
  // last field read here ends at byte 38, inside the 40 bytes the reply is checked for.
  std::string_view customerId() const { return Text<0, 4>(); }
  int32_t slot() const { return I32<20>(); }
  std::string_view repositoryId() const { return Text<24, 4>(); }
  uint32_t repositorySlot() const { return U32<28>(); }
  uint16_t sequence() const { return U16<36>(); }
};

// State shared by the callbacks and the print functions of one run. The walking formats fill list
// and print it afterwards; the detail format prints as replies arrive and leaves list empty.
struct ZoneListRun {
  std::vector<ZoneListEntry> list;
  KRVO10AttributeSelection selection;  // detail only
  KRVO10CustomerCache customers;       // detail only
};

// Zone names compare as their 10-byte NUL-padded fields.
int CompareZoneName(const std::string& a, const std::string& b) {
  // A name that fills all 10 bytes has no room for a NUL, hence memcmp instead of a string
  // compare. The padding makes a prefix sort first: AB comes before ABC because its third byte is
  // 0. Names that differ only after byte 10 count as equal.
  char fa[10] = {}, fb[10] = {};
  std::memcpy(fa, a.data(), std::min<size_t>(a.size(), 10));
  std::memcpy(fb, b.data(), std::min<size_t>(b.size(), 10));
  return std::memcmp(fa, fb, 10);
}

std::string CustomerName(const KRVO10TraverseControl& trav) {
  return DescriptionOrId(trav.currentCustomer->description(), trav.currentCustomer->customerId(),
                         40);
}
std::string MediaName(const KRVO10TraverseControl& trav) {
  return DescriptionOrId(trav.currentMedia->description(), trav.currentMedia->mediaId(), 20);
}

// Get-Zone; a zone that could not be read (logged by the helper) leaves the listing
// incomplete, so the run ends with 1.
int GetZone(KRVO10TraverseControl& trav, uint32_t zone, KRVO10ZoneRecord* record) {
  // The code is passed on because the caller has to choose its own fallback: PrintZoneHeading
  // prints empty notes, AllocationMediaProc shows the zone number in place of the name.
  const int rc = KRVO10ZoneHelper_GetZone(trav.api, zone, record);
  if (rc != 0) trav.batch->RecordFailure(QELBATCH_LIST_FAILED);
  return rc;
}

// Zone inventory: one entry per volume that sits in a slot.
int InventoryVolumeProc(KRVO10TraverseControl& trav, ZoneListRun& run) {
  const KRVO10VolumeListEntry& volume = *trav.currentVolume;
  const KRVO10VolumeBody& body = volume.body;
  // Slot 0 means that the volume sits in no slot, so it gets no entry.
  if (body.currentSlot() == 0) return 1;
  const std::string_view customer = trav.currentCustomer->customerId();
  const std::string_view media = trav.currentMedia->mediaId();
  // A volume whose slot cannot be resolved is listed without a zone.
  KRVO10AbsoluteLocation location{};
  KRVO10ZoneHelper_ResolveCurrent(trav, &location);
  ZoneListEntry entry;
  // The entries are printed only after the walk has moved on, so they own copies of the ids
  // instead of keeping views into the current records.
  entry.customer = std::string(customer);
  entry.media = std::string(media);
  entry.volume = std::string(volume.volumeId());
  entry.zoneName = std::string(location.text());
  entry.zone = location.zone();
  entry.slot = location.slot();
  entry.customerName = CustomerName(trav);
  entry.mediaName = MediaName(trav);
  // When the lookup finds no repository record, the row still names the repository by the id
  // stored in the volume, for example ID(0007).
  const KRVO10RepositoryRecord* repository =
      trav.repositoryCache.Get(customer, media, body.currentRepository());
  entry.repository = repository != nullptr ? DescriptionOrId(repository->description(),
                                                             repository->repositoryId(), 20)
                                           : DescriptionOrId({}, body.currentRepository(), 20);
  // Without the flag nextMove stays 0. PrintReportZone then finds no QEL_DATE_NOT_PERMANENT bit in
  // it and prints an empty cell instead of a date.
  if ((body.flags() & KRVO10FlagMoveDate) != 0) entry.nextMove = body.moveDate();
  run.list.push_back(std::move(entry));
  return 1;
}

// Zone 0 holds the volumes whose location did not resolve: a heading without zone name.
void PrintZoneHeading(KRVO10TraverseControl& trav, const char* title, uint32_t zone) {
  // The record starts zeroed, so that zone 0, for which nothing is read, has an empty name and
  // description to print.
  KRVO10ZoneRecord record{};
  if (zone != 0) (void)GetZone(trav, zone, &record);  // a failed read shows empty notes
  const std::string_view name = record.name(), description = record.description();
  trav.report.PrintHeading({}, title, "Zone-ID(%.*s) Description(%.*s)",
                           static_cast<int>(name.size()), name.data(),
                           static_cast<int>(description.size()), description.data());
}

// Sorts the collected volumes by zone name and slot and prints one section per run of equal zone
// numbers. With an empty list neither heading nor footer is printed.
void PrintReportZone(KRVO10TraverseControl& trav, ZoneListRun& run) {
  // The loop below opens a section wherever the zone number changes, so the entries of a zone must
  // be adjacent before it starts. Volumes that compare equal keep the order of the walk.
  std::stable_sort(run.list.begin(), run.list.end(),
                   [](const ZoneListEntry& a, const ZoneListEntry& b) {
                     if (int c = CompareZoneName(a.zoneName, b.zoneName)) return c < 0;
                     return KRVO10ZoneSlotCompare(a.slot, b.slot) < 0;
                   });
  QelReport& report = trav.report;
  report.AddColumn(6, "Seq.", QELCOLUMN_RIGHT);
  report.AddColumn(40, "Customer", 0);
  report.AddColumn(20, "Media Type", 0);
  report.AddColumn(20, "Barcode", 0);
  report.AddColumn(10, "Slot", QELCOLUMN_RIGHT);
  report.AddColumn(10, "Next Move", 0);
  // Every section has a heading, so that formats which need one keep all rows.
  uint32_t previousZone = 0, sequence = 0;
  // Needed besides previousZone: that starts at 0, which is also the number of unresolved
  // locations, so comparing zones alone would give a leading zone 0 section no heading.
  bool open = false;
  for (const ZoneListEntry& entry : run.list) {
    uint32_t number;
    if (!open || entry.zone != previousZone) {
      if (open) report.PrintFooter();
      open = true;
      PrintZoneHeading(trav, "Zone Inventory", entry.zone);
      previousZone = entry.zone;
      number = 1;
      // The first row of a section takes 1 directly, so the counter goes on at 2. Three volumes in
      // one zone and two in the next are numbered 1, 2, 3, 1, 2.
      sequence = 2;
    } else {
      number = sequence++;
    }
    const std::string key =
        KRVO10VolumeHelper_FormatAsString(entry.customer, entry.media, entry.volume);
    const std::string slot = KRVO10ZoneSlotFormat(entry.slot);
    const std::string next = (entry.nextMove & QEL_DATE_NOT_PERMANENT) != 0
                                 ? QelDateAsString(entry.nextMove, "%Y-%m-%d")
                                 : std::string();
    report.Print("%u|%s|%s|%s|%s|%s", number, QelTextCut(entry.customerName, 40).c_str(),
                 QelTextCut(entry.mediaName, 20).c_str(), key.c_str(), slot.c_str(), next.c_str());
  }
  // Closes the last section, which no later zone change closes. With no rows there is none to
  // close.
  if (open) report.PrintFooter();
}

// Zone allocation: one entry per zone of each repository of the customer's media type.
int AllocationMediaProc(KRVO10TraverseControl& trav, ZoneListRun& run) {
  const std::string_view customer = trav.currentCustomer->customerId();
  const std::string_view media = trav.currentMedia->mediaId();
  KRVO10RepositoryCache& cache = trav.repositoryCache;
  // The result is not needed: the call without a repository id is there to load the list for this
  // customer and media type, which the loop then reads from cache.items. It has to come before the
  // loop.
  cache.Get(customer, media, std::nullopt);
  // The parts that are the same for the whole media type are built once and copied into the entry
  // of each repository.
  ZoneListEntry base;
  base.customer = std::string(customer);
  base.media = std::string(media);
  base.customerName = CustomerName(trav);
  base.mediaName = MediaName(trav);
  for (uint32_t i = 0; i < cache.items.count; ++i) {
    const auto* repository = reinterpret_cast<const KRVO10RepositoryRecord*>(cache.items.Item(i));
    ZoneListEntry entry = base;
    entry.repository = DescriptionOrId(repository->description(), repository->repositoryId(), 20);
    entry.repositoryId = std::string(repository->repositoryId());
    for (size_t z = 0; z < KRVO10RepositoryRecord::kZones; ++z) {
      const uint32_t zone = repository->zone(z);
      // An unused place is skipped and does not end the list, so zones 5, 0, 9 give two entries. A
      // repository with no zone at all gives none and is missing from the listing.
      if (zone == 0) continue;
      KRVO10ZoneRecord record{};
      // A zone that cannot be read keeps its row under its number, so zone 12 shows as ID(12),
      // while GetZone has already recorded the failure.
      entry.zoneName = GetZone(trav, zone, &record) == 0
                           ? std::string(record.name())
                           : QelTextCut(QelFormat("ID(%u)", zone), 10);
      // Pushes a copy, because the same entry is used again for the next zone with only zoneName
      // replaced.
      run.list.push_back(entry);
    }
  }
  return 1;
}

// Prints the collected entries as one table in which values repeated from the row above show as a
// dash. Heading and footer are printed even when there are no entries.
void PrintReportAllocation(KRVO10TraverseControl& trav, ZoneListRun& run) {
  auto compare = [](const std::string& a, const std::string& b) { return a.compare(b); };
  // Must be finished before the loop below starts, because that overwrites customerName and
  // mediaName, which are sort keys here.
  std::stable_sort(run.list.begin(), run.list.end(),
                   [&](const ZoneListEntry& a, const ZoneListEntry& b) {
                     if (int c = compare(a.customerName, b.customerName)) return c < 0;
                     if (int c = compare(a.mediaName, b.mediaName)) return c < 0;
                     if (int c = compare(a.repositoryId, b.repositoryId)) return c < 0;
                     if (int c = CompareZoneName(a.zoneName, b.zoneName)) return c < 0;
                     return KRVO10ZoneSlotCompare(a.slot, b.slot) < 0;
                   });
  QelReport& report = trav.report;
  report.AddColumn(6, "Seq.", QELCOLUMN_RIGHT);
  report.AddColumn(40, "Customer", 0);
  report.AddColumn(20, "Media Type", 0);
  report.AddColumn(20, "Repository", 0);
  report.AddColumn(20, "Zone", 0);
  report.PrintHeadingEmptyNotes({}, "Zone Allocation");
  for (size_t i = 0; i < run.list.size(); ++i) {
    const ZoneListEntry& entry = run.list[i];
    // The row number is cast because %u reads an unsigned int from the variable arguments, while i
    // is a size_t.
    report.Print("%u|%s |%s |%s |%s", static_cast<unsigned>(i + 1),
                 QelTextCut(entry.customerName, 40).c_str(),
                 QelTextCut(entry.mediaName, 20).c_str(), QelTextCut(entry.repository, 20).c_str(),
                 QelTextCut(entry.zoneName, 10).c_str());
    // The last entry has no successor; without this the reference below would go past the end of
    // the list.
    if (i + 1 == run.list.size()) break;
    ZoneListEntry& next = run.list[i + 1];
    // Prepares the next row by comparing ids, since the names of this entry may already be dashes.
    // Each level is reached only if the one above is equal. Repository R with zones Z1 and Z2,
    // then S with Z1, under one customer C and media type M, prints C M R Z1, then - - - Z2, then
    // - - S Z1.
    if (next.customer != entry.customer) continue;
    next.customerName = "-";
    if (next.media != entry.media) continue;
    next.mediaName = "-";
    if (next.repositoryId != entry.repositoryId) continue;
    next.repository = "-";
  }
  report.PrintFooter();
}

// Allocation detail of one zone: the server's usage record of each of its slots.
void ZoneUsageDetail(KRVO10TraverseControl& trav, ZoneListRun& run, const uint8_t* zoneEntry) {
  KRVO10CustomerCache& customers = run.customers;
  const uint32_t zone = krvo::GetLE32(zoneEntry);
  KRVO10ZoneRecord record{};
  std::memcpy(record.bytes, zoneEntry + 4, sizeof record.bytes);
  const std::string_view name = record.name(), description = record.description();
  QelReport& report = trav.report;
  report.PrintHeading({}, "Zone Allocation Listing", "Zone-ID(%.*s) Description(%.*s)",
                      static_cast<int>(name.size()), name.data(),
                      static_cast<int>(description.size()), description.data());
  // The request body is the zone number and the two words of its zone record, each as 4
  // little-endian bytes. The words come from the list entry, so no Get-Zone call is needed here.
  uint8_t data[12];
  krvo::PutLE32(data, zone);
  krvo::PutLE32(data + 4, record.zoneWord1());
  krvo::PutLE32(data + 8, record.zoneWord2());
  QelTCPRequest request = KRVO10Request(KRVO10Fn::ZoneSlotUsage, data, sizeof data);
  QelTCPReply reply = trav.api->Send(request);
  if (KRVO10ListReply_Check(reply, kUsageRecordSize) == 0) {
    for (uint32_t i = 0; i < reply.RecordCount(); ++i) {
      ZoneSlotUsage usage;
      // Copies the record into the typed local. The views taken from it below are valid only
      // within this pass of the loop.
      std::memcpy(usage.bytes, reply.Record(i), sizeof usage.bytes);
      const std::string_view customerId = usage.customerId();
      const std::string customerName =
          customerId.empty() ? std::string() : customers.GetDescription(customerId);
      const std::string slot = KRVO10ZoneSlotFormat(usage.slot());
      const std::string status = KRVO10ZoneHelper_GetUsageStatus(usage);
      const std::string_view media = usage.mediaId(), volume = usage.volumeId();
      const std::string_view repository = usage.repositoryId();
      QelReportCells row(report);
      // Fills nine cells, in the order in which main adds the nine fixed columns. A change on one
      // side has to be made on the other as well.
      row.Printf("%s|[%s] |%.*s |%s |%.*s |%.*s |%u |%.*s |%u", slot.c_str(), status.c_str(),
                 static_cast<int>(customerId.size()), customerId.data(), customerName.c_str(),
                 static_cast<int>(media.size()), media.data(), static_cast<int>(repository.size()),
                 repository.data(), usage.repositorySlot(), static_cast<int>(volume.size()),
                 volume.data(), static_cast<unsigned>(usage.sequence()));
      // A slot without a volume has no attributes to show. Its row ends after the fixed cells, and
      // QelReport::PrintCells fills up the missing ones for CSV and JSON.
      if (!volume.empty()) {
        run.selection.AppendColumns(report, row, customerId, media, volume);
      }
      report.PrintCells(row);
    }
  } else {
    // The section stays empty but is still closed by the footer, and the remaining zones are still
    // listed; only the result of the run shows the failure.
    trav.batch->RecordFailure(QELBATCH_LIST_FAILED);
  }
  report.PrintFooter();
}

void PrintReportAllocationDetail(KRVO10TraverseControl& trav, ZoneListRun& run) {
  QelTCPRequest request = KRVO10Request(KRVO10Fn::ListZone, nullptr, 0);
  request.flags = kKRVO10ListFlag;
  QelTCPReply reply = trav.api->Send(request);
  const int rc = KRVO10ListReply_Check(reply, kZoneEntrySize);
  if (rc != 0) {
    trav.batch->Print(QEL_ERROR, 0, "List of Zones failed: %s", KRVO10StrError(rc));
    trav.batch->RecordFailure(QELBATCH_LIST_FAILED);
    // Returns before a heading has been printed, so a failed zone list leaves the report unused.
    return;
  }
  for (uint32_t i = 0; i < reply.RecordCount(); ++i) ZoneUsageDetail(trav, run, reply.Record(i));
}

}  // namespace

// Chooses the listing by format. The detail listing sets up its columns here and asks the server
// directly; the other two collect entries in a traversal and print them once it has ended.
int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10ZoneList",
                      "this program lists Zone allocation information");

  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramZoneList);
  KRVO10TraverseControl& trav = KRVO10TraveseVolumes_Start(frame, api, KRVO10TRAVERSE_WALK);
  ZoneListRun run;

  if (options.format == 3) {
    // The selection must be ready before AddColumns below, which puts the attribute columns after
    // the fixed ones, just where ZoneUsageDetail appends their cells.
    KRVO10AttributeSelection_Init(&run.selection, &trav, options.attributeIndex);
    QelReport& report = trav.report;
    report.AddColumn(8, "Slot", QELCOLUMN_RIGHT);
    report.AddColumn(12, "Status", QELCOLUMN_TAGS);
    report.AddColumn(4, "C-ID", 0);
    report.AddColumn(40, "Customer", 0);
    report.AddColumn(4, "M-ID", 0);
    report.AddColumn(4, "R-ID", 0);
    report.AddColumn(8, "R-Slot", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC | QELCOLUMN_NOGROUP);
    report.AddColumn(10, "Volume-ID", QELCOLUMN_FIXED);
    report.AddColumn(4, "Seq.", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC | QELCOLUMN_NOGROUP);
    run.selection.AddColumns(report);
    // Has to be set before the first heading, where the report looks up its per-report settings:
    // with 116 the title override, for example, is read from KRVOREPORTTITLE116.
    report.reportId = 116;
    // The cache sends its lookups through api, so it is set up after the session has started and
    // ended once the last zone is printed.
    KRVO10CustomerCache_Init(&run.customers, &api);
    PrintReportAllocationDetail(trav, run);
    run.customers.Term();
  } else if (options.format == 2) {
    trav.filterText = options.volumeFilter;
    trav.MediaProc = KRVO10TraverseBind(run, AllocationMediaProc);
    // never reached: MediaProc lists no volumes
    trav.VolumeProc = KRVO10TraverseBind(run, InventoryVolumeProc);
    (void)trav.Run();  // a failed walk is recorded: the run ends with 1
    PrintReportAllocation(trav, run);
  } else {
    trav.filterText = options.volumeFilter;
    trav.VolumeProc = KRVO10TraverseBind(run, InventoryVolumeProc);
    (void)trav.Run();  // a failed walk is recorded: the run ends with 1
    PrintReportZone(trav, run);
  }
  run.list.clear();
  frame.Exit(0);
}
