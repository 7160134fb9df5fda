/*
 * Tests customer and media rule elements and finds the first one that fits an item. Each test
 * wraps the element in a KRVO10ConfigRule, returns false at the first criterion that fails and
 * otherwise asks Matched, so an element with no tested criterion does not match. Pattern and
 * Result count the criterion and finish its trace line. The GetMatching functions pass these tests
 * to KRVO10ConfigFilter_FirstMatch, which walks the list in configuration order, so earlier
 * elements take precedence.
 */
#include "KRVO10ConfigFilter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "KRVO10ConfigFilterRule.h"
#include "KRVO10ServerRecords.h"
#include "QelFilter.h"
#include "QelUtilities.h"

const config_setting_t* KRVO10ConfigRule::Member(const char* name) const {
  return element_ != nullptr ? config_setting_get_member(element_, name) : nullptr;
}

const char* KRVO10ConfigRule::String(const char* name) const {
  const char* text = nullptr;
  // libconfig reports success only for a setting of string type, so a number under this name reads
  // as absent. The text belongs to the configuration and must not be freed.
  if (element_ == nullptr || !config_setting_lookup_string(element_, name, &text)) return nullptr;
  return text;
}

bool KRVO10ConfigRule::Bool(const char* name, bool* value) const {
  int flag = 0;
  // On false *value keeps what the caller put there. A setting of integer type does not count as a
  // boolean.
  if (element_ == nullptr || !config_setting_lookup_bool(element_, name, &flag)) return false;
  *value = flag != 0;
  return true;
}

bool KRVO10ConfigRule::Pattern(const char* label, const char* pattern, std::string_view value) {
  if (trace_) {
    std::printf("TRACE: Element(%s) Filter(%s) Value(%.*s): ", label, pattern,
                static_cast<int>(value.size()), value.data());
  }
  return Result(QelFilter(pattern, value.data(), std::strlen(pattern), value.size()));
}

// A failed criterion is counted like a matching one and leaves no mark for Matched, so the caller
// must return false itself when this returns false.
bool KRVO10ConfigRule::Result(bool matched) {
  ++criteria_;
  if (trace_) std::printf("%s\n", QelBool2String(matched));
  return matched;
}

config_setting_t* KRVO10ConfigFilter_List(const config_setting_t* parent, const char* name,
                                          int trace) {
  if (trace) std::printf("TRACE: Looking for element '%s'\n", name);
  config_setting_t* list = parent != nullptr ? config_setting_get_member(parent, name) : nullptr;
  // Groups, arrays and lists are accepted; a single value under this name is treated as if the
  // element were missing.
  if (list != nullptr && !config_setting_is_aggregate(list)) list = nullptr;
  if (trace) {
    if (list == nullptr) {
      std::printf("TRACE: no '%s' element found\n", name);
    } else {
      std::printf("TRACE: There are %u items in the '%s' element\n",
                  static_cast<unsigned>(config_setting_length(list)), name);
    }
  }
  return list;
}

bool KRVO10ConfigFilter_GetSkip(const config_setting_t* element) {
  int skip = 0;
  return element != nullptr && config_setting_lookup_bool(element, "skip", &skip) && skip != 0;
}

bool KRVO10ConfigFilter_Customer(const config_setting_t* element,
                                 const KRVO10CustomerRecord* customer, std::string_view customerId,
                                 int trace) {
  KRVO10ConfigRule rule(element, trace);
  const std::string_view id = krvo::FieldOf(customerId, 4);
  // Without an identifier the criterion is neither tested nor counted, so an element that has only
  // "id" does not match then.
  if (const char* pattern = rule.String("id"); pattern != nullptr && !customerId.empty()) {
    if (!rule.Pattern("id", pattern, id)) return false;
  }
  // Without a record a rule with "id" and "description" is decided by "id" alone.
  if (customer != nullptr) {
    if (const char* pattern = rule.String("description")) {
      if (!rule.Pattern("description", pattern, customer->description())) return false;
    }
    if (const char* pattern = rule.String("category")) {
      char category[16];
      // The number is matched as decimal text, 7 as "7". A 32-bit value has at most 10 digits, so
      // it fits the buffer and the length limit below.
      std::snprintf(category, sizeof category, "%u", unsigned{customer->category()});
      if (rule.trace()) {
        std::printf("TRACE: Element(category) Filter(%s) Value(%s): ", pattern, category);
      }
      if (!rule.Result(QelFilter(pattern, category, std::strlen(pattern), strnlen(category, 10)))) {
        return false;
      }
    }
  }
  return rule.Matched();
}

// The customer record takes no part in the test; a media rule depends on its customer through the
// customer element that contains it.
bool KRVO10ConfigFilter_Media(const config_setting_t* element, const KRVO10MediaRecord* media,
                              const KRVO10CustomerRecord*, std::string_view mediaId, int trace) {
  KRVO10ConfigRule rule(element, trace);
  if (const char* pattern = rule.String("id"); pattern != nullptr && !mediaId.empty()) {
    if (!rule.Pattern("id", pattern, krvo::FieldOf(mediaId, 4))) return false;
  }
  if (media != nullptr) {
    if (const char* pattern = rule.String("description")) {
      if (!rule.Pattern("description", pattern, media->description())) return false;
    }
  }
  return rule.Matched();
}

config_setting_t* KRVO10ConfigFilter_GetMatchingCustomer(const config_setting_t* group,
                                                         const KRVO10CustomerRecord* customer,
                                                         std::string_view customerId, int trace) {
  return KRVO10ConfigFilter_FirstMatch(group, "customer", trace, [&](config_setting_t* element) {
    return KRVO10ConfigFilter_Customer(element, customer, customerId, trace);
  });
}

config_setting_t* KRVO10ConfigFilter_GetMatchingMedia(const config_setting_t* customerElement,
                                                      const KRVO10MediaRecord* media,
                                                      const KRVO10CustomerRecord* customer,
                                                      std::string_view mediaId, int trace) {
  return KRVO10ConfigFilter_FirstMatch(
      customerElement, "media", trace, [&](config_setting_t* element) {
        return KRVO10ConfigFilter_Media(element, media, customer, mediaId, trace);
      });
}
