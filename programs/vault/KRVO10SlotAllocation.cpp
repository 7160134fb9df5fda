// Gives slots to the volumes of slot-managed repositories that have none: home or previous
// slot where free, otherwise one allocation per repository for all queued volumes.
#include <sys/time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10Function.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10MoveCommon.h"
#include "KRVO10Program.h"
#include "KRVO10Request.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseBind.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10VolumeFilter.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRoutines.h"
#include "QelServerArgs.h"
#include "QelSlot.h"

namespace {

struct Options : QelServerOptions {
  const char* volumeFilter = "*.*.*";
  const char* repositoryFilter = "*";

  std::vector<QelBatchArg> Table() {
    return {
        KRVO10VolumeFilterEntry(volumeFilter),
        QelTextEntry('r', "Repository Filter", repositoryFilter),
        QelServerEntry(&serverText, &server),
        QelConfigEntry(&configFile),
    };
  }
};

struct SlotQueueEntry {
  char targetRepository[4];
  uint32_t targetSlot;  // receives the allocated slot
  char currentRepository[4];
  uint32_t currentSlot;
  char volume[10];
  struct timeval lastUpdate;
};

using SlotQueueCompare = bool (*)(const SlotQueueEntry&, const SlotQueueEntry&);

struct SlotRun {
  const char* repositoryFilter = "*";
  KRVO10RepositoryRecord repository{};  // of the current pass
  std::vector<SlotQueueEntry> queue;
  uint32_t queuedTotal = 0;
  uint16_t highWaterOffset = 0;
  uint8_t slottingMode = 0;
  uint32_t slotted = 0;
  uint32_t notSlotted = 0;
  QelBatchControl* batch = nullptr;
  SlotQueueCompare compare = nullptr;
  QelSlot slot;
  bool setUp = false;           // the pass's set-up is done
  bool blockedUnknown = false;  // the pass's blocked slots could not be read: no slot is given
  bool declined = false;        // the last offer found its slot occupied
  bool voided = false;  // the last offer found the volume slotted or sent elsewhere meanwhile
  uint32_t taken = 0;   // the slot the current offer took (0: none), kept when it is made again
};

bool SortByUpdate(const SlotQueueEntry& a, const SlotQueueEntry& b) {
  return QelTimeCompare(&a.lastUpdate, &b.lastUpdate) < 0;
}

bool SortByActual(const SlotQueueEntry& a, const SlotQueueEntry& b) {
  if (const int c = std::memcmp(a.currentRepository, b.currentRepository, 4); c != 0) return c < 0;
  return static_cast<int32_t>(a.currentSlot) < static_cast<int32_t>(b.currentSlot);
}

bool SortByVolume(const SlotQueueEntry& a, const SlotQueueEntry& b) {
  return std::memcmp(a.volume, b.volume, sizeof a.volume) < 0;
}

std::string_view IdOf(const KRVO10VolumeListEntry& entry) { return entry.volumeId(); }

void Queue(SlotRun& run, const KRVO10VolumeListEntry& entry) {
  const KRVO10VolumeBody& body = entry.body;
  SlotQueueEntry q{};
  std::memcpy(q.targetRepository, body.bytes + KRVO10VolumeBody::kTargetRepository, 4);
  q.targetSlot = static_cast<uint32_t>(body.targetSlot());
  std::memcpy(q.currentRepository, body.bytes + KRVO10VolumeBody::kCurrentRepository, 4);
  q.currentSlot = static_cast<uint32_t>(body.currentSlot());
  std::memcpy(q.volume, entry.volume, sizeof q.volume);
  q.lastUpdate.tv_sec = body.lastUpdateSeconds();
  q.lastUpdate.tv_usec = body.lastUpdateMicroseconds();
  run.queue.push_back(q);
  ++run.queuedTotal;
}

// Marks a slot that a volume holds or keeps reserved.
void MarkHeld(SlotRun& run, uint32_t s, std::string_view id) {
  if (run.slot.Set(s) == QELSLOT_OCCUPIED) {
    run.batch->Print(QEL_WARNING, 0, "Volume %.*s is in a blocked or already used slot: %u",
                     static_cast<int>(id.size()), id.data(), s);
  }
}

// False when the list was refused: any slot could be a blocked one.
bool GetBlockedSlots(KRVO10TraverseControl& trav, SlotRun& run) {
  QelBatchControl* ctl = run.batch;
  ctl->Print(QEL_INFO, 0, "Loading list of blocked slots");
  uint8_t data[12];
  krvo::FixedCopy(data, 4, trav.currentCustomer->customerId());
  krvo::FixedCopy(data + 4, 4, trav.currentMedia->mediaId());
  krvo::FixedCopy(data + 8, 4, run.repository.repositoryId());
  QelTCPRequest request = KRVO10Request(KRVO10Fn::ListBadSlots, data, sizeof data, kKRVO10ListFlag);
  QelTCPReply reply = trav.api->Send(request);
  if (reply.returnCode != 0) {
    ctl->Print(QEL_ERROR, 0, "Load failed with %s", KRVO10StrError(reply.returnCode));
    ctl->RecordFailure(QELBATCH_LIST_FAILED);
    return false;
  }
  // Only the slot numbers the reply really carries are read.
  const uint32_t count = std::min<uint32_t>(reply.count, reply.dataLength / 4);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t s = krvo::GetLE32(reply.data() + 4 * size_t{i});
    // A slot blocked twice, or slot 0, is no slot this run could allocate: nothing to do.
    if (s <= run.slot.count) (void)run.slot.Set(s);
    ctl->Print(QEL_NOTICE, 0, "Blocked Slot[%u] %u loaded", i + 1, s);
  }
  return true;
}

// Before the first volume examined in a pass: blocked slots, then the slots that the
// volumes of the whole list hold or keep reserved. Without the blocked slots the repository
// gets no slot in this run (its list failure ends the run with 1).
void SetUp(KRVO10TraverseControl& trav, SlotRun& run) {
  QelBatchControl* ctl = run.batch;
  run.setUp = true;
  ctl->Print(QEL_INFO, 0, "Loading blocked slots");
  run.blockedUnknown = !GetBlockedSlots(trav, run);
  if (run.blockedUnknown) {
    ctl->Print(QEL_NOTICE, 0, "Skipping Repository as its blocked slots could not be loaded");
    return;
  }
  ctl->Print(QEL_INFO, 0, "%u blocked slots were loaded", run.slot.used);
  const bool retain = run.repository.option(KRVO10Option::retainmovingslot);
  if (retain) {
    ctl->Print(QEL_INFO, 0,
               "Repository does not reuse slots until moving Volume has been confirmed");
  }
  run.queue.clear();
  run.queue.reserve(trav.volumeCount);
  const std::string_view here = run.repository.repositoryId();
  for (uint32_t i = 0; i < trav.volumeCount; ++i) {
    const auto* entry = reinterpret_cast<const KRVO10VolumeListEntry*>(
        trav.volumeList.block.get() + size_t{i} * trav.volumeList.recordLength);
    const KRVO10VolumeBody& body = entry->body;
    const bool reserve = retain && (body.flags() & KRVO10FlagMoving) && body.currentSlot() != 0 &&
                         KRVO10Move_SameId(body.currentRepository(), here);
    const bool targeted =
        body.targetSlot() != 0 && KRVO10Move_SameId(body.targetRepository(), here);
    if (reserve) {
      const std::string_view id = IdOf(*entry);
      ctl->Print(QEL_NOTICE, 0, "Reserving slot %u on behalf of moving Volume %.*s",
                 static_cast<uint32_t>(body.currentSlot()), static_cast<int>(id.size()), id.data());
      MarkHeld(run, static_cast<uint32_t>(body.currentSlot()), id);
    } else if (targeted) {
      MarkHeld(run, static_cast<uint32_t>(body.targetSlot()), IdOf(*entry));
    }
  }
}

// A slot is given only in the repository the volume was queued for.
int VolumeUpdateProc(KRVO10VolumeUpdate& update, const SlotQueueEntry& q, QelBatchControl*) {
  if (!KRVO10Move_SameId(update.body.targetRepository(), krvo::FixedView(q.targetRepository, 4)))
    return kKRVO10ChangeVoided;
  update.body.setTargetSlot(static_cast<int32_t>(q.targetSlot));
  return 1;
}

// Offers one slot: taken when free in the map, else declined with the message.
int Offer(KRVO10VolumeUpdate& update, SlotRun& run, int32_t slot, const char* what) {
  const uint32_t s = static_cast<uint32_t>(slot);
  // Offered to an unslotted volume moving into this repository, as the scan saw it.
  if (!KRVO10Move_SameId(update.body.targetRepository(), run.repository.repositoryId()) ||
      update.body.targetSlot() != 0) {
    run.voided = true;
    return kKRVO10ChangeVoided;
  }
  // An offer made again after a fresh read of the volume finds its own slot taken.
  if ((s != 0 && s == run.taken) || run.slot.IsFree(s)) {
    (void)run.slot.Set(s);  // free, or already this volume's own
    run.taken = s;
    update.body.setTargetSlot(slot);
    run.declined = false;
    return 1;
  }
  const std::string_view id = update.key.volumeId();
  run.batch->Print(QEL_WARNING, 0,
                   "Volume (%.*s) has a %s of %u. This slot is occupied so volume will be queued.",
                   static_cast<int>(id.size()), id.data(), what, s);
  run.declined = true;
  return 0;
}

int VolumeUpdateProc2(KRVO10VolumeUpdate& update, SlotRun& run, QelBatchControl*) {
  return Offer(update, run, update.body.homeSlot(), "home slot");
}

int VolumeUpdateProc3(KRVO10VolumeUpdate& update, SlotRun& run, QelBatchControl*) {
  return Offer(update, run, update.body.currentSlot(), "previous slot");
}

using SlotOffer = int (*)(KRVO10VolumeUpdate&, SlotRun&, QelBatchControl*);

// True when the offer was taken and written.
bool Offered(KRVO10TraverseControl& trav, SlotRun& run, SlotOffer offer) {
  run.declined = false;
  run.voided = false;
  run.taken = 0;
  return KRVO10TraverseUpdate(trav, offer, run) && !run.declined;
}

int VolumeProc(KRVO10TraverseControl& trav, SlotRun& run) {
  QelBatchControl* ctl = run.batch;
  if (!run.setUp) SetUp(trav, run);
  if (run.blockedUnknown) return 0;  // ends the pass's walk
  const KRVO10VolumeListEntry& entry = *trav.currentVolume;
  const KRVO10VolumeBody& body = entry.body;
  const std::string_view id = IdOf(entry);
  if (!KRVO10Move_SameId(body.targetRepository(), run.repository.repositoryId())) return 1;
  if (body.targetSlot() != 0) {
    if (run.slot.Set(static_cast<uint32_t>(body.targetSlot())) == QELSLOT_EXCEEDS &&
        run.highWaterOffset != 0) {
      ctl->Print(QEL_NOTICE, 0, "Queueing overflow volume (%.*s)", static_cast<int>(id.size()),
                 id.data());
      Queue(run, entry);
    }
    return 1;
  }
  if (body.flags() & KRVO10FlagNoSlot) {
    ctl->Print(QEL_NOTICE, 0, "Skipping unslotted volume (%.*s)", static_cast<int>(id.size()),
               id.data());
    return 1;
  }
  if (!trav.filter.CompareVolume(id)) return 1;
  // The previous slot is offered only when the home slot was not given.
  bool placed = false;
  if ((body.flags() & KRVO10FlagUseHomeSlot) &&
      !run.repository.option(KRVO10Option::ignorehomeslot)) {
    placed = Offered(trav, run, VolumeUpdateProc2);
  }
  if (!placed && KRVO10Move_SameId(body.targetRepository(), body.currentRepository()) &&
      body.currentSlot() != 0 && !run.repository.option(KRVO10Option::noreslot)) {
    placed = Offered(trav, run, VolumeUpdateProc3);
  }
  if (run.voided) return 1;  // no longer a volume of this pass
  if (!placed) {
    ctl->Print(QEL_NOTICE, 0, "Queueing unslotted volume (%.*s)", static_cast<int>(id.size()),
               id.data());
    Queue(run, entry);
  }
  return 1;
}

// After the last volume of a pass: one allocation for the whole queue, then the updates.
void Allocate(KRVO10TraverseControl& trav, SlotRun& run) {
  QelBatchControl* ctl = run.batch;
  ctl->Print(QEL_NOTICE, 0, "Repository has %d free slots; with %d updates queued",
             static_cast<int>(QelSlot_GetFree(&run.slot)), static_cast<int>(run.queue.size()));
  if (run.queue.empty()) return;
  std::sort(run.queue.begin(), run.queue.end(), run.compare);
  std::vector<uint32_t*> targets;
  targets.reserve(run.queue.size());
  for (SlotQueueEntry& q : run.queue) targets.push_back(&q.targetSlot);
  const uint32_t k = static_cast<uint32_t>(targets.size());
  int rc = QELSLOT_BADMODE;
  if (run.slottingMode == 0) {
    rc = run.slot.IntelliSlot(k, targets.data(), nullptr);
  } else if (run.slottingMode == 1) {
    rc = run.slot.FirstAvailableSlot(k, targets.data());
  }
  if (rc != 0) {
    char text[32];
    ctl->Print(QEL_ERROR, 0, "Slot Allocation Error: %s", QelSlot::ErrText(rc, text));
    return;
  }
  // Each queued volume in turn becomes the traversal's current volume for its update.
  KRVO10VolumeListEntry current{};
  for (SlotQueueEntry& q : run.queue) {
    ctl->Print(QEL_NOTICE, 0, "Updating Volume(%.*s) to Slot(%6.6d)",
               static_cast<int>(strnlen(q.volume, sizeof q.volume)), q.volume,
               static_cast<int>(q.targetSlot));
    std::memcpy(current.volume, q.volume, sizeof current.volume);
    trav.currentVolume = &current;
    if (KRVO10TraverseUpdate(trav, VolumeUpdateProc, std::as_const(q))) {
      ++run.slotted;
    } else {
      ++run.notSlotted;
    }
    trav.currentVolume = nullptr;
  }
}

// One pass over the media type's volumes for one repository; walk is the media hook that lists
// them.
void RepositoryPass(KRVO10TraverseControl& trav, SlotRun& run,
                    const KRVO10RepositoryRecord& repository, const KRVO10TraverseHook& walk) {
  QelBatchControl* ctl = run.batch;
  const std::string_view id = repository.repositoryId(), description = repository.description();
  ctl->Print(QEL_NOTICE, 0, "Processing Repository %.*s:%.*s", static_cast<int>(id.size()),
             id.data(), static_cast<int>(description.size()), description.data());
  const char* skip = nullptr;
  if (!KRVO10Move_Match(run.repositoryFilter, id)) {
    skip = "Skipping Repository due to Repository Filter";
  } else if (!repository.option(KRVO10Option::slotted)) {
    skip = "Skipping Repository as slotting is disabled";
  } else if (repository.slottingMode() == 2) {
    skip = "Skipping Repository as slotting is in bypass mode";
  } else if (repository.slotCount() == 0) {
    skip = "Skipping Repository has zero slots";
  }
  if (skip != nullptr) {
    ctl->Print(QEL_NOTICE, 0, "%s", skip);
    return;
  }
  const uint32_t count = repository.slotCount();
  const uint16_t offset = repository.highWaterOffset();
  if (offset != 0) {
    ctl->Print(QEL_NOTICE, 0, "Repository has a HighWater-Offset value of %d", offset);
    if (count <= offset) {
      ctl->Print(QEL_NOTICE, 0,
                 "Skipping Repository as HighWater-Offset(%d) negates Slot-Count(%d)", offset,
                 static_cast<int>(count));
      return;
    }
  }
  switch (repository.queueOrder()) {
    case 0:
      run.compare = SortByUpdate;
      break;
    case 1:
      run.compare = SortByActual;
      break;
    default:
      run.compare = SortByVolume;
      break;
  }
  run.slot.Alloc(count - offset);
  run.repository = repository;
  run.highWaterOffset = offset;
  run.slottingMode = repository.slottingMode();
  run.setUp = false;
  run.blockedUnknown = false;
  run.queue.clear();
  walk(trav);
  if (run.setUp && !run.blockedUnknown) Allocate(trav, run);
}

int CustomerProc(KRVO10TraverseControl& trav, const KRVO10TraverseHook& next) {
  if (trav.currentCustomer->option(KRVO10Option::hidden)) return 1;
  return next(trav);
}

int MediaProc(KRVO10TraverseControl& trav, SlotRun& run, const KRVO10TraverseHook& next) {
  const std::string_view customer = trav.currentCustomer->customerId(),
                         media = trav.currentMedia->mediaId();
  KRVO10RepositoryCache& cache = trav.repositoryCache;
  cache.Get(customer, media, std::nullopt);
  // Without the repositories no volume of the media type gets a slot; a failed list has
  // already been recorded by the cache, so the run ends with 1.
  if (cache.status != 0) return 1;
  // The passes work on a copy: nothing in them may depend on the cache staying loaded.
  std::vector<KRVO10RepositoryRecord> repositories(cache.items.count);
  for (uint32_t i = 0; i < cache.items.count; ++i)
    std::memcpy(repositories[i].bytes, cache.items.Item(i), sizeof repositories[i].bytes);
  for (const KRVO10RepositoryRecord& repository : repositories)
    RepositoryPass(trav, run, repository, next);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10SlotAllocation",
                      "this program will allocate slots to all Volumes that have no slots and are "
                      "in a slot managed Repository");
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramSlotAllocation);

  SlotRun run;
  run.repositoryFilter = options.repositoryFilter;
  run.batch = frame.ctl;
  QelSlot_Init(&run.slot);

  KRVO10TraverseControl& trav = KRVO10Move_StartTraversal(frame, api, options.volumeFilter, 0);
  trav.options |= KRVO10TRAVERSE_NOVOLUMEFILTER;
  KRVO10TraveseVolumes_Chain(trav.CustomerProc, CustomerProc);
  KRVO10TraveseVolumes_Chain(trav.MediaProc, KRVO10TraverseBind(run, MediaProc));
  trav.VolumeProc = KRVO10TraverseBind(run, VolumeProc);
  (void)trav.Run();  // a failed walk is recorded: the run ends with 1
  frame.ctl->SetMessage("Volumes Queued(%u), Slotted(%u), Not Slotted(%u)", run.queuedTotal,
                        run.slotted, run.notSlotted);
  frame.Exit(0);
}
