// The traversal's side of the configuration group "traversal": the rule chain of the current
// items, the scan file it names, and what Init and Term do for them.
#include <new>

#include "KRVO10API.h"
#include "KRVO10Attribute_Cache.h"
#include "KRVO10ConfigFilter.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10ScanFile_Helper.h"
#include "KRVO10TraverseVolumes.h"
#include "QelBatch.h"
#include "QelReport.h"

namespace {

// A null group needs no special handling by the callers: KRVO10ConfigFilter_List takes a null
// parent as a missing list, and the lookup ends without a match.
const config_setting_t* TraversalGroup(const KRVO10TraverseControl& trav) {
  if (trav.batch == nullptr || !trav.batch->configurationLoaded) return nullptr;
  return config_lookup(trav.batch->configuration.get(), "traversal");
}

int Trace(const KRVO10TraverseControl& trav) {
  return (trav.options & KRVO10TRAVERSE_TRACE) ? 1 : 0;
}

// Loads the scan file named by "traversal.scanfile.file"; true when none is named.
bool LoadScanFile(KRVO10TraverseControl& trav) {
  if (trav.batch == nullptr) return true;
  const char* path = nullptr;
  // path is set only when the lookup succeeds, so its first character may be read only after that
  // test.
  if (!config_lookup_string(trav.batch->configuration.get(), "traversal.scanfile.file", &path) ||
      path[0] == '\0') {
    return true;  // an empty name names no file
  }
  QelReport report;
  QelReport_Init(&report, trav.batch);
  const int loaded = trav.scanFile.Load(trav.api, path, &report);
  // The report serves this load alone and is ended before the result is looked at, so both
  // outcomes end it.
  report.Term();
  if (!loaded) {
    KRVO10Log(trav.batch, QEL_ERROR, "Scan-File '%s' could not be loaded", path);
    return false;
  }
  return true;
}

}  // namespace

config_setting_t* KRVO10TraveseVolumes_GetConfigCustomerMatch(KRVO10TraverseControl& trav) {
  if (trav.currentCustomer == nullptr) return nullptr;
  return KRVO10ConfigFilter_GetMatchingCustomer(TraversalGroup(trav), trav.currentCustomer,
                                                trav.currentCustomer->customerId(), Trace(trav));
}

config_setting_t* KRVO10TraveseVolumes_GetConfigMediaMatch(KRVO10TraverseControl& trav) {
  if (trav.currentMedia == nullptr) return nullptr;
  // Media rules sit inside a customer element, so without a matching customer rule there is no
  // media rule. Only the first matching customer element is searched; a later one that also
  // matches is not tried when this one has no fitting media element.
  const config_setting_t* customer = KRVO10TraveseVolumes_GetConfigCustomerMatch(trav);
  if (customer == nullptr) return nullptr;
  return KRVO10ConfigFilter_GetMatchingMedia(customer, trav.currentMedia, trav.currentCustomer,
                                             trav.currentMedia->mediaId(), Trace(trav));
}

// One call walks three lists, customer, media and volume, and keeps nothing between calls. A
// change of the current items therefore takes effect at the next call, at the price of repeating
// the outer tests for each volume.
config_setting_t* KRVO10TraveseVolumes_GetConfigVolumeMatch(KRVO10TraverseControl& trav) {
  if (trav.currentVolume == nullptr) return nullptr;
  const config_setting_t* media = KRVO10TraveseVolumes_GetConfigMediaMatch(trav);
  if (media == nullptr) return nullptr;
  // The description cache is slot 0, which is empty after KRVO10TraveseVolumes_InitRules. While it
  // is empty the "description" criterion is left out.
  return KRVO10ConfigFilter_GetMatchingVolume(
      media, &trav.currentVolume->body, trav.currentCustomer, trav.currentMedia->mediaId(),
      trav.currentVolume->volumeId(), trav.batch, trav.attributeCaches[0].get(), &trav.clusterCache,
      &trav.containerCache, &trav.scanFile, Trace(trav));
}

int KRVO10TraveseVolumes_InitRules(KRVO10TraverseControl& trav) {
  for (auto& cache : trav.attributeCaches) cache.reset();
  // The lookups are stored as pointers in the control record, but the media and volume lookups
  // call the one above them by name. Setting another customer pointer does not change which
  // customer rule those two use.
  trav.InitAttrCacheType = KRVO10TraveseVolumes_InitAttrCacheType;
  trav.GetConfigCustomerMatch = KRVO10TraveseVolumes_GetConfigCustomerMatch;
  trav.GetConfigMediaMatch = KRVO10TraveseVolumes_GetConfigMediaMatch;
  trav.GetConfigVolumeMatch = KRVO10TraveseVolumes_GetConfigVolumeMatch;
  // Has to come before the load, which works on this same object.
  KRVO10ScanFile_Init(&trav.scanFile);
  trav.scanFileFailed = !LoadScanFile(trav);
  return trav.scanFileFailed ? 0 : 1;
}

void KRVO10TraveseVolumes_TermRules(KRVO10TraverseControl& trav) {
  for (auto& cache : trav.attributeCaches) {
    if (cache) cache->Term();
    cache.reset();
  }
  // The dump must precede the scan file's Term below. Clearing the option bit keeps a second call
  // from writing the list again.
  if (trav.options & KRVO10TRAVERSE_SCANFILELIST) {
    trav.scanFile.Dump(trav.batch, "Traversal Scan-File", 1, 1);
    trav.options &= static_cast<uint8_t>(~KRVO10TRAVERSE_SCANFILELIST);
  }
  trav.scanFile.Term();
}
