// Volume rule elements: identifier and scan file, then the criteria read from the body.
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "KRVO10Attribute_Cache.h"
#include "KRVO10Cluster_Cache.h"
#include "KRVO10ConfigFilter.h"
#include "KRVO10ConfigFilterRule.h"
#include "KRVO10Container_Cache.h"
#include "KRVO10Program.h"
#include "KRVO10ScanFile_Helper.h"
#include "KRVO10ServerRecords.h"
#include "KRVO10Volume_Helper.h"
#include "QelDateRange.h"
#include "QelDateRoutines.h"
#include "QelFilter.h"
#include "QelUtilities.h"

namespace {

constexpr const char* kDayFormat = "%A, %B %d, %Y";

// A date-range criterion: the expression must parse and hold the value.
bool DateRange(KRVO10ConfigRule& rule, const char* label, const char* expression, uint32_t value,
               bool isTime) {
  // The text is needed for the trace line alone; the test below compares the raw value.
  const std::string shown = isTime ? QelTimeAsString(static_cast<time_t>(value), kDayFormat)
                                   : QelDateAsString(value, kDayFormat);
  if (rule.trace()) {
    std::printf("TRACE: Element(%s) Filter(%s) Value(%s): ", label, expression, shown.c_str());
  }
  QelDateRange range;
  QelDateRange_Init(&range, nullptr);
  // An expression that cannot be parsed counts as a failed criterion, so a mistyped range keeps
  // the element from matching instead of being ignored.
  bool matched = range.Set(expression) == 1;
  if (matched) {
    matched = isTime ? range.TestTime(static_cast<time_t>(value)) == 1 : range.TestDate(value) == 1;
  }
  return rule.Result(matched);
}

// Whole minutes from the move time until now.
int MinutesSinceMove(uint32_t moveTime) {
  // The subtraction is done in a signed 64-bit type, so a move time in the future gives a negative
  // result instead of wrapping. The division rounds toward zero: 150 seconds give 2 minutes, 59
  // give 0 and -90 give -1.
  const long long seconds = static_cast<long long>(std::time(nullptr)) - moveTime;
  const long long minutes = seconds / 60;
  if (minutes > INT_MAX) return INT_MAX;
  if (minutes < INT_MIN) return INT_MIN;
  return static_cast<int>(minutes);
}

// The "move" group: the volume must be moving; then its own criteria.
bool Move(KRVO10ConfigRule& rule, const config_setting_t* group, const KRVO10VolumeBody& body) {
  rule.Count();  // the group counts as one criterion even when empty
  const uint32_t flags = body.flags();
  // A volume that is not moving fails the whole element, even when the group is empty, and no
  // trace line is written for it.
  if (!(flags & KRVO10FlagMoving)) return false;
  // The group has its own criteria count, which is never asked for. An empty group therefore
  // matches every moving volume, as the outer rule has already counted it.
  KRVO10ConfigRule move(group, rule.trace());
  // For an internal move the time criterion is passed over, while the criteria after it are still
  // tested.
  if (const char* range = move.String("time");
      range != nullptr && !(flags & KRVO10FlagInternalMove)) {
    const int minutes = MinutesSinceMove(body.moveTime());
    if (move.trace())
      std::printf("TRACE: Element(move.time) Filter(%s) Value(%i): ", range, minutes);
    // The bounds start at the int limits, so one that the range text leaves unset restricts
    // practically nothing.
    int low = INT_MIN, high = INT_MAX;
    QelParseRange(range, &low, &high);
    // Both bounds are exclusive: with low 10 and high 20, 11 to 19 minutes match, and 10 and 20 do
    // not.
    if (!move.Result(low < minutes && minutes < high)) return false;
  }
  if (const char* pattern = move.String("repository")) {
    if (!move.Pattern("move.repository", pattern, body.targetRepository())) return false;
  }
  if (const char* pattern = move.String("userid")) {
    if (!move.Pattern("move.userid", pattern, body.moveUser())) return false;
  }
  if (const char* pattern = move.String("program")) {
    const std::string program = KRVO10StrProgram(body.moveProgram());
    if (move.trace()) {
      std::printf("TRACE: Element(move.program) Filter(%s) Value(%s): ", pattern, program.c_str());
    }
    if (!move.Result(QelFilter(pattern, program.c_str(), std::strlen(pattern), program.size()))) {
      return false;
    }
  }
  return true;
}

// Criteria 3 onwards, read from the body. False at the first that fails.
bool BodyCriteria(KRVO10ConfigRule& rule, const KRVO10VolumeBody& body, std::string_view customerId,
                  std::string_view mediaId, std::string_view volumeId,
                  KRVO10AttributeCache* descriptionCache, KRVO10ClusterCache* clusterCache,
                  KRVO10ContainerCache* containerCache) {
  const uint32_t flags = body.flags();
  const bool isContainer = flags & KRVO10FlagContainer;
  bool wanted = false;
  if (rule.Bool("iscontainer", &wanted)) {
    if (rule.trace()) {
      std::printf("TRACE: Element(iscontainer) Value(%s): ", QelBool2String(wanted));
    }
    // The setting is compared, not just tested for true, so false selects the volumes that are not
    // containers.
    if (!rule.Result(wanted == isContainer)) return false;
    const char* pattern = rule.String("contentcount");
    // "contentcount" is looked at only beside an "iscontainer" that is true. In an element without
    // that setting it is neither tested nor counted, so it cannot make a rule on its own.
    if (wanted && isContainer && pattern != nullptr) {
      char count[16];
      std::snprintf(count, sizeof count, "%u", body.contentCount());
      if (rule.trace()) std::printf("TRACE: Element(contentcount) Value(%s): ", pattern);
      if (!rule.Result(QelFilter(pattern, count, std::strlen(pattern), std::strlen(count)))) {
        return false;
      }
    }
  }
  if (const char* pattern = rule.String("repository")) {
    if (!rule.Pattern("repository", pattern, body.currentRepository())) return false;
  }
  // Without a cache the criterion is left out. With one, a volume without the description flag is
  // tested with an empty text and needs no cache lookup; an entry that is not found gives the same
  // empty text.
  if (const char* pattern = rule.String("description"); pattern != nullptr && descriptionCache) {
    std::string description;
    if (flags & KRVO10FlagDescription) {
      if (const KRVO10AttributeEntry* entry =
              descriptionCache->Get(customerId, mediaId, volumeId, 0)) {
        description = entry->value();
      }
    }
    if (!rule.Pattern("description", pattern, description)) return false;
  }
  // Cluster number 0 is not looked up. It is tested as an empty name, as is a number the cache
  // does not find, so the pattern still decides. The lookup can send a list request when the cache
  // holds another customer.
  if (const char* pattern = rule.String("datacluster"); pattern != nullptr && clusterCache) {
    std::string name;
    if (body.dataCluster() != 0) {
      if (const KRVO10DataClusterRecord* cluster =
              clusterCache->GetByIndex(customerId, body.dataCluster())) {
        name = cluster->name();
      }
    }
    if (!rule.Pattern("datacluster", pattern, name)) return false;
  }
  // For a volume that is itself a container this criterion is passed over without being counted,
  // so an element that has nothing else does not match it.
  if (const char* pattern = rule.String("container");
      pattern != nullptr && containerCache && !isContainer) {
    std::string key;
    if (body.container() != 0) {
      if (const KRVO10ContainerRecord* container = containerCache->Get(body.container())) {
        // The pattern sees at most the first 21 characters of the formatted key.
        key = KRVO10VolumeHelper_FormatKeyAsString(container->key()).substr(0, 21);
      }
    }
    if (!rule.Pattern("container", pattern, key)) return false;
  }
  // Without the move date flag the criterion is skipped, not failed: an element with "movedate"
  // and a matching "repository" still matches. The dates and times below have no such condition
  // and are tested whenever the element names them.
  if (const char* range = rule.String("movedate");
      range != nullptr && (flags & KRVO10FlagMoveDate)) {
    if (!DateRange(rule, "movedate", range, body.moveDate(), false)) return false;
  }
  if (const char* range = rule.String("expirydate")) {
    if (!DateRange(rule, "expirydate", range, body.expiryDate(), false)) return false;
  }
  if (const char* range = rule.String("lastreadtime")) {
    if (!DateRange(rule, "lastreadtime", range, body.lastReadTime(), true)) return false;
  }
  if (const char* range = rule.String("lastwritetime")) {
    if (!DateRange(rule, "lastwritetime", range, body.lastWriteTime(), true)) return false;
  }
  if (const char* range = rule.String("lastmounttime")) {
    if (!DateRange(rule, "lastmounttime", range, body.lastMountTime(), true)) return false;
  }
  // Only a group is accepted; a single value or a list named "move" is ignored and not counted.
  if (const config_setting_t* move = rule.Member("move");
      move != nullptr && config_setting_is_group(move)) {
    if (!Move(rule, move, body)) return false;
  }
  return true;
}

}  // namespace

bool KRVO10ConfigFilter_Volume(const config_setting_t* element, const KRVO10VolumeBody* body,
                               const KRVO10CustomerRecord* customer, std::string_view mediaId,
                               std::string_view volumeId, QelBatchControl*,
                               KRVO10AttributeCache* descriptionCache,
                               KRVO10ClusterCache* clusterCache,
                               KRVO10ContainerCache* containerCache, KRVO10ScanFile* scanFile,
                               int trace) {
  KRVO10ConfigRule rule(element, trace);
  // Without a customer record the scan file and the caches are asked with an empty customer
  // identifier.
  const std::string_view customerId =
      customer != nullptr ? customer->customerId() : std::string_view("");
  // The parameters are overwritten with their field forms, so the patterns, the scan file and the
  // caches below all work on the same text.
  mediaId = krvo::FieldOf(mediaId, 4);
  volumeId = krvo::FieldOf(volumeId, 10);
  // An empty volume identifier leaves out both "id" and "scanfile"; the criteria read from the
  // body can still make the element match.
  if (!volumeId.empty()) {
    // "id" comes before "scanfile" because the scan file counts its lookups: a volume that fails
    // the pattern is not looked up.
    if (const char* pattern = rule.String("id")) {
      if (!rule.Pattern("id", pattern, volumeId)) return false;
    }
    bool wanted = false;
    if (rule.Bool("scanfile", &wanted)) {
      if (rule.trace()) std::printf("TRACE: Element(scanfile) Value(%s): ", QelBool2String(wanted));
      // Without a scan file the volume counts as not scanned, so "scanfile" set to false matches
      // and set to true fails.
      const bool scanned =
          scanFile != nullptr && scanFile->Lookup(customerId, mediaId, volumeId, 1) == 1;
      if (!rule.Result(scanned == wanted)) return false;
    }
  }
  // With no body its criteria are not counted either, so an element that has only such criteria
  // does not match.
  if (body != nullptr && !BodyCriteria(rule, *body, customerId, mediaId, volumeId, descriptionCache,
                                       clusterCache, containerCache)) {
    return false;
  }
  return rule.Matched();
}

config_setting_t* KRVO10ConfigFilter_GetMatchingVolume(
    const config_setting_t* mediaElement, const KRVO10VolumeBody* body,
    const KRVO10CustomerRecord* customer, std::string_view mediaId, std::string_view volumeId,
    QelBatchControl* batch, KRVO10AttributeCache* descriptionCache,
    KRVO10ClusterCache* clusterCache, KRVO10ContainerCache* containerCache,
    KRVO10ScanFile* scanFile, int trace) {
  // The test runs for one element after another until one matches. A volume can therefore be
  // looked up in the scan file several times in one call, once for each element reached whose
  // "scanfile" is tested.
  return KRVO10ConfigFilter_FirstMatch(
      mediaElement, "volume", trace, [&](config_setting_t* element) {
        return KRVO10ConfigFilter_Volume(element, body, customer, mediaId, volumeId, batch,
                                         descriptionCache, clusterCache, containerCache, scanFile,
                                         trace);
      });
}
