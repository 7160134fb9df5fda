// Writing one attribute, and marking attribute values cut to a column width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "KRVO10Attribute_Cache.h"

struct KRVO10API;

// A copy of the value (at most 256 characters) in which, when width is greater than 3 and
// smaller than its length, the characters at width - 2 and width - 1 are dots, so that the
// value cut to width ends in "..". The value itself is not changed.
std::string KRVO10Attribute_Helper_SafeTruncate(std::string_view value, size_t width);

// Sends Put-Attribute with the key, the type and the 308-byte body; returns the return code
// (failures are logged at level 1 when the session has a batch control record).
[[nodiscard]] int KRVO10Attribute_Helper_Update(KRVO10API* api, std::string_view customerId,
                                                std::string_view mediaId, std::string_view volumeId,
                                                uint32_t type, const KRVO10AttributeBody& body);
