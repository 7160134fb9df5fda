// Volume filter: [[customer.]media.]volume[@repository][+flags] as wildcard patterns and
// flag masks, answering one question per identifier.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct QelBatchControl;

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
  void Parse(std::string_view filterText, QelBatchControl* batch);
  // Identifiers are fixed-width fields: matched up to their first NUL within the width.
  bool CompareCustomer(std::string_view customerId) const;
  bool CompareMedia(std::string_view mediaId) const;
  bool CompareVolume(std::string_view volumeId) const;
  bool CompareRepository(std::string_view repositoryId) const;
  bool CompareFlags(uint32_t flagWord) const;
};

// Resets the filter: no patterns, no masks, everything matches.
void KRVO10ParseVolumeFilter_Init(KRVO10VolumeFilterControl* filter);
