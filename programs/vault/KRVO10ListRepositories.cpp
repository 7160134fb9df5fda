// Lists the current counters of every repository of every customer's media type, with totals.
#include <cstdint>
#include <string_view>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Program.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseBind.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10VolumeFilter.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelServerArgs.h"

namespace {

struct Options : QelServerOptions {
  const char* volumeFilter = "*.*.*";

  std::vector<QelBatchArg> Table() {
    return {
        QelServerEntry(&serverText, &server),
        KRVO10VolumeFilterEntry(volumeFilter),
    };
  }
};

// The totals of the rows printed.
struct RepositoryTotals {
  // Every field starts at zero and grows only with a printed row, so a run that lists nothing
  // still ends in a Totals row of zeros.
  uint32_t capacity = 0, usage = 0, incoming = 0, outgoing = 0, assigned = 0;
};

// The precision of %.*s must be an int, while size() is a size_t. Giving it with each view also
// bounds the read, since a string_view need not end in a NUL.
int Width(std::string_view text) { return static_cast<int>(text.size()); }

// Runs as the traversal's media hook, once the current customer and media type are set. It prints
// a row for each repository that the filter accepts and adds the same figures to the totals that
// main prints after the walk.
int MediaProc(KRVO10TraverseControl& trav, RepositoryTotals& totals) {
  const std::string_view customerId = trav.currentCustomer->customerId();
  const std::string_view mediaId = trav.currentMedia->mediaId();
  const std::string_view customer = trav.currentCustomer->description();
  const std::string_view media = trav.currentMedia->description();
  KRVO10RepositoryCache& cache = trav.repositoryCache;
  // The loop below reads cache.items, so the list of this customer and media type has to be asked
  // for first.
  cache.Get(customerId, mediaId, std::string_view("INIT"));
  for (uint32_t i = 0; i < cache.items.count; ++i) {
    // The record is read in place in the cache's item, so nothing in this loop may make the cache
    // load another list.
    const auto* repository = reinterpret_cast<const KRVO10RepositoryRecord*>(cache.items.Item(i));
    // Tested before the sums, so that the totals cover the printed rows and no others.
    if (!trav.filter.CompareRepository(repository->repositoryId())) continue;
    totals.capacity += repository->capacity();
    totals.usage += repository->usage();
    totals.incoming += repository->incoming();
    totals.outgoing += repository->outgoing();
    totals.assigned += repository->slotCount();
    const std::string_view id = repository->repositoryId(), description = repository->description();
    trav.report.Print("%.*s|%.*s |%.*s|%.*s |%.*s|%.*s |%u|%u|%u|%u|%u", Width(customerId),
                      customerId.data(), Width(customer), customer.data(), Width(mediaId),
                      mediaId.data(), Width(media), media.data(), Width(id), id.data(),
                      Width(description), description.data(), repository->capacity(),
                      repository->usage(), repository->incoming(), repository->outgoing(),
                      repository->slotCount());
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10ListRepositories",
                      "this program will list the current status of each Repository");
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramListRepositories);
  KRVO10TraverseControl& trav = KRVO10TraveseVolumes_Start(frame, api, KRVO10TRAVERSE_WALK);
  trav.filterText = options.volumeFilter;
  RepositoryTotals totals;
  // Assigned outright, not chained, so a media hook set earlier is not called. The hook works on
  // main's totals, which therefore have to outlive the walk.
  trav.MediaProc = KRVO10TraverseBind(totals, MediaProc);

  QelReport& report = trav.report;
  const char* captions[] = {"ID", "Description", "ID", "Description", "ID", "Description"};
  // Even positions are identifiers of width 4 and odd ones descriptions of width 20: i = 2 gives
  // the media ID, i = 3 its description. The order must match the cells MediaProc prints.
  for (size_t i = 0; i < 6; ++i) report.AddColumn(i % 2 == 0 ? 4 : 20, captions[i], 0);
  for (const char* caption : {"Capacity", "Usage", "Incoming", "Outgoing", "Assigned"})
    report.AddColumn(8, caption, QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
  report.PrintHeadingEmptyNotes({}, "Repository Listing");

  (void)trav.Run();  // a failed walk is recorded: the run ends with 1
  report.PrintSeparator();
  // Five blank cells put the label in the sixth column, the repository description, so that the
  // sums fall under their own captions.
  report.Print(" | | | | |Totals |%u|%u|%u|%u|%u", totals.capacity, totals.usage, totals.incoming,
               totals.outgoing, totals.assigned);
  report.PrintFooter();
  frame.Exit(0);
}
