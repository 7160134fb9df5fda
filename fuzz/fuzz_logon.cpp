// The logon string "user[:password]@host[:port]" over the run's defaults.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "QelServerArgs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  QelServerArgs args;
  QelServerArgs_Init(&args, "batch", "", "127.0.0.1", "5000");
  (void)args.Parse(text.c_str(), &fuzz::QuietBatch());  // only a crash counts here
  QelServerArgs_HasHiddenPassword(text.c_str());
  QelServerArgs_SafeUser(args.user);
  return 0;
}
