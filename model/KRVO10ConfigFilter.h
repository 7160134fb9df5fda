// Rules of the configuration group "traversal": the first element of a customer, media or
// volume list whose present criteria all match is the matching rule of that item.
#pragma once

#include <libconfig.h>

#include <string_view>

struct KRVO10AttributeCache;
struct KRVO10ClusterCache;
struct KRVO10ContainerCache;
struct KRVO10CustomerRecord;
struct KRVO10MediaRecord;
struct KRVO10ScanFile;
struct KRVO10TraverseControl;
struct KRVO10VolumeBody;
struct QelBatchControl;

// With trace, every step is written to standard output as a "TRACE:" line.

// The first element of the group's list "customer" that matches, or nullptr. customer may be
// nullptr to test the identifier alone.
config_setting_t* KRVO10ConfigFilter_GetMatchingCustomer(const config_setting_t* group,
                                                         const KRVO10CustomerRecord* customer,
                                                         std::string_view customerId, int trace);
// The first matching element of the customer element's list "media", or nullptr.
config_setting_t* KRVO10ConfigFilter_GetMatchingMedia(const config_setting_t* customerElement,
                                                      const KRVO10MediaRecord* media,
                                                      const KRVO10CustomerRecord* customer,
                                                      std::string_view mediaId, int trace);
// The first matching element of the media element's list "volume", or nullptr. body may be
// nullptr to test only identifier and scan file; each cache may be nullptr to leave its
// criterion out. A "scanfile" test counts its lookup in the scan file.
config_setting_t* KRVO10ConfigFilter_GetMatchingVolume(
    const config_setting_t* mediaElement, const KRVO10VolumeBody* body,
    const KRVO10CustomerRecord* customer, std::string_view mediaId, std::string_view volumeId,
    QelBatchControl* batch, KRVO10AttributeCache* descriptionCache,
    KRVO10ClusterCache* clusterCache, KRVO10ContainerCache* containerCache,
    KRVO10ScanFile* scanFile, int trace);

// The match test of one element: it has at least one criterion and every one it has matches.
bool KRVO10ConfigFilter_Customer(const config_setting_t* element,
                                 const KRVO10CustomerRecord* customer, std::string_view customerId,
                                 int trace);
bool KRVO10ConfigFilter_Media(const config_setting_t* element, const KRVO10MediaRecord* media,
                              const KRVO10CustomerRecord* customer, std::string_view mediaId,
                              int trace);
bool KRVO10ConfigFilter_Volume(const config_setting_t* element, const KRVO10VolumeBody* body,
                               const KRVO10CustomerRecord* customer, std::string_view mediaId,
                               std::string_view volumeId, QelBatchControl* batch,
                               KRVO10AttributeCache* descriptionCache,
                               KRVO10ClusterCache* clusterCache,
                               KRVO10ContainerCache* containerCache, KRVO10ScanFile* scanFile,
                               int trace);

// The boolean "skip" of an element; false without element or setting.
bool KRVO10ConfigFilter_GetSkip(const config_setting_t* element);

// The rule chain of the traversal's current items, looked up from the group "traversal" of
// the batch control record's configuration each time, traced under traversal option 0x20.
config_setting_t* KRVO10TraveseVolumes_GetConfigCustomerMatch(KRVO10TraverseControl& trav);
config_setting_t* KRVO10TraveseVolumes_GetConfigMediaMatch(KRVO10TraverseControl& trav);
config_setting_t* KRVO10TraveseVolumes_GetConfigVolumeMatch(KRVO10TraverseControl& trav);

// Init's part for the rules: the default rule lookups and attribute-cache slot, and the scan
// file named by "traversal.scanfile.file" (loaded now). 0 when that file cannot be loaded.
int KRVO10TraveseVolumes_InitRules(KRVO10TraverseControl& trav);
// Term's part: ends the attribute caches, reports the scan file when the configuration asks
// for it (once) and ends it.
void KRVO10TraveseVolumes_TermRules(KRVO10TraverseControl& trav);
