/*
 * Finds the link key in the environment or a file and converts it from hexadecimal. Both sources
 * pass through QelLinkKey_Parse, so the same format rule applies to each, and QelLinkKey_Load adds
 * an error text naming the source that failed.
 */
#include "QelLinkKey.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "QelUtilities.h"

namespace {

constexpr const char* kDefaultKeyFile = "/etc/vellamorn/link.key";

constexpr const char* kHexDigits = "0123456789ABCDEFabcdef";

constexpr size_t kLineLimit = 256;

}  // namespace

// The key is written only after every check has passed, so a false result leaves it as it was.
bool QelLinkKey_Parse(const std::string& text, QelLinkKey& key) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return false;
  size_t last = text.find_last_not_of(blanks);
  std::string digits = text.substr(first, last - first + 1);
  // The 32-byte key needs exactly 64 digits. Blanks between digits or a "0x" prefix are rejected
  // here, before any conversion.
  if (digits.size() != key.size() * 2 || digits.find_first_not_of(kHexDigits) != std::string::npos)
    return false;
  auto bytes = QelStrHex2Bin(digits.c_str(), digits.size());
  if (!bytes || bytes->size() != key.size()) return false;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  std::fill(bytes->begin(), bytes->end(), 0);
  return true;
}

bool QelLinkKey_Load(QelLinkKey& key, std::string& error) {
  // Once this variable exists it decides alone: an empty or malformed value is an error and the
  // key file is not tried.
  if (const char* value = std::getenv("KRVOLINKKEY")) {
    if (QelLinkKey_Parse(value, key)) return true;
    error = "KRVOLINKKEY does not hold 64 hexadecimal digits";
    return false;
  }
  const char* file = std::getenv("KRVOLINKKEYFILE");
  // An empty file name counts as unset.
  if (!file || !*file) file = kDefaultKeyFile;
  std::ifstream in(file);
  if (!in) {
    error = std::string("link key file ") + file + " cannot be read";
    return false;
  }
  // The key's line is 64 digits and its line end: a longer first line (or a device that never
  // ends) is not read on.
  std::string line(kLineLimit, '\0');
  // At most 255 characters and a terminator are stored. The stream state needs no check, since an
  // empty file leaves an empty string, which the parser rejects.
  in.getline(line.data(), static_cast<std::streamsize>(line.size()));
  const bool parsed = QelLinkKey_Parse(line.c_str(), key);
  // Overwritten before the result is examined, so it happens on success and on failure.
  std::fill(line.begin(), line.end(), '\0');
  if (parsed) return true;
  error = std::string("link key file ") + file + " does not hold 64 hexadecimal digits";
  return false;
}
