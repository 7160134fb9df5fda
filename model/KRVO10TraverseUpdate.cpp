// The traversal's operations on the current volume and its translation rule.
#include <cstring>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatch.h"
#include "QelUtilities.h"

std::string KRVO10TraveseVolumes_FormatVolume(KRVO10TraverseControl& trav) {
  if (trav.currentVolume == nullptr || trav.currentMedia == nullptr ||
      trav.currentCustomer == nullptr) {
    return std::string();
  }
  return KRVO10VolumeHelper_FormatAsString(trav.currentCustomer->customerId(),
                                           trav.currentMedia->mediaId(),
                                           trav.currentVolume->volumeId());
}

int KRVO10TraveseVolumes_UpdateVolume(KRVO10TraverseControl& trav, const KRVO10VolumeEdit& edit) {
  if (trav.currentVolume == nullptr || trav.currentMedia == nullptr ||
      trav.currentCustomer == nullptr) {
    // Called outside the walk of a volume list: there is no volume to update.
    KRVO10Log(trav.batch, QEL_ERROR, "Update of Volume requested without a current Volume");
    trav.rc = kKRVO10UnknownVolume;
    KRVO10RecordFailure(trav.batch, QELBATCH_UPDATE_REFUSED);
    return 0;
  }
  KRVO10VolumeUpdate update{};
  update.key.Set(trav.currentCustomer->customerId(), trav.currentMedia->mediaId(),
                 trav.currentVolume->volumeId());
  // The edit is made on the volume as read; again on a fresh read when another client updated
  // the volume before this update arrived.
  // A volume that was not changed leaves the run going on, but ending with 1.
  trav.rc = static_cast<uint32_t>(KRVO10VolumeHelper_EditCounted(
      trav.api, update, [&](KRVO10VolumeUpdate& u) { return edit ? edit(u, trav.batch) : 0; }));
  return trav.rc == 0 ? 1 : 0;
}

int KRVO10TraveseVolumes_TranslateField(const char* path, const config_setting_t* element, char* id,
                                        size_t width) {
  if (element == nullptr) return 0;
  const config_setting_t* list =
      config_setting_lookup(const_cast<config_setting_t*>(element), path);
  const int count = list != nullptr ? config_setting_length(list) : 0;
  for (int i = 0; i < count; ++i) {
    const config_setting_t* entry = config_setting_get_elem(list, static_cast<unsigned>(i));
    const char* filter = nullptr;
    const char* value = nullptr;
    if (!config_setting_lookup_string(entry, "filter", &filter) ||
        !config_setting_lookup_string(entry, "value", &value)) {
      continue;
    }
    if (!QelFilter(filter, id, std::strlen(filter), width)) continue;
    const std::string replaced = QelStrWildReplace(krvo::FixedView(id, width), value);
    krvo::FixedCopy(id, width, replaced);
    return 1;
  }
  return 0;
}
