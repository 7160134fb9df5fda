// The volume list of a TSM disaster-recovery plan's required-volumes section.
#include <cstring>
#include <string>

#include "KRVO10DRPlanDump.h"
#include "QelBatch.h"
#include "QelUtilities.h"

namespace {

constexpr size_t kContextSize = 32;

// When line begins with prefix: the rest of the line (at most size characters) goes into
// target, when one is given, and the result is 1; else 0.
int CompareAndSet(const char* line, const char* prefix, std::string* target, size_t size) {
  const size_t length = std::strlen(prefix);
  if (std::strncmp(line, prefix, length) != 0) return 0;
  if (target != nullptr) target->assign(line + length, strnlen(line + length, size));
  return 1;
}

bool BeginsWith(const char* line, const char* prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

int KRVO10DRP_TSMDump(KRVO10DRPlanDump& dump) {
  dump.report.AddColumn(80, "Required For", 0);
  dump.report.AddColumn(20, "Location", 0);
  dump.report.AddColumn(16, "Class", 0);
  dump.report.AddColumn(30, "Pool", 0);
  dump.Heading("TSM Disaster Recovery Plan Dump");

  std::string requiredFor, location, deviceClass, pool;
  bool inSection = false;
  bool inVolumeList = false;
  while (char* line = dump.NextLine()) {
    if (!inSection) {
      inSection = std::strncmp(line, "begin RECOVERY.VOLUMES.REQUIRED", 31) == 0;
      continue;
    }
    // A line of the plan's own (its end, or the context of the next list) ends a volume list
    // as an empty line does; it is never a volume.
    const bool planLine = BeginsWith(line, "end ") ||
                          CompareAndSet(line, "Volumes required for ", nullptr, 0) ||
                          CompareAndSet(line, "Location = ", nullptr, 0) ||
                          CompareAndSet(line, "Device Class = ", nullptr, 0) ||
                          CompareAndSet(line, "Copy Storage Pool = ", nullptr, 0) ||
                          BeginsWith(line, "Volume Name =");
    if (inVolumeList) {
      if (*line == '\0' || planLine) {
        inVolumeList = false;
        location.clear();
        deviceClass.clear();
        pool.clear();
      } else {
        const std::string volume = QelStrTrim(std::string_view(line, strnlen(line, 10)));
        if (const uint32_t instances = dump.Count(volume))
          dump.report.Print("%.*s |%u|%s |%s |%s |%s", 10, volume.c_str(), instances,
                            requiredFor.c_str(), location.c_str(), deviceClass.c_str(),
                            pool.c_str());
      }
    }
    if (BeginsWith(line, "end ")) break;
    if (CompareAndSet(line, "Volumes required for ", &requiredFor, kContextSize)) continue;
    if (CompareAndSet(line, "Location = ", &location, kContextSize)) continue;
    if (CompareAndSet(line, "Device Class = ", &deviceClass, kContextSize)) continue;
    if (CompareAndSet(line, "Copy Storage Pool = ", &pool, kContextSize)) continue;
    if (BeginsWith(line, "Volume Name =")) inVolumeList = true;
  }
  return dump.End();
}
