// Writes the vault provider's picking and distribution lists for every customer and media
// type, and marks each listed volume requested so that the next run leaves it out. The marks
// are set only once the whole file is written: a run that fails leaves every volume to be
// listed again.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10IRM_CustomerMap.h"
#include "KRVO10Program.h"
#include "KRVO10Repository_Helper.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseBind.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10VolumeFilter.h"
#include "KRVO10Volume_Helper.h"
#include "QelArray.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRoutines.h"
#include "QelFilter.h"
#include "QelMap.h"
#include "QelOutput.h"
#include "QelServerArgs.h"
#include "QelUtilities.h"

namespace {

constexpr uint32_t kMapCapacity = 256;

// Switches of a run.
enum : uint32_t {
  IRM_INCLUDEREQUESTED = 0x01,
  IRM_EXCLUDEOVERDUE = 0x02,
  IRM_EXCLUDENOTSCANNEDOUT = 0x04,
  IRM_CSV = 0x08,
  IRM_NOPICKING = 0x10,
  IRM_NODISTRIBUTION = 0x20,
  IRM_KEEPAUDITFAILURES = 0x40,
  IRM_OVERDUEONMONDAY = 0x80,
};

struct Options : QelServerOptions {
  const char* volumeFilter = "*.*.*";
  const char* editPattern = "*";
  const char* destination = "*";
  const char* mapFile = "/dev/null";
  const char* forceOnsite = "";
  uint32_t flags = 0;  // IRM_*

  std::vector<QelBatchArg> Table() {
    return {
        KRVO10VolumeFilterEntry(volumeFilter),
        QelTextEntry('E', "Volume Edit Pattern", editPattern),
        QelTextEntry('o', "Destination Repository Filter", destination),
        QelFileEntry('m', "Customer Mapping File", mapFile, QELBATCHARG_PATH, QELBATCHARG_REQUIRED),
        QelTextEntry('O', "Force Onsite Repository Filter", forceOnsite),
        QelServerEntry(&serverText, &server),
        QelConfigEntry(&configFile, QELBATCHARG_PATH),
        QelSwitchEntry('r', "Include Volumes already requested", flags, IRM_INCLUDEREQUESTED),
        QelSwitchEntry('d', "Exclude Volumes that are overdue", flags, IRM_EXCLUDEOVERDUE),
        QelSwitchEntry('M', "Include overdue on Monday", flags, IRM_OVERDUEONMONDAY),
        QelSwitchEntry('U', "Exclude if not scanned-out", flags, IRM_EXCLUDENOTSCANNEDOUT),
        QelSwitchEntry('C', "CSV formatted output", flags, IRM_CSV),
        QelSwitchEntry('P', "Do not produce picking list", flags, IRM_NOPICKING),
        QelSwitchEntry('D', "Do not produce distribution list", flags, IRM_NODISTRIBUTION),
        QelSwitchEntry('A', "Do not fix offsite audit failures", flags, IRM_KEEPAUDITFAILURES),
    };
  }
};

struct IRMListEntry {
  char volume[10];
  char padding1[2];
  uint32_t slot;
  char description[50];
  char padding2[2];
};
static_assert(sizeof(IRMListEntry) == 68);
static_assert(offsetof(IRMListEntry, slot) == 12 && offsetof(IRMListEntry, description) == 16);

// A listed volume to be marked requested, as the walk saw it.
struct IRMMark {
  KRVO10VolumeKey key;
  KRVO10VolumeBody seen;
};

struct IRMSendControl {
  const Options& options;
  std::vector<IRMMark> marks;
  QelArray picking;
  QelArray distribution;
  const char* editPattern = nullptr;  // none: volume ids are sent as they are
  QelMapString2String* customerMap = nullptr;
  uint32_t listed = 0;
};

bool Matches(const char* pattern, std::string_view text) {
  return QelFilter(pattern, text.data(), std::strlen(pattern), text.size());
}

// Off-site when the repository is not forced on-site and the cache knows it as off-site.
bool Offsite(KRVO10TraverseControl& trav, const IRMSendControl& run, std::string_view repository) {
  if (Matches(run.options.forceOnsite, repository)) return false;
  const KRVO10RepositoryRecord* record = trav.repositoryCache.Get(
      trav.currentCustomer->customerId(), trav.currentMedia->mediaId(), repository);
  return record != nullptr &&
         KRVO10RepositoryHelper_CheckFlags(KRVO10RepositoryHelper_FlagWord(*record),
                                           kKRVO10RepositoryOffsite);
}

// The mark is for the move that was listed: a volume moved since is left for the next run.
void Mark(KRVO10API* api, const IRMMark& mark) {
  KRVO10VolumeUpdate update{};
  update.key = mark.key;
  (void)KRVO10VolumeHelper_EditCounted(api, update, [&](KRVO10VolumeUpdate& u) {
    if (!KRVO10VolumeHelper_SameMove(mark.seen, u.body)) return kKRVO10ChangeVoided;
    KRVO10VolumeHelper_SetFlags(u.body, KRVO10FlagRequested);
    return 1;
  });  // a volume not marked is counted for the run's exit code
}

int VolumeProc(KRVO10TraverseControl& trav, IRMSendControl& run) {
  QelBatchControl* ctl = trav.batch;
  const KRVO10VolumeListEntry& volume = *trav.currentVolume;
  const KRVO10VolumeBody& body = volume.body;
  const uint32_t flags = body.flags();
  const bool moving = flags & KRVO10FlagMoving;
  const bool auditFailure = (flags & KRVO10FlagOffsiteAuditFailed) &&
                            (flags & KRVO10FlagAuditFailed) &&
                            !(run.options.flags & IRM_KEEPAUDITFAILURES);
  const bool scannedOut = flags & KRVO10FlagScannedOut;
  const bool overdue = flags & KRVO10FlagOverdue;
  const bool requested = flags & KRVO10FlagRequested;
  const std::string volumeId(volume.volumeId());

  ctl->Print(QEL_NOTICE, 0, "Considering Volume(%.*s) for inclusion in request file (Flags=%s)", 10,
             volumeId.c_str(), KRVO10VolumeHelper_FormatFlagsAsString(flags).c_str());
  if (!moving && !auditFailure && !overdue) {
    ctl->Print(QEL_NOTICE, 0,
               "Skipping Volume as it is not moving, has not failed audit and is not overdue");
    return 1;
  }
  if ((run.options.flags & IRM_EXCLUDENOTSCANNEDOUT) && !scannedOut) {
    ctl->Print(QEL_NOTICE, 0,
               "Skipping Volume as arguments request exclusion of Volumes that have not been "
               "scanned-out");
    return 1;
  }
  const std::string target(body.targetRepository());
  if (!Matches(run.options.destination, target)) {
    ctl->Print(QEL_NOTICE, 0, "Skipping Volume as it is moving to %.*s", 4, target.c_str());
    return 1;
  }
  const bool targetOffsite = Offsite(trav, run, target);
  const bool currentOffsite = Offsite(trav, run, body.currentRepository());
  bool distribution = targetOffsite;
  if (!moving) {
    if (currentOffsite) {
      ctl->Print(QEL_NOTICE, 0,
                 "Volume is not moving, but has audit failure so forcing volume onto "
                 "distribution list");
      distribution = true;
    }
  } else {
    if (targetOffsite == currentOffsite) {
      ctl->Print(QEL_NOTICE, 0,
                 "Skipping Volume as Repository type matches (i.e. OFFSITE:OFFSITE)");
      return 1;
    }
    if (requested) {
      ctl->Print(QEL_NOTICE, 0, "Volume has already been requested: %s",
                 QelTimeAsString(body.requestTime(), "%A, %B %d, %Y - %H:%M:%S").c_str());
      if (overdue && !(run.options.flags & IRM_EXCLUDEOVERDUE)) {
        ctl->Print(QEL_NOTICE, 0,
                   "Volume is overdue and we are not excluding overdue so we will re-request");
      } else if (!(run.options.flags & IRM_INCLUDEREQUESTED)) {
        ctl->Print(QEL_NOTICE, 0, "Skipping Volume as it has already been requested");
        return 1;
      }
    }
  }

  IRMListEntry entry{};
  krvo::FixedCopy(entry.volume, sizeof entry.volume, volumeId);
  if (KRVO10AttributeCache* cache = trav.attributeCaches[0].get()) {
    if (const KRVO10AttributeEntry* description = cache->Get(
            trav.currentCustomer->customerId(), trav.currentMedia->mediaId(), volumeId, 0)) {
      krvo::FixedCopy(entry.description, sizeof entry.description,
                      description->value().substr(0, sizeof entry.description));
    }
  }
  if (run.editPattern != nullptr) {
    const std::string edited = QelStrWildReplaceToken(volumeId, run.editPattern);
    if (!edited.empty()) {
      ctl->Print(QEL_NOTICE, 0, "Volume converted from %s to %s", volumeId.c_str(), edited.c_str());
      krvo::FixedCopy(entry.volume, sizeof entry.volume,
                      std::string_view(edited).substr(0, sizeof entry.volume));
    }
  }
  entry.slot = static_cast<uint32_t>(distribution ? body.targetSlot() : body.currentSlot());
  KRVO10TraveseVolumes_AddToList(trav, distribution ? run.distribution : run.picking, &entry);
  if (!requested) {
    run.marks.push_back(IRMMark{KRVO10VolumeKey::Make(trav.currentCustomer->customerId(),
                                                      trav.currentMedia->mediaId(), volumeId),
                                body});
  }
  return 1;
}

std::string Account(KRVO10TraverseControl& trav, const IRMSendControl& run) {
  const std::string customer(trav.currentCustomer->customerId());
  const char* mapped = nullptr;
  if (QelMap_String2String_Get(run.customerMap, customer.c_str(), &mapped, QELMAP_FILTER) &&
      mapped != nullptr) {
    return mapped;
  }
  if (const uint32_t number = trav.currentCustomer->vaultAccount(); number != 0) {
    return std::to_string(number);
  }
  return customer;
}

void PrintList(QelArray& list, char kind, const IRMSendControl& run, const std::string& account,
               std::string_view media) {
  const bool csv = run.options.flags & IRM_CSV;
  const int mediaWidth = static_cast<int>(media.size());
  // A write that fails is reported, with its reason, by the flush after the media type.
  if (!csv) {
    (void)QelOutput_Printf(stdout, "StartHeaderText~%c~%s~%.*s~EndHeaderText\n", kind,
                           account.c_str(), mediaWidth, media.data());
  }
  for (uint32_t i = 0; i < list.count; ++i) {
    const IRMListEntry* entry = list.At<IRMListEntry>(i);
    const int slot = static_cast<int>(entry->slot);
    if (csv) {
      (void)QelOutput_Printf(stdout, "%.*s,%5.5d,%.*s\n", 10, entry->volume, slot, 50,
                             entry->description);
    } else {
      (void)QelOutput_Printf(stdout, "%-10.*s       %5.5d %.*s\n", 10, entry->volume, slot, 50,
                             entry->description);
    }
  }
  if (!csv) {
    (void)QelOutput_Printf(stdout, "StartfooterText~%c~%s~%.*s~EndFooterText\n", kind,
                           account.c_str(), mediaWidth, media.data());
  }
}

// Around the media hook it replaces: the lists of the media's volumes, then written out.
int MediaProc(KRVO10TraverseControl& trav, IRMSendControl& run, const KRVO10TraverseHook& next) {
  // A failed pre-allocation leaves a list empty and usable: each append grows it.
  (void)QelArray_Init(run.picking, sizeof(IRMListEntry), 1000, 1000, 0, 0);
  (void)QelArray_Init(run.distribution, sizeof(IRMListEntry), 1000, 1000, 0, 0);
  next(trav);

  const std::string account = Account(trav, run);
  const std::string customer(trav.currentCustomer->customerId());
  trav.batch->Print(QEL_NOTICE, 0, "Mapping Vellamorn Customer(%.*s) to Iron Mountain Customer(%s)",
                    4, customer.c_str(), account.c_str());
  const std::string media(trav.currentMedia->mediaId());
  if (!(run.options.flags & IRM_NOPICKING) && run.picking.count > 0) {
    run.listed += run.picking.count;
    PrintList(run.picking, 'P', run, account, media);
  }
  run.picking.Term();
  if (!(run.options.flags & IRM_NODISTRIBUTION) && run.distribution.count > 0) {
    run.listed += run.distribution.count;
    PrintList(run.distribution, 'D', run, account, media);
  }
  run.distribution.Term();
  // A file that cannot be written ends the run here, before any volume is marked.
  (void)QelOutput_Flush(stdout, kQelStandardOutput);
  return 1;
}

bool Monday() {
  const time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_wday == 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10IRM_Send",
                      "this will produce an Iron Mountain format picking and distribution file");
  QelBatchControl* ctl = frame.ctl;

  QelMapString2String customerMap[kMapCapacity] = {};
  IRMCustomerMap_Start(frame, options.mapFile, customerMap, kMapCapacity);
  if (!(options.flags & (IRM_OVERDUEONMONDAY | IRM_EXCLUDEOVERDUE)) && Monday()) {
    ctl->Print(QEL_INFO, 0,
               "Today is Monday so just for today we will not re-request overdue Volumes");
    options.flags |= IRM_EXCLUDEOVERDUE;
  }

  IRMSendControl run{options, {}, {}, {}};
  // A session that does not log on ends the run without the closing lines.
  KRVO10API& api = frame.Own<KRVO10API>();
  if (KRVO10Session_Open(&api, ctl, options.server, kKRVO10ProgramIRM) != 0) frame.Quit(1);
  frame.Close(api);

  if (std::strcmp(options.editPattern, "*") != 0) run.editPattern = options.editPattern;
  run.customerMap = customerMap;

  KRVO10TraverseControl& trav = KRVO10TraveseVolumes_Start(frame, api, KRVO10TRAVERSE_WALK);
  trav.filterText = options.volumeFilter;
  trav.VolumeProc = KRVO10TraverseBind(run, VolumeProc);
  trav.InitAttrCacheType = KRVO10TraveseVolumes_InitAttrCacheType;
  KRVO10TraveseVolumes_Chain(trav.MediaProc, KRVO10TraverseBind(run, MediaProc));
  // A traversal whose scan file was not loaded is not walked: its lists count as failed.
  const int runResult = trav.scanFileFailed ? 0 : trav.Run();
  // A list that failed leaves the file incomplete: that is a failure, not "nothing listed",
  // and no volume is marked.
  if (runResult == 0) {
    frame.CloseAll();
    ctl->Print(QEL_ERROR, 0, "Volume lists failed so the request file is incomplete");
    frame.Quit(ctl->ExitCode(1));  // with the run's failure counts, as every run that goes on
  }
  // The whole file is written: now the listed volumes are marked.
  (void)QelOutput_Flush(stdout, kQelStandardOutput);
  for (const IRMMark& mark : run.marks) Mark(&api, mark);
  return frame.End(run.listed == 0 ? 100 : 0);
}
