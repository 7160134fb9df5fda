// Override files of the move-pending program: every line read as a rule.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "KRVO10OverrideFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string path = fuzz::WriteScratch(
      "override.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<KRVO10OverrideRule> rules;
  (void)KRVO10OverrideFile_Load(path.c_str(), &fuzz::QuietBatch(),
                                rules);  // only a crash counts here
  return 0;
}
