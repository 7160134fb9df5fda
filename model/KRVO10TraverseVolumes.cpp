/*
 * Walks the server's customers, the media of each customer and the volumes of each media type,
 * calling replaceable hooks on the way. Run lists the customers and calls CustomerProc; its
 * default lists media and calls MediaProc, whose default lists volumes and calls VolumeProc for
 * those that pass the selection. All levels share one KRVO10TraverseControl, whose current records
 * point into list replies and are valid only while those are held. KRVO10TraveseVolumes_Init comes
 * first, then the program's own hooks and filters, then Run, and Term at the end.
 */
#include "KRVO10TraverseVolumes.h"

#include <cstring>

#include "KRVO10API.h"
#include "KRVO10CachedList.h"
#include "KRVO10ConfigFilter.h"
#include "KRVO10Error.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10Request.h"
#include "QelArray.h"
#include "QelBatch.h"
#include "QelBatchFrame.h"
#include "QelFilter.h"

namespace {

// Without a loaded configuration no rule is looked up at any level, so nothing is skipped or
// translated.
bool ConfigurationLoaded(const KRVO10TraverseControl& trav) {
  return trav.batch != nullptr && trav.batch->configurationLoaded;
}

// An unset lookup counts as "no rule"; Skip then gives false and Translate returns at once.
config_setting_t* Rule(KRVO10TraverseControl& trav, const KRVO10TraverseRuleLookup& lookup) {
  return lookup ? lookup(trav) : nullptr;
}

// Only a boolean setting "skip" with the value true leaves an item out. When it is missing or has
// another type, the lookup fails and the item is kept.
bool Skip(const config_setting_t* rule) {
  int skip = 0;
  return rule != nullptr && config_setting_lookup_bool(rule, "skip", &skip) && skip;
}

// Applies a translation list to a field of translatedKey and logs it; true when one applied.
bool Translate(KRVO10TraverseControl& trav, const char* path, const config_setting_t* rule,
               char* field, size_t width, const char* what) {
  if (rule == nullptr || !trav.TranslateField) return false;
  // Keeps the old text for the log line, because the field is rewritten in place. Ten bytes are
  // enough for the widest field passed in this file, the volume id; a wider field needs a larger
  // buffer here.
  char before[10];
  std::memcpy(before, field, width);
  if (!trav.TranslateField(path, rule, field, width)) return false;
  // The fields have a fixed width and need not end with a null character, so the log call gets
  // explicit lengths, which %.*s expects as int.
  const std::string_view from = krvo::FixedView(before, width), to = krvo::FixedView(field, width);
  KRVO10Log(trav.batch, QEL_INFO, "Translating %s from '%.*s' to '%.*s'", what,
            static_cast<int>(from.size()), from.data(), static_cast<int>(to.size()), to.data());
  return true;
}

// Returns the reply unchecked; the caller has to pass it to KRVO10ListReply_Check before reading
// items. The api pointer is dereferenced here, so it must be set by the time a walk starts,
// although KRVO10TraveseVolumes_Init accepts null.
QelTCPReply SendList(KRVO10TraverseControl& trav, uint8_t function, uint32_t flags,
                     uint32_t argument, const void* data, size_t length) {
  QelTCPRequest request = KRVO10Request(function, data, length, flags, argument);
  return trav.api->Send(request);
}

// A list of the walk failed: logged, counted for Run and recorded for the run's exit code.
void ListFailed(KRVO10TraverseControl& trav, const char* what, int rc) {
  KRVO10Log(trav.batch, QEL_ERROR, "%s List Failed: %s", what, KRVO10StrError(rc));
  // Makes Run return 0 in the end; whether the walk goes on is left to the caller.
  ++trav.listFailures;
  KRVO10RecordFailure(trav.batch, QELBATCH_LIST_FAILED);
}

// Steps by the record length given in the reply, not by sizeof(Record): with a length of 336, item
// 2 starts at byte 672. The index is not checked against the count, and the pointer becomes
// invalid when the reply is released or replaced.
template <class Record>
Record* ItemOf(QelTCPReply& list, uint32_t index) {
  return reinterpret_cast<Record*>(list.block.get() + size_t{index} * list.recordLength);
}

}  // namespace

// Brings the control to its starting state and fills the slots with the default hooks. It
// overwrites those slots, so a program has to install its own hooks afterwards. The result is that
// of KRVO10TraveseVolumes_InitRules, where 0 means failure to KRVO10TraveseVolumes_Start.
int KRVO10TraveseVolumes_Init(KRVO10TraverseControl* trav, KRVO10API* api) {
  KRVO10TraverseControl& t = *trav;
  t.api = api;
  t.batch = api != nullptr ? api->batch : nullptr;
  KRVO10ParseVolumeFilter_Init(&t.filter);
  t.serverFlagMask = 0;
  t.currentCustomer = nullptr;
  t.customerCount = t.customerIndex = 0;
  t.currentMedia = nullptr;
  t.mediaCount = t.mediaIndex = 0;
  t.currentVolume = nullptr;
  t.volumeCount = t.volumeIndex = 0;
  t.customerRule = t.mediaRule = t.volumeRule = nullptr;
  t.translatedKey = KRVO10VolumeKey{};
  t.clusterFilter.clear();
  t.filterText.clear();
  t.rc = 0;
  t.options = 0;
  t.translated = 0;
  t.listFailures = 0;
  t.customerList = QelTCPReply();
  t.mediaList = QelTCPReply();
  t.volumeList = QelTCPReply();

  // Optional: while it is empty, Run goes straight on to the customer test of the volume filter.
  t.CustomerFilter = nullptr;
  t.CustomerProc = KRVO10TraveseVolumes_CustomerProc;
  t.CustomerProc_Message = KRVO10TraveseVolumes_CustomerProc_Message;
  t.MediaProc = KRVO10TraveseVolumes_MediaProc;
  t.MediaProc_Message = KRVO10TraveseVolumes_MediaProc_Message;
  t.VolumeProc = KRVO10TraveseVolumes_VolumeProc;
  t.VolumeProc_Message = KRVO10TraveseVolumes_VolumeProc_Message;
  t.FormatVolume = KRVO10TraveseVolumes_FormatVolume;
  t.UpdateVolume = KRVO10TraveseVolumes_UpdateVolume;
  t.TranslateField = KRVO10TraveseVolumes_TranslateField;
  t.MediaProc_Volume = KRVO10TraveseVolumes_MediaProc_Volume;
  t.InitAttrCacheType = nullptr;
  t.GetConfigCustomerMatch = t.GetConfigMediaMatch = t.GetConfigVolumeMatch = nullptr;

  KRVO10ClusterCache_Init(&t.clusterCache, api);
  KRVO10RepositoryCache_Init(&t.repositoryCache, api);
  KRVO10ContainerCache_Init(&t.containerCache, api);
  QelReport_Init(&t.report, t.batch);
  t.report.lineWidth = 1;

  if (t.batch != nullptr) {
    const config_t* configuration = t.batch->configuration.get();
    int value = 0;
    // A setting that is missing or not boolean makes the lookup fail and leaves the option
    // unchanged.
    if (config_lookup_bool(configuration, "traversal.trace", &value)) {
      if (value) {
        t.options |= KRVO10TRAVERSE_TRACE;
      } else {
        t.options &= static_cast<uint8_t>(~KRVO10TRAVERSE_TRACE);
      }
    }
    // The lookup result has to be tested before value, which may still hold the trace setting when
    // this lookup fails.
    if (config_lookup_bool(configuration, "traversal.scanfile.list", &value) && value) {
      t.options |= KRVO10TRAVERSE_SCANFILELIST;
    }
  }
  t.report.progress.batch = t.batch;
  std::snprintf(t.report.progress.name, sizeof t.report.progress.name, "%s", "Main-Report");
  // Comes last, when api, batch, options and caches are already set for the rules.
  return KRVO10TraveseVolumes_InitRules(t);
}

// Creates the control through the frame and initialises it. Only with KRVO10TRAVERSE_ENDRUN is a
// failed initialisation passed on to StartFailed; with another rule the caller gets the control
// without being told.
KRVO10TraverseControl& KRVO10TraveseVolumes_Start(QelBatchFrame& frame, KRVO10API& api,
                                                  KRVO10TraverseInitRule rule) {
  KRVO10TraverseControl& trav = frame.Own<KRVO10TraverseControl>();
  if (!KRVO10TraveseVolumes_Init(&trav, &api) && rule == KRVO10TRAVERSE_ENDRUN) {
    frame.StartFailed();
  }
  return frame.Close(trav);
}

// Puts hook in front of what the slot held and hands it the former hook as next, to call or leave
// out. Chaining A and then B onto default D makes B run first with A as next, and A with D. If the
// slot was empty, next is empty too and must be tested before it is called.
void KRVO10TraveseVolumes_Chain(KRVO10TraverseHook& slot, KRVO10ChainedHook hook) {
  slot = [next = std::move(slot), hook = std::move(hook)](KRVO10TraverseControl& trav) {
    return hook(trav, next);
  };
}

// Gives the caller no result: a failed append is logged and recorded for the exit code, but
// listFailures is not raised, so Run can still return 1.
void KRVO10TraveseVolumes_AddToList(KRVO10TraverseControl& trav, QelArray& list,
                                    const void* entry) {
  if (list.Append(entry)) return;
  KRVO10Log(trav.batch, QEL_ERROR, "Volume %s could not be added to the list",
            trav.FormatVolume(trav).c_str());
  KRVO10RecordFailure(trav.batch, QELBATCH_LIST_FAILED);
}

// Returns 1 when the walk ended without a failed list, even if a hook stopped it early. It returns
// 0 when the walk could not start or any customer, media or volume list failed.
int KRVO10TraverseControl::Run() {
  if (!CustomerProc) {
    KRVO10Log(batch, QEL_WARNING, "No Customer Sub-routine passed");
    return 0;
  }
  // Reset so that a further Run does not inherit the failures of the previous one.
  listFailures = 0;
  if (scanFileFailed) {
    // Rules that test the scan file cannot be applied without it: a walk could select, and let
    // the hooks change, volumes that those rules leave out.
    KRVO10Log(batch, QEL_ERROR, "Volumes not walked: the configured Scan-File is not loaded");
    KRVO10RecordFailure(batch, QELBATCH_LIST_FAILED);
    return 0;
  }
  if (InitAttrCacheType) InitAttrCacheType(*this, 0);
  // With an empty text the filter stays as it was set before.
  if (!filterText.empty() && !filter.Parse(filterText, batch)) {
    KRVO10RecordFailure(batch, QELBATCH_LIST_FAILED);  // no selection, so no walk
    return 0;
  }

  // Silences the listing notices only; failures are still logged.
  const bool quiet = options & KRVO10TRAVERSE_QUIETCUSTOMERS;
  if (!quiet) KRVO10Log(batch, QEL_NOTICE, "Listing Customers");
  customerList = SendList(*this, KRVO10Fn::ListCustomer, kKRVO10ListFlag, 0, nullptr, 0);
  // Has to precede the first ItemOf, which casts into the reply without a test of its own.
  const int listRC = KRVO10ListReply_Check(customerList, sizeof(KRVO10CustomerRecord));
  if (listRC != 0) {
    customerList = QelTCPReply();
    ListFailed(*this, "Customer", listRC);
    return 0;
  }
  if (!quiet) {
    KRVO10Log(batch, QEL_NOTICE, "Customer List successful: Customers(%u) Excluded(%u)",
              customerList.count, customerList.excluded);
  }
  customerCount = customerList.count;
  for (customerIndex = 0; customerIndex < customerCount; ++customerIndex) {
    currentCustomer = ItemOf<KRVO10CustomerRecord>(customerList, customerIndex);
    // Tested before CustomerFilter, so that slot cannot bring a hidden customer back into the
    // walk.
    if (currentCustomer->option(KRVO10Option::hidden)) continue;
    if (CustomerFilter && !CustomerFilter(*this)) continue;
    if (!filter.CompareCustomer(currentCustomer->customerId())) continue;
    // Starts each customer with an empty key, so that no media id, volume id or translated
    // customer id of the one before remains in it.
    translatedKey = KRVO10VolumeKey{};
    krvo::FixedCopy(translatedKey.customer, sizeof translatedKey.customer,
                    currentCustomer->customerId());
    options &= static_cast<uint8_t>(~KRVO10TRAVERSE_CUSTOMERTRANSLATED);
    customerRule = nullptr;
    if (ConfigurationLoaded(*this)) {
      customerRule = Rule(*this, GetConfigCustomerMatch);
      // Skips the customer with everything below it; its media are not even requested.
      if (Skip(customerRule)) continue;
      if (Translate(*this, "translation_id", customerRule, translatedKey.customer, 4,
                    "Customer-ID")) {
        options |= KRVO10TRAVERSE_CUSTOMERTRANSLATED;
      }
    }
    if (!CustomerProc(*this)) {
      KRVO10Log(batch, QEL_WARNING, "Exiting Customer List on request from sub-routine");
      break;
    }
  }
  // Releases the reply and clears the pointer into it together. The default FormatVolume and
  // UpdateVolume recognise by the null pointer that no walk is active.
  customerList = QelTCPReply();
  currentCustomer = nullptr;
  customerCount = customerIndex = 0;
  customerRule = nullptr;
  return listFailures == 0 ? 1 : 0;
}

// Releases what the walk and the caches hold, and returns 0 in every case, so the result says
// nothing about success. The caches are set up only by KRVO10TraveseVolumes_Init, which has to run
// again before the control is used for another walk.
int KRVO10TraverseControl::Term() {
  repositoryCache.Term();
  containerCache.Term();
  clusterCache.Term();
  report.Term();
  KRVO10TraveseVolumes_TermRules(*this);
  customerList = QelTCPReply();
  mediaList = QelTCPReply();
  volumeList = QelTCPReply();
  currentCustomer = nullptr;
  currentMedia = nullptr;
  currentVolume = nullptr;
  return 0;
}

// A slot apart from CustomerProc, so a program can change or clear the message and still keep the
// default media listing.
void KRVO10TraveseVolumes_CustomerProc_Message(KRVO10TraverseControl& trav) {
  const KRVO10CustomerRecord* customer = trav.currentCustomer;
  if (customer == nullptr) return;
  const std::string_view id = customer->customerId(), description = customer->description();
  KRVO10Log(trav.batch, QEL_NOTICE, "Processing Customer: %.*s-%.*s (%u/%u)",
            static_cast<int>(id.size()), id.data(), static_cast<int>(description.size()),
            description.data(), customer->firstCounter(), customer->secondCounter());
}

// Default hook for one customer: lists its media and calls MediaProc for those that pass the
// filter and the rules. It returns 1 on every path, so neither a failed media list nor a stop by
// MediaProc ends the customer list. A program that replaces it without chaining has to list the
// media itself.
int KRVO10TraveseVolumes_CustomerProc(KRVO10TraverseControl& trav) {
  if (trav.CustomerProc_Message) trav.CustomerProc_Message(trav);
  // Clearing MediaProc gives a walk over customers alone, with no media requests.
  if (!trav.MediaProc || trav.currentCustomer == nullptr) return 1;
  const bool quiet = trav.options & KRVO10TRAVERSE_QUIETMEDIA;
  if (!quiet) KRVO10Log(trav.batch, QEL_NOTICE, "Listing Media");
  char customer[4];
  // The request uses the id the server listed, not translatedKey, which may already hold a
  // translated one.
  krvo::FixedCopy(customer, sizeof customer, trav.currentCustomer->customerId());
  trav.mediaList =
      SendList(trav, KRVO10Fn::ListMedia, kKRVO10ListFlag, 0, customer, sizeof customer);
  const int listRC = KRVO10ListReply_Check(trav.mediaList, sizeof(KRVO10MediaRecord));
  if (listRC != 0) {
    // The next customer is still walked; Run reports the failure at its end.
    trav.mediaList = QelTCPReply();
    ListFailed(trav, "Media", listRC);
    return 1;
  }
  if (!quiet) {
    KRVO10Log(trav.batch, QEL_NOTICE, "Media List successful: Media(%u) Excluded(%u)",
              trav.mediaList.count, trav.mediaList.excluded);
  }
  trav.mediaCount = trav.mediaList.count;
  for (trav.mediaIndex = 0; trav.mediaIndex < trav.mediaCount; ++trav.mediaIndex) {
    trav.currentMedia = ItemOf<KRVO10MediaRecord>(trav.mediaList, trav.mediaIndex);
    if (!trav.filter.CompareMedia(trav.currentMedia->mediaId())) continue;
    krvo::FixedCopy(trav.translatedKey.media, sizeof trav.translatedKey.media,
                    trav.currentMedia->mediaId());
    // The media and volume marks are kept in translated, whereas the customer mark is a bit of
    // options.
    trav.translated &= static_cast<uint8_t>(~KRVO10TRAVERSE_MEDIATRANSLATED);
    trav.mediaRule = nullptr;
    if (ConfigurationLoaded(trav)) {
      trav.mediaRule = Rule(trav, trav.GetConfigMediaMatch);
      if (Skip(trav.mediaRule)) continue;
      if (Translate(trav, "translation_id", trav.mediaRule, trav.translatedKey.media, 4,
                    "Media-ID")) {
        trav.translated |= KRVO10TRAVERSE_MEDIATRANSLATED;
      }
      // A media rule can replace the customer id as well. Its filters are compared with the id as
      // the customer rule left it: if that rule turned C001 into C002, an entry here has to match
      // C002.
      if (Translate(trav, "translation_customer_id", trav.mediaRule, trav.translatedKey.customer, 4,
                    "Customer-ID")) {
        trav.options |= KRVO10TRAVERSE_CUSTOMERTRANSLATED;
      }
    }
    if (!trav.MediaProc(trav)) {
      KRVO10Log(trav.batch, QEL_WARNING, "Exiting Media List on request from sub-routine");
      break;
    }
  }
  trav.mediaList = QelTCPReply();
  trav.currentMedia = nullptr;
  trav.mediaCount = trav.mediaIndex = 0;
  trav.mediaRule = nullptr;
  return 1;
}

void KRVO10TraveseVolumes_MediaProc_Message(KRVO10TraverseControl& trav) {
  const KRVO10MediaRecord* media = trav.currentMedia;
  if (media == nullptr) return;
  const std::string_view id = media->mediaId(), description = media->description();
  KRVO10Log(trav.batch, QEL_NOTICE, "Processing Media: %.*s-%.*s", static_cast<int>(id.size()),
            id.data(), static_cast<int>(description.size()), description.data());
}

// Default hook for one media type: lists its volumes and hands the selected ones to VolumeProc.
// Like the customer hook it returns 1 on every path, so a stop by VolumeProc ends this volume list
// only and the next media type follows.
int KRVO10TraveseVolumes_MediaProc(KRVO10TraverseControl& trav) {
  if (trav.MediaProc_Message) trav.MediaProc_Message(trav);
  if (!trav.VolumeProc || trav.currentCustomer == nullptr || trav.currentMedia == nullptr) {
    return 1;
  }
  const bool quiet = trav.options & KRVO10TRAVERSE_QUIETVOLUMES;
  if (!quiet) KRVO10Log(trav.batch, QEL_NOTICE, "Listing Volumes");
  // Bytes 0 to 3 take the customer id and bytes 4 to 7 the media id, both untranslated.
  char key[8];
  krvo::FixedCopy(key, 4, trav.currentCustomer->customerId());
  krvo::FixedCopy(key + 4, 4, trav.currentMedia->mediaId());
  // serverFlagMask is sent only when this option is set; otherwise the argument is 0 and a mask
  // stored in the control has no effect.
  const bool masked = trav.options & KRVO10TRAVERSE_SERVERFLAGMASK;
  trav.volumeList =
      SendList(trav, KRVO10Fn::ListVolume, masked ? kKRVO10ListFlagMask : kKRVO10ListFlag,
               masked ? trav.serverFlagMask : 0, key, sizeof key);
  const int listRC = KRVO10ListReply_Check(trav.volumeList, sizeof(KRVO10VolumeListEntry));
  if (listRC != 0) {
    // The next media type is still walked; Run reports the failure at its end.
    trav.volumeList = QelTCPReply();
    ListFailed(trav, "Volume", listRC);
    return 1;
  }
  if (!quiet) {
    KRVO10Log(trav.batch, QEL_NOTICE, "Volume List successful: Volumes(%u) Excluded(%u)",
              trav.volumeList.count, trav.volumeList.excluded);
  }
  trav.volumeCount = trav.volumeList.count;
  for (trav.volumeIndex = 0; trav.volumeIndex < trav.volumeCount; ++trav.volumeIndex) {
    trav.currentVolume = ItemOf<KRVO10VolumeListEntry>(trav.volumeList, trav.volumeIndex);
    // Here 0 means "leave this volume out and go on", whereas 0 from VolumeProc ends the list.
    if (!KRVO10TraveseVolumes_MediaProc_Volume(trav)) continue;
    // Declared outside the block so that step is destroyed before the result is examined and the
    // loop goes on or ends.
    bool more = false;
    {
      // A change the hook sends to the server is logged and reported before an interrupt
      // ends the run.
      const QelBatchStep step;
      more = trav.VolumeProc(trav) != 0;
    }
    if (!more) {
      KRVO10Log(trav.batch, QEL_WARNING, "Exiting Volume List on request from sub-routine");
      break;
    }
  }
  trav.volumeList = QelTCPReply();
  trav.currentVolume = nullptr;
  trav.volumeCount = trav.volumeIndex = 0;
  trav.volumeRule = nullptr;
  return 1;
}

void KRVO10TraveseVolumes_VolumeProc_Message(KRVO10TraverseControl& trav) {
  if (trav.currentVolume == nullptr) return;
  const std::string_view id = trav.currentVolume->volumeId();
  KRVO10Log(trav.batch, QEL_NOTICE, "Processing Volume: %.*s", static_cast<int>(id.size()),
            id.data());
}

// Does nothing to the volume beyond the message; the 1 keeps the walk going. Programs put their
// own work in this slot or chain it.
int KRVO10TraveseVolumes_VolumeProc(KRVO10TraverseControl& trav) {
  if (trav.VolumeProc_Message) trav.VolumeProc_Message(trav);
  return 1;
}

// Decides whether the current volume reaches VolumeProc, and prepares its key and rule. The tests
// on the entry itself come first, and the cluster test, which needs the cache, runs only for
// volumes that passed them. A volume is selected only if it passes every active test.
int KRVO10TraveseVolumes_MediaProc_Volume(KRVO10TraverseControl& trav) {
  const KRVO10VolumeListEntry* volume = trav.currentVolume;
  if (volume == nullptr) return 0;
  const KRVO10VolumeBody& body = volume->body;
  // The option switches off the test of the volume id only; repository, flags and cluster are
  // still tested.
  if (!(trav.options & KRVO10TRAVERSE_NOVOLUMEFILTER) &&
      !trav.filter.CompareVolume(volume->volumeId())) {
    return 0;
  }
  if (!trav.filter.CompareRepository(body.currentRepository())) return 0;
  if (!trav.filter.CompareFlags(body.flags())) return 0;
  if (!trav.clusterFilter.empty()) {
    // With a cluster filter set, a volume without a cluster, or with one the cache cannot find, is
    // left out.
    if (body.dataCluster() == 0 || trav.currentCustomer == nullptr) return 0;
    const KRVO10DataClusterRecord* cluster =
        trav.clusterCache.GetByIndex(trav.currentCustomer->customerId(), body.dataCluster());
    if (cluster == nullptr) return 0;
    const std::string_view name = cluster->name();
    if (!QelFilter(trav.clusterFilter.c_str(), name.data(), trav.clusterFilter.size(),
                   name.size())) {
      return 0;
    }
  }
  // Completes the key: Run entered the customer and the default CustomerProc the media, so
  // VolumeProc finds all three parts in place.
  krvo::FixedCopy(trav.translatedKey.volume, sizeof trav.translatedKey.volume, volume->volumeId());
  trav.translated &= static_cast<uint8_t>(~KRVO10TRAVERSE_VOLUMETRANSLATED);
  trav.volumeRule = nullptr;
  if (ConfigurationLoaded(trav)) {
    trav.volumeRule = Rule(trav, trav.GetConfigVolumeMatch);
    if (Skip(trav.volumeRule)) return 0;
    // The width has to equal that of the volume field in the key and must not exceed the 10-byte
    // buffer in Translate.
    if (Translate(trav, "translation_id", trav.volumeRule, trav.translatedKey.volume, 10,
                  "Volume-ID")) {
      trav.translated |= KRVO10TRAVERSE_VOLUMETRANSLATED;
    }
  }
  return 1;
}
