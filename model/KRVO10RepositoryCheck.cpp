#include "KRVO10RepositoryCheck.h"

#include "KRVO10API.h"
#include "KRVO10Repository_Cache.h"
#include "KRVO10TraverseVolumes.h"
#include "QelBatch.h"

int KRVO10Repository_Known(KRVO10API* api, std::string_view repositoryId,
                           std::string_view volumeFilter) {
  repositoryId = repositoryId.substr(0, 4);
  KRVO10TraverseControl check;
  // Made without the run's batch record, the check loads no scan file that the configuration
  // names for the traversal: the run's own traversal loads it, and prints its report, once.
  QelBatchControl* batch = api->batch;
  api->batch = nullptr;
  (void)KRVO10TraveseVolumes_Init(&check, api);  // the run's own traversal reports its scan file
  api->batch = batch;
  check.batch = batch;
  check.repositoryCache.batch = batch;
  check.options |= KRVO10TRAVERSE_QUIETCUSTOMERS | KRVO10TRAVERSE_QUIETMEDIA;
  check.options &= static_cast<uint8_t>(~KRVO10TRAVERSE_SCANFILELIST);
  check.CustomerProc_Message = nullptr;
  check.MediaProc_Message = nullptr;
  check.InitAttrCacheType = nullptr;
  check.filterText = volumeFilter;
  bool found = false, failed = false;
  check.CustomerFilter = [&](KRVO10TraverseControl&) { return found ? 0 : 1; };
  check.MediaProc = [&](KRVO10TraverseControl& trav) {
    if (found) return 1;
    KRVO10RepositoryCache& cache = trav.repositoryCache;
    found = cache.Get(trav.currentCustomer->customerId(), trav.currentMedia->mediaId(),
                      repositoryId) != nullptr;
    if (!found && cache.status != KRVO10RepositoryCache::kNotFound) failed = true;
    return 1;
  };
  const int walked = check.Run();
  check.Term();
  if (found) return 1;
  return walked && !failed ? 0 : -1;
}

int KRVO10Repository_CheckArg(KRVO10API* api, char letter, const char* repositoryId,
                              std::string_view volumeFilter) {
  const int known = KRVO10Repository_Known(api, repositoryId, volumeFilter);
  if (known == 0 && api->batch != nullptr) {
    // Unknown to the selection: say whether the server knows it at all.
    if (volumeFilter.empty() || KRVO10Repository_Known(api, repositoryId) == 0) {
      api->batch->Print(QEL_ERROR, 0,
                        "Argument -%c names a repository that the server does not know: %s", letter,
                        repositoryId);
    } else {
      api->batch->Print(QEL_ERROR, 0,
                        "Argument -%c names a repository that no selected Customer and Media "
                        "has: %s",
                        letter, repositoryId);
    }
    ++api->batch->argumentErrors;
  }
  return known;
}
