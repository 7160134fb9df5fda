/*
 * Prepares the traversal of a movement program and compares identifiers, which are cut to their
 * field width before any comparison.
 */
#include "KRVO10MoveCommon.h"

#include <cstring>

#include "KRVO10Bytes.h"
#include "KRVO10TraverseVolumes.h"
#include "QelFilter.h"

KRVO10TraverseControl& KRVO10Move_StartTraversal(QelBatchFrame& frame, KRVO10API& api,
                                                 const char* volumeFilter,
                                                 uint32_t serverFlagMask) {
  KRVO10TraverseControl& trav = KRVO10TraveseVolumes_Start(frame, api, KRVO10TRAVERSE_ENDRUN);
  trav.filterText = volumeFilter;
  // With zero, neither the mask nor its option bit is touched.
  if (serverFlagMask != 0) {
    trav.serverFlagMask = serverFlagMask;
    trav.options |= KRVO10TRAVERSE_SERVERFLAGMASK;
  }
  return trav;
}

bool KRVO10Move_Match(const char* pattern, std::string_view id, size_t width) {
  id = krvo::FieldOf(id, width);
  // The length is passed because the identifier may fill its field without a NUL.
  return QelFilter(pattern, id.data(), std::strlen(pattern), id.size());
}

bool KRVO10Move_SameId(std::string_view a, std::string_view b, size_t width) {
  return krvo::FieldOf(a, width) == krvo::FieldOf(b, width);
}
