// The disaster-recovery plan readers: the first byte chooses the TSM plan or the BRMS report
// (and the unique option); the rest is the plan text.
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "KRVO10DRPlanDump.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();  // the dump report
  unsetenv("KRVOREPORTFORMAT");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  const std::string path = fuzz::WriteScratch(
      "plan.txt", std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  FILE* plan = std::fopen(path.c_str(), "r");
  if (plan == nullptr) return 0;
  {
    KRVO10DRPlanOptions options;
    options.unique = data[0] & 2;
    KRVO10DRPlanDump dump(&fuzz::QuietBatch(), options, plan);
    if (data[0] & 1)
      (void)KRVO10DRP_BRMSDump(dump);  // only a crash counts here
    else
      (void)KRVO10DRP_TSMDump(dump);  // only a crash counts here
  }
  std::fclose(plan);
  return 0;
}
