#include "KRVO10ToolArgs.h"

#include <cstring>

QelBatchArgCallback KRVO10Tool_LengthArg(size_t limit) {
  return [limit](QelBatchControl* ctl, QelBatchArg* entry, const char* value) {
    if (std::strlen(value) <= limit) return;
    // The value itself is not shown: it may be a password.
    ctl->Print(QEL_ERROR, 0, "Argument -%c is longer than %u characters", entry->letter,
               static_cast<unsigned>(limit));
    entry->flags |= QELBATCHARG_ERROR;
  };
}
