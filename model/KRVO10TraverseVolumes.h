// The traversal: every customer of the server, each selected customer's media types, each
// selected media type's volumes, with program hooks at each level, the volume filter, the
// configuration rules and the caches the hooks need.
#pragma once

#include <libconfig.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "KRVO10Attribute_Cache.h"
#include "KRVO10Cluster_Cache.h"
#include "KRVO10Container_Cache.h"
#include "KRVO10Repository_Cache.h"
#include "KRVO10ScanFile_Helper.h"
#include "KRVO10ServerRecords.h"
#include "KRVO10VolumeFilter.h"
#include "KRVO10VolumeRecord.h"
#include "QelReport.h"
#include "QelTCPWire.h"

struct KRVO10API;
struct QelArray;
struct QelBatchControl;
struct KRVO10TraverseControl;
class QelBatchFrame;

// Option bits of KRVO10TraverseControl::options.
enum : uint8_t {
  KRVO10TRAVERSE_SERVERFLAGMASK = 0x01,      // List-Volume carries serverFlagMask (flags 132)
  KRVO10TRAVERSE_NOVOLUMEFILTER = 0x02,      // the filter's volume-identifier test is not applied
  KRVO10TRAVERSE_QUIETCUSTOMERS = 0x04,      // no customer list messages
  KRVO10TRAVERSE_QUIETMEDIA = 0x08,          // no media list messages
  KRVO10TRAVERSE_QUIETVOLUMES = 0x10,        // no volume list messages
  KRVO10TRAVERSE_TRACE = 0x20,               // configuration "traversal.trace"
  KRVO10TRAVERSE_SCANFILELIST = 0x40,        // configuration "traversal.scanfile.list"
  KRVO10TRAVERSE_CUSTOMERTRANSLATED = 0x80,  // customer part of translatedKey translated
};
// Bits of KRVO10TraverseControl::translated.
enum : uint8_t { KRVO10TRAVERSE_MEDIATRANSLATED = 0x01, KRVO10TRAVERSE_VOLUMETRANSLATED = 0x02 };

// Hooks return 1 to go on and 0 to end the list of their own level.
using KRVO10TraverseHook = std::function<int(KRVO10TraverseControl&)>;
// A hook that runs around the one it replaces; `next` is the replaced hook (see
// KRVO10TraveseVolumes_Chain).
using KRVO10ChainedHook =
    std::function<int(KRVO10TraverseControl&, const KRVO10TraverseHook& next)>;
using KRVO10TraverseMessage = std::function<void(KRVO10TraverseControl&)>;
// Changes the update record in place, the volume as read now (again after another client's
// update): non-zero sends it, 0 declines (nothing is sent), kKRVO10ChangeVoided when the
// volume no longer meets the selection it was chosen by (not updated; counted as refused).
using KRVO10VolumeEdit = std::function<int(KRVO10VolumeUpdate& update, QelBatchControl* batch)>;
// The matching configuration rule element of the current item, or null.
using KRVO10TraverseRuleLookup = std::function<config_setting_t*(KRVO10TraverseControl&)>;

struct KRVO10TraverseControl {
  KRVO10API* api = nullptr;          // not owned
  QelBatchControl* batch = nullptr;  // the session's; none: no messages
  KRVO10VolumeFilterControl filter;
  uint32_t serverFlagMask = 0;
  // The current records point into the list replies; null (and the counts 0) when the list
  // of their level is not being walked.
  KRVO10CustomerRecord* currentCustomer = nullptr;
  uint32_t customerCount = 0, customerIndex = 0;
  KRVO10MediaRecord* currentMedia = nullptr;
  uint32_t mediaCount = 0, mediaIndex = 0;
  KRVO10VolumeListEntry* currentVolume = nullptr;
  uint32_t volumeCount = 0, volumeIndex = 0;
  config_setting_t* customerRule = nullptr;
  config_setting_t* mediaRule = nullptr;
  config_setting_t* volumeRule = nullptr;
  KRVO10ClusterCache clusterCache;
  // One per attribute type, created on first use (InitAttrCacheType).
  std::array<std::unique_ptr<KRVO10AttributeCache>, kKRVO10AttributeTypes> attributeCaches;
  KRVO10RepositoryCache repositoryCache;
  KRVO10ContainerCache containerCache;
  QelReport report;         // the program's main report
  KRVO10ScanFile scanFile;  // loaded from "traversal.scanfile.file"
  KRVO10VolumeKey translatedKey{};
  std::string clusterFilter;  // data-cluster name pattern; empty: no test
  std::string filterText;     // the volume filter text; empty: no filter
  uint32_t rc = 0;            // of the last Get-Volume or Update-Volume of UpdateVolume
  uint8_t options = 0;
  uint8_t translated = 0;
  uint32_t listFailures = 0;    // media and volume lists that failed during Run
  bool scanFileFailed = false;  // the scan file the configuration names was not loaded

  // Slots; Init stores the defaults below (CustomerFilter stays empty).
  KRVO10TraverseHook CustomerFilter;
  KRVO10TraverseHook CustomerProc;
  KRVO10TraverseMessage CustomerProc_Message;
  KRVO10TraverseHook MediaProc;
  KRVO10TraverseMessage MediaProc_Message;
  KRVO10TraverseHook VolumeProc;
  KRVO10TraverseMessage VolumeProc_Message;
  std::function<std::string(KRVO10TraverseControl&)> FormatVolume;
  std::function<int(KRVO10TraverseControl&, const KRVO10VolumeEdit& edit)> UpdateVolume;
  std::function<int(const char* path, const config_setting_t* element, char* id, size_t width)>
      TranslateField;
  KRVO10TraverseHook MediaProc_Volume;
  // Creates the attribute cache of a type on first use: 1 created, 0 already there, -1 no memory.
  std::function<int(KRVO10TraverseControl&, unsigned type)> InitAttrCacheType;
  // Rule lookups of the configuration group "traversal"; empty: no rule applies.
  KRVO10TraverseRuleLookup GetConfigCustomerMatch;
  KRVO10TraverseRuleLookup GetConfigMediaMatch;
  KRVO10TraverseRuleLookup GetConfigVolumeMatch;

  KRVO10TraverseControl() = default;
  KRVO10TraverseControl(const KRVO10TraverseControl&) = delete;
  KRVO10TraverseControl& operator=(const KRVO10TraverseControl&) = delete;

  // 1 when the customer list was walked and every media and volume list succeeded; 0 without
  // a CustomerProc, when the customer list failed, or after a failed media or volume list.
  // Nothing is walked (0, a failed list for the run's exit code) when Init could not load the
  // scan file that the configuration names.
  [[nodiscard]] int Run();
  // Ends the caches and the report; returns 0. Safe to call twice.
  int Term();

  // The list replies being walked.
  QelTCPReply customerList, mediaList, volumeList;
};

// 0 when the scan file that the configuration names cannot be loaded (Run then walks
// nothing), else 1.
[[nodiscard]] int KRVO10TraveseVolumes_Init(KRVO10TraverseControl* trav, KRVO10API* api);

// What a run does when Init fails (the scan file that the configuration names could not be
// loaded). Each program names its rule where it starts the traversal; the programs that change
// volumes or hand the walk on to a file or another system end the run, the reports walk.
enum KRVO10TraverseInitRule : uint8_t {
  KRVO10TRAVERSE_ENDRUN,  // the run ends with 1 at once (StartFailed), before any report
  KRVO10TRAVERSE_WALK,    // the run goes on: Run walks nothing, logs it and records a failed
                          // list, so the report comes out empty and the run ends with 1
};
// The run's traversal on the session, owned by the frame: Init, then the rule for a failed Init;
// from there on the frame closes it (Term) when the run ends.
KRVO10TraverseControl& KRVO10TraveseVolumes_Start(QelBatchFrame& frame, KRVO10API& api,
                                                  KRVO10TraverseInitRule rule);

// Replaces a hook slot by `hook`, which receives the hook it replaces as `next`: the one way a
// program chains to the library's default (or to whatever the slot held).
void KRVO10TraveseVolumes_Chain(KRVO10TraverseHook& slot, KRVO10ChainedHook hook);

// The default slots, for programs that chain to them.
int KRVO10TraveseVolumes_CustomerProc(KRVO10TraverseControl& trav);
void KRVO10TraveseVolumes_CustomerProc_Message(KRVO10TraverseControl& trav);
int KRVO10TraveseVolumes_MediaProc(KRVO10TraverseControl& trav);
void KRVO10TraveseVolumes_MediaProc_Message(KRVO10TraverseControl& trav);
int KRVO10TraveseVolumes_VolumeProc(KRVO10TraverseControl& trav);
void KRVO10TraveseVolumes_VolumeProc_Message(KRVO10TraverseControl& trav);
// Key text of the current volume as listed; "" when there is none.
std::string KRVO10TraveseVolumes_FormatVolume(KRVO10TraverseControl& trav);
// Appends entry, made from the current volume, to a list the run reports or sends. An entry that
// cannot be stored (no memory) is logged and recorded as a failed list: the run ends with 1.
void KRVO10TraveseVolumes_AddToList(KRVO10TraverseControl& trav, QelArray& list, const void* entry);
// Re-reads the current volume, lets edit change it and sends it when edit accepts.
// 1 done (also when edit declines), 0 failed (rc holds the return code).
[[nodiscard]] int KRVO10TraveseVolumes_UpdateVolume(KRVO10TraverseControl& trav,
                                                    const KRVO10VolumeEdit& edit);
// Applies the first matching entry of the translation list at path under element to the
// identifier field; 1 when one applied.
int KRVO10TraveseVolumes_TranslateField(const char* path, const config_setting_t* element, char* id,
                                        size_t width);
// The per-volume selection test: 1 take the volume, 0 leave it out.
int KRVO10TraveseVolumes_MediaProc_Volume(KRVO10TraverseControl& trav);
