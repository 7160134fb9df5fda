// Volume filter: [[customer.]media.]volume[@repository][+flags] as wildcard patterns and
// flag masks, answering one question per identifier.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QelBatchArgsTyped.h"

struct KRVO10VolumeFilterControl {
  std::string text;  // the filter's own copy, at most 511 characters
  // Absent: every identifier matches.
  std::optional<std::string> customerPattern;
  std::optional<std::string> mediaPattern;
  std::optional<std::string> volumePattern;
  std::optional<std::string> repositoryPattern;
  std::optional<std::string> flagText;  // the part after "+"
  uint32_t mustSet = 0;
  uint32_t mustClear = 0;

  // Splits the text into the patterns and masks; logs the interpretation when batch is given.
  // False (logged as an error) when the flag text holds a letter that is not a volume flag: the
  // filter then selects nothing, as a mistyped flag must never widen a selection.
  [[nodiscard]] bool Parse(std::string_view filterText, QelBatchControl* batch);
  // Identifiers are fixed-width fields: matched up to their first NUL within the width.
  bool CompareCustomer(std::string_view customerId) const;
  bool CompareMedia(std::string_view mediaId) const;
  bool CompareVolume(std::string_view volumeId) const;
  bool CompareRepository(std::string_view repositoryId) const;
  bool CompareFlags(uint32_t flagWord) const;
};

// Resets the filter: no patterns, no masks, everything matches.
void KRVO10ParseVolumeFilter_Init(KRVO10VolumeFilterControl* filter);

// The first character of the flag part (after "+") of a filter text that is neither a volume
// flag letter nor "!"; 0 when there is none.
char KRVO10VolumeFilter_UnknownFlag(std::string_view filterText);
// Option check of a volume filter: an unknown flag letter is an argument error.
void KRVO10VolumeFilter_CheckArg(QelBatchControl* ctl, QelBatchArg* entry, const char* value);
// -V: the volume filter of a walk, checked as it is given.
inline QelBatchArg KRVO10VolumeFilterEntry(const char*& filter) {
  return QelTextEntry('V', "Volume Filter", filter, 0, KRVO10VolumeFilter_CheckArg);
}
