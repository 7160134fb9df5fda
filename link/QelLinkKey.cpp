#include "QelLinkKey.h"

#include <cstdlib>
#include <fstream>

namespace {

constexpr const char* kDefaultKeyFile = "/etc/vellamorn/link.key";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool QelLinkKey_Parse(const std::string& text, QelLinkKey& key) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return false;
  size_t last = text.find_last_not_of(blanks);
  if (last - first + 1 != key.size() * 2) return false;
  QelLinkKey parsed{};
  for (size_t i = 0; i < key.size(); ++i) {
    int high = HexValue(text[first + 2 * i]);
    int low = HexValue(text[first + 2 * i + 1]);
    if (high < 0 || low < 0) return false;
    parsed[i] = static_cast<uint8_t>(high << 4 | low);
  }
  key = parsed;
  return true;
}

bool QelLinkKey_Load(QelLinkKey& key, std::string& error) {
  if (const char* value = std::getenv("KRVOLINKKEY")) {
    if (QelLinkKey_Parse(value, key)) return true;
    error = "KRVOLINKKEY does not hold 64 hexadecimal digits";
    return false;
  }
  const char* file = std::getenv("KRVOLINKKEYFILE");
  if (!file || !*file) file = kDefaultKeyFile;
  std::ifstream in(file);
  if (!in) {
    error = std::string("link key file ") + file + " cannot be read";
    return false;
  }
  std::string line;
  std::getline(in, line);
  if (QelLinkKey_Parse(line, key)) return true;
  error = std::string("link key file ") + file + " does not hold 64 hexadecimal digits";
  return false;
}
