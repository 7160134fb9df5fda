#include "KRVO10ListingReply.h"

#include "KRVO10CachedList.h"
#include "KRVO10Error.h"
#include "KRVO10Repository_Cache.h"
#include "QelBatch.h"

int KRVO10ListingReply_Check(QelBatchControl* batch, const QelTCPReply& reply,
                             uint32_t minimumRecordSize, const char* what) {
  const int rc = KRVO10ListReply_Check(reply, minimumRecordSize);
  if (rc != 0 && reply.returnCode == 0 && batch != nullptr) {
    batch->Print(QEL_ERROR, 0, "%s List Failed: %s", what, KRVO10StrError(rc));
    batch->RecordFailure(QELBATCH_LIST_FAILED);
  }
  return rc;
}

bool KRVO10ListingRepositories_Load(KRVO10RepositoryCache& cache, std::string_view customerId,
                                    std::string_view mediaId,
                                    std::optional<std::string_view> repositoryId) {
  cache.Get(customerId, mediaId, repositoryId);
  // A status of the refresh's own code: the pair's list was refused, not a repository missed.
  if (cache.refreshRC == 0 || cache.status != cache.refreshRC) return true;
  if (cache.batch != nullptr) cache.batch->RecordFailure(QELBATCH_LIST_FAILED);
  return false;
}
