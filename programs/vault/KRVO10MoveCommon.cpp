#include "KRVO10MoveCommon.h"

#include <cstring>

#include "KRVO10Bytes.h"
#include "KRVO10TraverseVolumes.h"
#include "QelFilter.h"

int KRVO10Move_InitTraversal(KRVO10TraverseControl* trav, KRVO10API* api, const char* volumeFilter,
                             void* run, uint32_t serverFlagMask) {
  const int initialised = KRVO10TraveseVolumes_Init(trav, api);
  trav->filterText = volumeFilter;
  trav->user = run;
  if (serverFlagMask != 0) {
    trav->serverFlagMask = serverFlagMask;
    trav->options |= KRVO10TRAVERSE_SERVERFLAGMASK;
  }
  return initialised;
}

bool KRVO10Move_Match(const char* pattern, std::string_view id, size_t width) {
  id = krvo::FieldOf(id, width);
  return QelFilter(pattern, id.data(), std::strlen(pattern), id.size());
}

bool KRVO10Move_SameId(std::string_view a, std::string_view b, size_t width) {
  return krvo::FieldOf(a, width) == krvo::FieldOf(b, width);
}
