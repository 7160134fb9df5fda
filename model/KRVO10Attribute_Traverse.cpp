// The traversal's attribute caches, one per attribute type, created on first use.
#include <memory>

#include "KRVO10API.h"
#include "KRVO10Attribute_Cache.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10TraverseVolumes.h"
#include "QelBatch.h"

// Creates the attribute cache of one type in its slot on the first request. The result tells
// whether this call made it, which lets a caller notice a type that was already taken.
int KRVO10TraveseVolumes_InitAttrCacheType(KRVO10TraverseControl& trav, unsigned type) {
  if (type >= kKRVO10AttributeTypes) return 0;
  std::unique_ptr<KRVO10AttributeCache>& slot = trav.attributeCaches[type];
  if (slot) return 0;
  slot = std::make_unique<KRVO10AttributeCache>();
  if (trav.api != nullptr && trav.api->batch != nullptr) {
    KRVO10Log(trav.batch, QEL_INFO, "Initializaing Attribute Control: Index[%u]", type);
  }
  KRVO10AttributeCache_Init(slot.get(), trav.api);
  // Stored in the requested key, from which type() reads it back before any refresh.
  slot->setType(type);
  return 1;
}
