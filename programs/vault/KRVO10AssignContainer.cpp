// Packs the selected volumes into containers: free places per eligible container, partly
// filled containers first, each volume's container id written.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Attribute_Cache.h"
#include "KRVO10ConfigFilter.h"
#include "KRVO10MoveCommon.h"
#include "KRVO10Program.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseBind.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10VolumeFilter.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelServerArgs.h"

namespace {

enum : uint32_t { kOptionNotContained = 0x01 };

struct Options : QelServerOptions {
  const char* volumeFilter = "*.*.*";
  uint32_t flags = 0;  // kOption*

  std::vector<QelBatchArg> Table() {
    return {
        KRVO10VolumeFilterEntry(volumeFilter),
        QelSwitchEntry('N', "Do not allocate when already in a Container", flags,
                       kOptionNotContained),
        QelServerEntry(&serverText, &server),
        QelConfigEntry(&configFile, QELBATCHARG_REQUIRED | QELBATCHARG_FILE),
    };
  }
};

enum : uint8_t { kPartlyFilled = 0x01 };

// A container that can still take volumes. The id is the number written into each assigned volume;
// free is counted down locally as places are used, without reading the container again.
struct ContainerCandidate {
  KRVO10VolumeKey key;
  uint32_t id;
  int32_t free;
  uint8_t flags;
};

// Shared by the two phases: VolumeProc fills candidates during the traversal, and Allocate empties
// the list once the traversal has ended.
struct AssignRun {
  const Options& options;
  std::vector<KRVO10VolumeKey> candidates;
};

std::string KeyText(const KRVO10VolumeKey& key) {
  return KRVO10VolumeHelper_FormatKeyAsString(key).substr(0, 20);
}

// Only collects keys; no volume is changed while the traversal runs. Containers are left out, so a
// container is never placed in another one. Skipped volumes return 1 just like collected ones.
int VolumeProc(KRVO10TraverseControl& trav, AssignRun& run) {
  const KRVO10VolumeBody& body = trav.currentVolume->body;
  if (body.flags() & KRVO10FlagContainer) return 1;
  if ((run.options.flags & kOptionNotContained) && body.container() != 0) {
    // A container number of 0 means the volume has none. A number the cache cannot resolve still
    // counts as assigned, and the message then says "Unknown".
    const KRVO10ContainerRecord* container = trav.containerCache.Get(body.container());
    const std::string text = container != nullptr ? KeyText(container->key()) : "Unknown";
    trav.batch->Print(QEL_NOTICE, 0, "Skipping %s as it is already assigned to Container(%s)",
                      trav.FormatVolume(trav).c_str(), text.c_str());
    return 1;
  }
  run.candidates.push_back(KRVO10VolumeKey::Make(trav.currentCustomer->customerId(),
                                                 trav.currentMedia->mediaId(),
                                                 trav.currentVolume->volumeId()));
  return 1;
}

// Partly filled containers first, then more free places first.
bool ContainerSort(const ContainerCandidate& a, const ContainerCandidate& b) {
  // A partly filled container with 2 free places sorts ahead of an empty one with 50; of two
  // partly filled ones, 10 free comes before 3. Equal entries compare false both ways, as
  // std::sort requires.
  const bool partlyA = a.flags & kPartlyFilled, partlyB = b.flags & kPartlyFilled;
  if (partlyA != partlyB) return partlyA;
  return a.free > b.free;
}

// Expects a non-empty list in ContainerSort order. A partly filled container with room wins.
// Otherwise the search runs from the back, where the smallest are, for the first that holds all
// remaining volumes; if none does, the largest is taken from the front. With empty containers of
// 50, 20 and 10 places, 15 volumes go to the 20 and 60 volumes start with the 50. The reference
// points into the vector, so it must not be used after the next sort.
ContainerCandidate& FindContainer(size_t remaining, std::vector<ContainerCandidate>& containers) {
  for (ContainerCandidate& c : containers)
    if ((c.flags & kPartlyFilled) && c.free > 0) return c;
  // The test for a negative count comes before the cast, which would otherwise turn it into a huge
  // size.
  for (auto it = containers.rbegin(); it != containers.rend(); ++it)
    if (it->free >= 0 && static_cast<size_t>(it->free) >= remaining) return *it;
  return containers.front();
}

// Returns the number of volumes that could not be assigned (not read or not updated).
// notContained: only volumes without a container are assigned.
uint32_t AssignContainer(KRVO10API* api, ContainerCandidate& container,
                         std::vector<KRVO10VolumeKey>& candidates, bool notContained) {
  QelBatchControl* ctl = api->batch;
  uint32_t failed = 0;
  const std::string containerText = KeyText(container.key);
  // Stops when the container is full or no volume is left. Each pass removes one volume from the
  // back and uses up one place, whether or not the update worked, so the loop ends and a refused
  // volume is not tried again.
  while (container.free > 0 && !candidates.empty()) {
    const KRVO10VolumeKey key = candidates.back();
    ctl->Print(QEL_NOTICE, 0, "Assigning Volume-ID(%s) to Container(%s)", KeyText(key).c_str(),
               containerText.c_str());
    KRVO10VolumeUpdate update{};
    // The key has to be set before the edit, since it names the volume whose body the lambda tests
    // and changes.
    update.key = key;
    // Not assigned: counted as a refused update of the run.
    const int rc = KRVO10VolumeHelper_EditCounted(api, update, [&](KRVO10VolumeUpdate& u) {
      // Chosen as a volume that is not a container (and, if asked, not contained).
      if ((u.body.flags() & KRVO10FlagContainer) || (notContained && u.body.container() != 0))
        return kKRVO10ChangeVoided;
      u.body.setContainer(container.id);
      return 1;
    });
    if (rc != 0) ++failed;
    candidates.pop_back();
    --container.free;
  }
  // A full container loses its preference, so the next sort puts it behind those that still have
  // room.
  if (container.free <= 0) container.flags &= static_cast<uint8_t>(~kPartlyFilled);
  return failed;
}

// The container's free places when the "container" rules and its capacity allow it.
bool Eligible(KRVO10TraverseControl& trav, const config_setting_t* group,
              const KRVO10VolumeKey& key, int32_t* free, uint32_t* contentCount) {
  const int trace = (trav.options & KRVO10TRAVERSE_TRACE) ? 1 : 0;
  KRVO10VolumeBody body{};
  bool read = false;
  // The rules are followed from customer to media to volume, and a skip at any level rules the
  // container out. Where no customer or media rule matches, nothing is skipped and capacity alone
  // decides.
  const config_setting_t* customer =
      KRVO10ConfigFilter_GetMatchingCustomer(group, nullptr, key.customerId(), trace);
  if (customer != nullptr) {
    if (KRVO10ConfigFilter_GetSkip(customer)) return false;
    const config_setting_t* media =
        KRVO10ConfigFilter_GetMatchingMedia(customer, nullptr, nullptr, key.mediaId(), trace);
    if (media != nullptr) {
      if (KRVO10ConfigFilter_GetSkip(media)) return false;
      // Read only once a volume rule has to be looked up, so a container skipped at customer or
      // media level costs no server call. The read flag keeps the body from being fetched a second
      // time below.
      if (KRVO10VolumeHelper_GetVolume(trav.api, key.customerId(), key.mediaId(), key.volumeId(),
                                       &body) != 0) {
        return false;
      }
      read = true;
      const config_setting_t* volume = KRVO10ConfigFilter_GetMatchingVolume(
          media, &body, nullptr, key.mediaId(), key.volumeId(), trav.batch,
          trav.attributeCaches[0].get(), nullptr, &trav.containerCache, &trav.scanFile, trace);
      if (KRVO10ConfigFilter_GetSkip(volume)) return false;
    }
  }
  if (!read && KRVO10VolumeHelper_GetVolume(trav.api, key.customerId(), key.mediaId(),
                                            key.volumeId(), &body) != 0) {
    return false;
  }
  // A capacity of 0 never qualifies. The subtraction is done in signed numbers: capacity 50 with
  // 48 volumes gives 2 free, while capacity 10 with 12 volumes gives -2 and is refused by the last
  // test instead of wrapping to a large count.
  if (body.capacity() == 0) return false;
  *free = static_cast<int32_t>(body.capacity()) - static_cast<int32_t>(body.contentCount());
  *contentCount = body.contentCount();
  return *free > 0;
}

// Runs after the traversal in three steps: copy the container records, keep the eligible ones with
// their free places, then distribute the volumes customer by customer. Returns 1 for success and 0
// for failure, which main turns into the exit code.
int Allocate(KRVO10TraverseControl& trav, AssignRun& run) {
  std::vector<KRVO10VolumeKey>& candidates = run.candidates;
  QelBatchControl* ctl = trav.batch;
  // Having nothing to allocate is a success, not an error.
  if (candidates.empty()) {
    ctl->Print(QEL_INFO, 0, "No Voluems selected for allocation");
    return 1;
  }
  ctl->Print(QEL_NOTICE, 0, "Allocating Containers for %u Volumes",
             static_cast<unsigned>(candidates.size()));
  // The records are copied: the rule tests may refresh the cache under the loop.
  KRVO10ContainerCache& cache = trav.containerCache;
  // The traversal may not have needed the cache. Get(0) is called for its effect on the cache, not
  // for its result, and the item count must be read after it.
  if (cache.status != 0 || cache.items.count == 0) cache.Get(0);
  std::vector<KRVO10ContainerRecord> records(cache.items.count);
  for (uint32_t i = 0; i < cache.items.count; ++i)
    std::memcpy(records[i].bytes, cache.items.Item(i), sizeof records[i].bytes);

  const config_setting_t* group = config_lookup(ctl->configuration.get(), "container");
  std::vector<ContainerCandidate> containers;
  containers.reserve(1000);
  uint32_t total = 0;
  for (const KRVO10ContainerRecord& record : records) {
    const KRVO10VolumeKey key = record.key();
    int32_t free = 0;
    uint32_t contentCount = 0;
    if (!Eligible(trav, group, key, &free, &contentCount)) continue;
    // Eligible has already ensured at least one free place, so partly filled here means some
    // volumes inside and room for more.
    containers.push_back(ContainerCandidate{
        key, record.number(), free, static_cast<uint8_t>(contentCount != 0 ? kPartlyFilled : 0)});
    total += static_cast<uint32_t>(free);
  }
  ctl->Print(QEL_NOTICE, 0, "Found %u free slots across %u Containers", total,
             static_cast<unsigned>(containers.size()));
  if (containers.empty()) {
    ctl->Print(QEL_ERROR, 0, "No eligable Containers found");
    return 0;
  }
  // A volume goes only into a container of its own customer: each customer's volumes are
  // allocated among that customer's containers (the traversal lists a customer's volumes
  // together).
  uint32_t failed = 0;
  while (!candidates.empty()) {
    const std::string_view customer = candidates.front().customerId();
    // The partition is stable, so the first key stays in front and customer still names the same
    // customer afterwards; both groups keep the order of the traversal.
    auto ofOther = std::stable_partition(
        candidates.begin(), candidates.end(),
        [&](const KRVO10VolumeKey& key) { return key.customerId() == customer; });
    std::vector<KRVO10VolumeKey> own(candidates.begin(), ofOther);
    std::vector<KRVO10VolumeKey> others(ofOther, candidates.end());
    std::vector<ContainerCandidate> usable;
    for (const ContainerCandidate& c : containers)
      if (c.key.customerId() == customer) usable.push_back(c);
    // One customer without a usable container ends the whole run with a failure. Assignments
    // already made for earlier customers stay in place.
    if (usable.empty()) {
      ctl->Print(QEL_ERROR, 0, "No eligable Containers found");
      return 0;
    }
    std::sort(usable.begin(), usable.end(), ContainerSort);
    // For 30 volumes with a partly filled container of 5 places and empty ones of 40 and 25, the
    // first pass fills the 5. The remaining 25 then go to the container with exactly 25 places,
    // and the 40 stays untouched.
    while (!own.empty()) {
      ContainerCandidate& container = FindContainer(own.size(), usable);
      // FindContainer falls back to the front entry, which has the most room after sorting; if
      // even that has no place left, all of this customer's containers are full.
      if (container.free <= 0) {
        ctl->Print(QEL_ERROR, 0, "No remaining Container capacity");
        return 0;
      }
      failed +=
          AssignContainer(trav.api, container, own, (run.options.flags & kOptionNotContained) != 0);
      // Needed before the next search: a container that was just filled must leave the front, or
      // the fallback could return it and the run would stop while others still have room.
      std::sort(usable.begin(), usable.end(), ContainerSort);
    }
    // Each pass takes out at least the first candidate's customer, so the outer loop ends.
    candidates = std::move(others);
  }
  // A volume that could not be read or updated is not in its container: the run failed.
  return failed == 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10AssignContainer",
                      "this program will assign Volumes to a Container");
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramAssignContainer);

  AssignRun run{options, {}};
  run.candidates.reserve(1000);

  KRVO10TraverseControl& trav = KRVO10Move_StartTraversal(frame, api, options.volumeFilter, 0);
  trav.VolumeProc = KRVO10TraverseBind(run, VolumeProc);
  QelReport& report = trav.report;
  report.AddColumn(6, "Seq.", 0x01);
  report.AddColumn(20, "Barcode", 0);
  report.AddColumn(30, "Location", 0);
  report.AddColumn(30, "Repository", 0);
  report.AddColumn(10, "Expiry", 0);
  report.AddColumn(4, "GDup", 0x01);
  report.AddColumn(4, "CDup", 0x01);
  report.AddColumn(20, "Container", 0);
  report.AddColumn(1, "S", 0);
  const int traversed = trav.Run();
  // Allocation starts only after a complete traversal; a failed one leaves all volumes unchanged.
  const int allocated = traversed ? Allocate(trav, run) : 0;
  frame.Exit(traversed && allocated ? 0 : 1);
}
