// One rule element under test: its criteria, counted and traced as they are tested.
#pragma once

#include <libconfig.h>

#include <string_view>

class KRVO10ConfigRule {
 public:
  KRVO10ConfigRule(const config_setting_t* element, int trace) : element_(element), trace_(trace) {}

  // The string member name, or nullptr when the element has none.
  const char* String(const char* name) const;
  // True when the element has the boolean member name; its value in *value.
  bool Bool(const char* name, bool* value) const;
  const config_setting_t* Member(const char* name) const;

  // A pattern criterion: "TRACE: Element(label) Filter(pattern) Value(value): " and the result.
  bool Pattern(const char* label, const char* pattern, std::string_view value);
  // Counts a criterion whose trace head the caller wrote (or none), traces the result.
  bool Result(bool matched);
  // Counts a criterion without a trace line.
  void Count() { ++criteria_; }
  bool trace() const { return trace_ != 0; }
  // The element matches when it had criteria and none failed.
  bool Matched() const { return criteria_ > 0; }

 private:
  const config_setting_t* element_;
  int trace_;
  unsigned criteria_ = 0;
};

// Looks up the list name under the parent (tracing the search) and returns the first
// element that the test accepts.
template <class Test>
config_setting_t* KRVO10ConfigFilter_FirstMatch(const config_setting_t* parent, const char* name,
                                                int trace, Test test);

// Writes the search lines for the list; returns the list or nullptr.
config_setting_t* KRVO10ConfigFilter_List(const config_setting_t* parent, const char* name,
                                          int trace);

template <class Test>
config_setting_t* KRVO10ConfigFilter_FirstMatch(const config_setting_t* parent, const char* name,
                                                int trace, Test test) {
  config_setting_t* list = KRVO10ConfigFilter_List(parent, name, trace);
  if (list == nullptr) return nullptr;
  const int count = config_setting_length(list);
  for (int i = 0; i < count; ++i) {
    config_setting_t* element = config_setting_get_elem(list, static_cast<unsigned>(i));
    if (element != nullptr && test(element)) return element;
  }
  return nullptr;
}
