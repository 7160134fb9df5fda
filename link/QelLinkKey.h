// The link key: the 256-bit AES key shared with the server.
#pragma once

#include <array>
#include <cstdint>
#include <string>

using QelLinkKey = std::array<uint8_t, 32>;

// Reads the key from KRVOLINKKEY (64 hexadecimal digits) or else from the first line of the
// file named by KRVOLINKKEYFILE ("/etc/vellamorn/link.key" when unset). On failure returns
// false and a reason in `error`; the reason never contains key material.
[[nodiscard]] bool QelLinkKey_Load(QelLinkKey& key, std::string& error);

// Parses exactly 64 hexadecimal digits (either case); surrounding white space is ignored.
[[nodiscard]] bool QelLinkKey_Parse(const std::string& text, QelLinkKey& key);
