// Edit patterns of translation rules ("*", "~", "^", "\", "#") applied to a source text, whole
// and part by part between ".", and comma-separated items. The input is the source, a newline
// and the pattern.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "QelUtilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string_view source = input.substr(0, newline);
  const std::string_view pattern =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  QelStrWildReplace(source, pattern);
  QelStrWildReplaceToken(source, pattern);
  const std::string text(source.substr(0, source.find('\0')));
  for (int n = 0; n <= 4; ++n) {
    if (QelStrCommaItem(text.c_str(), n).size() > 31) std::abort();
  }
  return 0;
}
