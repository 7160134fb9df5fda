// Disaster-recovery strategies, customer by customer, with the volumes each names: where they
// are, their last move and write, and whether they are where the strategy needs them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Attribute_Cache.h"
#include "KRVO10Bytes.h"
#include "KRVO10CachedList.h"
#include "KRVO10DRStrategyRecord.h"
#include "KRVO10Function.h"
#include "KRVO10Program.h"
#include "KRVO10Request.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseBind.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRoutines.h"
#include "QelFilter.h"
#include "QelReport.h"
#include "QelServerArgs.h"
#include "QelUtilities.h"

namespace {

struct Options : QelServerOptions {
  // Both filters are patterns, and "*" selects everything. This one is matched against the
  // customer ID, the next against the strategy's description.
  const char* customerFilter = "*";
  const char* descriptionFilter = "*";
  uint32_t attributeIndex = 0;

  std::vector<QelBatchArg> Table() {
    return {
        QelTextEntry('C', "Customer Filter", customerFilter),
        QelTextEntry('D', "Description Filter", descriptionFilter),
        QelNumberEntry('A', "Attribute Index", attributeIndex, 0, kKRVO10AttributeTypes - 1),
        QelServerEntry(&serverText, &server),
    };
  }
};

constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M:%S";

// Indexed by the item status, which PrintStrategyDetail limits to 3, the last entry.
const char* const kStatusText[] = {"OK", "Volume not found", "Bad Repository", "Not Offsite"};

// One volume of a strategy, held until the rows are sorted. The strings are copies, while the
// location is a zeroed buffer with room for the ending null.
struct DRItemRow {
  std::string media, volume;  // 4, 10
  char location[31] = {};     // 30 characters
  uint32_t status = 0;
};

// Shared by the hooks: the options to filter by and the detail report, which is separate from the
// traversal's report that holds the strategy list.
struct DRListRun {
  const Options* options = nullptr;
  QelReport detail;
};

constexpr size_t kDescriptionWidth = 32;

// Used in both passes of PrintStrategies, so the list and the details show the same strategies.
// The description is passed with its length because a view need not end with a null.
bool DescriptionMatches(const DRListRun& run, const KRVO10DRStrategyRecord& strategy) {
  const std::string_view description = strategy.description();
  const char* filter = run.options->descriptionFilter;
  return QelFilter(filter, description.data(), std::strlen(filter), description.size());
}

int CustomerSelectionExit(KRVO10TraverseControl& trav, DRListRun& run) {
  const std::string_view id = trav.currentCustomer->customerId();
  // Only the first four pattern characters count.
  const char* filter = run.options->customerFilter;
  // A pattern "ABCDE" is therefore matched as "ABCD".
  return QelFilter(filter, id.data(), std::min<size_t>(std::strlen(filter), 4), id.size()) ? 1 : 0;
}

// Prints the volumes of one strategy: it fetches the items, resolves their locations, sorts by
// location and only then reads the volume records for the rows.
void PrintStrategyDetail(KRVO10TraverseControl& trav, DRListRun& run,
                         KRVO10AttributeCache& attributes, const KRVO10DRStrategyRecord& strategy) {
  QelReport& detail = run.detail;
  const std::string_view customer = trav.currentCustomer->customerId();
  const std::string_view description = strategy.description();
  const std::string created = QelTimeAsString(strategy.created(), kTimeFormat);
  detail.PrintHeading({}, "Disaster Recovery Strategy Detail", "Description(%.*s) Created(%s)",
                      static_cast<int>(description.size()), description.data(), created.c_str());
  // The key of the request: the customer ID in the first 4 bytes, then the strategy number as 4
  // bytes, low byte first.
  uint8_t data[8];
  KRVO10PutText(data, 4, std::string(customer).c_str());
  krvo::PutLE32(data + 4, strategy.strategyId());
  QelTCPRequest request = KRVO10Request(KRVO10Fn::ListListDRStrategyItem, data, sizeof data);
  QelTCPReply reply = trav.api->Send(request);
  // The heading is already out, so a failed or empty reply still needs the footer before the
  // return.
  if (KRVO10ListReply_CheckWhole(trav.batch, reply, sizeof(KRVO10DRStrategyItemRecord),
                                 "DR Strategy Item") != 0 ||
      reply.RecordCount() == 0) {
    detail.PrintFooter();
    return;
  }
  std::vector<DRItemRow> rows(reply.RecordCount());
  for (uint32_t i = 0; i < reply.RecordCount(); ++i) {
    const auto item = KRVO10ListReply_Record<KRVO10DRStrategyItemRecord>(reply, i);
    DRItemRow& row = rows[i];
    row.media = std::string(item.mediaId());
    row.volume = std::string(item.volumeId());
    KRVO10AbsoluteLocation location{};
    // The location text must be known for all rows before the sort. A row whose buffer is left
    // untouched has an empty location and sorts to the front.
    KRVO10VolumeHelper_GetAbsoluteLocation(trav.api, customer, row.media, row.volume, &location,
                                           row.location, sizeof row.location);
    // Keeps the later index into kStatusText within its four entries: a status of 7 is shown like
    // 3.
    row.status = std::min<uint32_t>(item.status(), 3);
  }
  // Brings volumes in the same place together; the stable sort keeps those with equal locations in
  // the order of the reply.
  std::stable_sort(rows.begin(), rows.end(), [](const DRItemRow& a, const DRItemRow& b) {
    return std::strncmp(a.location, b.location, 30) < 0;
  });
  unsigned index = 0;
  for (const DRItemRow& row : rows) {
    std::string lastMove, lastWrite, volumeDescription;
    KRVO10VolumeBody body{};
    // A volume that cannot be read still gets its row, with the two times and the description
    // empty. A time of zero is left empty as well.
    if (KRVO10VolumeHelper_GetVolume(trav.api, customer, row.media, row.volume, &body) == 0) {
      if (body.moveTime() != 0) lastMove = QelTimeAsString(body.moveTime(), kTimeFormat);
      if (body.lastWriteTime() != 0) lastWrite = QelTimeAsString(body.lastWriteTime(), kTimeFormat);
      // The flag is tested first, so the attribute cache is asked only about volumes that have a
      // description.
      if (body.flags() & KRVO10FlagDescription) {
        // Get may return null, in which case the description stays empty.
        if (const KRVO10AttributeEntry* entry =
                attributes.Get(customer, row.media, row.volume, run.options->attributeIndex)) {
          volumeDescription = QelTextCut(entry->value(), kDescriptionWidth);
        }
      }
    }
    // The number is given after sorting, so it follows the printed order and not that of the
    // reply. The blanks after the last five cells but one keep empty values in their columns.
    detail.Print("|%u|%.*s|%.*s|%.*s |%s |%s |%s |%s", ++index, 4, row.media.c_str(), 10,
                 row.volume.c_str(), 30, row.location, lastMove.c_str(), lastWrite.c_str(),
                 kStatusText[row.status], volumeDescription.c_str());
  }
  detail.PrintFooter();
}

// The customer's strategies: the list, then the detail of each.
void PrintStrategies(KRVO10TraverseControl& trav, DRListRun& run,
                     KRVO10AttributeCache& attributes) {
  const KRVO10CustomerRecord& customer = *trav.currentCustomer;
  const std::string_view id = customer.customerId(), name = customer.description();
  trav.report.PrintHeading({}, "Disaster Recovery Strategy List",
                           "Customer-ID(%.*s) Description(%.*s)", static_cast<int>(id.size()),
                           id.data(), static_cast<int>(name.size()), name.data());
  uint8_t data[4];
  KRVO10PutText(data, 4, std::string(id).c_str());
  // Asks for all strategies of the customer; the description filter is applied here, not by the
  // request.
  QelTCPRequest request = KRVO10Request(KRVO10Fn::ListDRStrategy, data, sizeof data);
  QelTCPReply reply = trav.api->Send(request);
  if (KRVO10ListReply_CheckWhole(trav.batch, reply, kKRVO10DRStrategyListedSize, "DR Strategy") !=
          0 ||
      reply.RecordCount() == 0) {
    return;
  }
  // First pass, the list only. The details go to another report and would break up its rows.
  for (uint32_t i = 0; i < reply.RecordCount(); ++i) {
    const auto strategy = KRVO10ListReply_Record<KRVO10DRStrategyRecord>(reply, i);
    if (!DescriptionMatches(run, strategy)) continue;
    const std::string_view description = strategy.description();
    // A date without this bit has no day to format and is shown as "Permanent".
    const std::string expiry = (strategy.expiryDate() & QEL_DATE_NOT_PERMANENT) != 0
                                   ? QelDateAsString(strategy.expiryDate(), "%Y-%m-%d")
                                   : std::string("Permanent");
    trav.report.Print("|%.*s |%s |%s |%u|%u|%s", static_cast<int>(description.size()),
                      description.data(), QelTimeAsString(strategy.created(), kTimeFormat).c_str(),
                      expiry.c_str(), strategy.items(), strategy.errors(),
                      strategy.errors() == 0 ? "OK" : "NOT-OK");
  }
  // The list is closed before the first detail heading is printed.
  trav.report.PrintFooter();
  // Second pass over the same reply, which therefore has to stay intact until the last detail is
  // done.
  for (uint32_t i = 0; i < reply.RecordCount(); ++i) {
    const auto strategy = KRVO10ListReply_Record<KRVO10DRStrategyRecord>(reply, i);
    if (DescriptionMatches(run, strategy)) PrintStrategyDetail(trav, run, attributes, strategy);
  }
}

// Handles a whole customer and has no next to call, so it does not go on to media or volumes. The
// attribute cache lives for one customer and is ended before the return.
int CustomerProc(KRVO10TraverseControl& trav, DRListRun& run) {
  KRVO10AttributeCache attributes;
  KRVO10AttributeCache_Init(&attributes, trav.api);
  // Called from here because main replaces the customer hook instead of chaining to it; the
  // message hook may be unset.
  if (trav.CustomerProc_Message) trav.CustomerProc_Message(trav);
  PrintStrategies(trav, run, attributes);
  attributes.Term();
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10ListDRStrategies",
                      "this program will list Disaster Recovery Strategies");
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramListDRStrategies);
  api.flags |= kKRVO10APILogErrors;

  DRListRun run;
  // Must be set before the walk, as the filter hook reads the patterns through this pointer.
  run.options = &options;
  QelReport_Init(&run.detail, frame.ctl);
  frame.Close(run.detail);
  run.detail.lineWidth = 1;
  run.detail.AddColumn(6, "Index", QELCOLUMN_RIGHT);
  run.detail.AddColumn(4, "Type", 0);
  run.detail.AddColumn(10, "Volume", 0);
  run.detail.AddColumn(20, "Location", 0);
  run.detail.AddColumn(19, "Last Move", 0);
  run.detail.AddColumn(19, "Last Write", 0);
  run.detail.AddColumn(16, "Status", 0);
  run.detail.AddColumn(32, "Description", 0);

  // Started after the detail report, so that its report ends first.
  KRVO10TraverseControl& trav = KRVO10TraveseVolumes_Start(frame, api, KRVO10TRAVERSE_WALK);
  // Decides by its return value of 1 or 0 whether a customer is selected, ahead of the strategy
  // requests made in CustomerProc.
  trav.CustomerFilter = KRVO10TraverseBind(run, CustomerSelectionExit);
  trav.CustomerProc = KRVO10TraverseBind(run, CustomerProc);
  QelReport& list = trav.report;
  // These columns follow the order of the cells in PrintStrategies, so a change to one needs the
  // same change in the other.
  list.AddColumn(40, "Description", 0);
  list.AddColumn(19, "Created", 0);
  list.AddColumn(10, "Expiry", 0);
  list.AddColumn(10, "Items", QELCOLUMN_RIGHT);
  list.AddColumn(10, "Errors", QELCOLUMN_RIGHT);
  list.AddColumn(6, "Status", 0);
  (void)trav.Run();  // a failed walk is recorded: the run ends with 1
  frame.Exit(0);
}
