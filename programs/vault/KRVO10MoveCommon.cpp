#include "KRVO10MoveCommon.h"

#include <cstring>

#include "KRVO10Bytes.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatch.h"
#include "QelFilter.h"

int KRVO10Move_InitTraversal(KRVO10TraverseControl* trav, KRVO10API* api, const char* volumeFilter,
                              void* run, uint32_t serverFlagMask) {
  if (!KRVO10TraveseVolumes_Init(trav, api)) return 0;
  trav->filterText = volumeFilter;
  trav->user = run;
  if (serverFlagMask != 0) {
    trav->serverFlagMask = serverFlagMask;
    trav->options |= KRVO10TRAVERSE_SERVERFLAGMASK;
  }
  return 1;
}

bool KRVO10Move_Match(const char* pattern, std::string_view id, size_t width) {
  id = krvo::FieldOf(id, width);
  return QelFilter(pattern, id.data(), std::strlen(pattern), id.size());
}

bool KRVO10Move_SameId(std::string_view a, std::string_view b, size_t width) {
  return krvo::FieldOf(a, width) == krvo::FieldOf(b, width);
}

void KRVO10Move_CheckDecimal(QelBatchControl* ctl, QelBatchArg* entry, const char* value) {
  uint64_t number = 0;
  bool valid = *value != '\0';
  for (const char* p = value; valid && *p != '\0'; ++p) {
    valid = *p >= '0' && *p <= '9';
    number = number * 10 + static_cast<uint64_t>(*p - '0');
    if (number > UINT32_MAX) valid = false;
  }
  if (!valid) {
    ctl->Print(QEL_ERROR, 0, "Argument -%c must be a decimal number", entry->letter);
    entry->flags |= QELBATCHARG_ERROR;
  }
}

void KRVO10Move_CheckVolumeFilter(QelBatchControl* ctl, QelBatchArg* entry, const char* value) {
  const char* plus = std::strchr(value, '+');
  if (plus == nullptr) return;
  for (const char* p = plus + 1; *p != '\0'; ++p) {
    if (*p == '!' || KRVO10VolumeHelper_FlagBit(*p) != 0) continue;
    ctl->Print(QEL_ERROR, 0, "Argument -%c has an unknown volume flag '%c'", entry->letter, *p);
    entry->flags |= QELBATCHARG_ERROR;
    return;
  }
}
