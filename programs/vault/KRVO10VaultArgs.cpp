/*
 * Checks numeric option texts and later converts them, both through one strict decimal parser, so
 * a text accepted under a limit gives the same number when it is read again.
 */
#include "KRVO10VaultArgs.h"

#include <cerrno>
#include <cstdlib>

namespace {

bool ParseDecimal(const char* value, unsigned long limit, unsigned long* number) {
  // Requiring a leading digit refuses the blanks and signs that strtoul would accept, such as
  // "-1".
  if (value == nullptr || *value < '0' || *value > '9') return false;
  char* end = nullptr;
  // strtoul reports overflow only through errno, so an older error must be cleared first.
  errno = 0;
  *number = std::strtoul(value, &end, 10);
  return errno == 0 && *end == '\0' && *number <= limit;
}

}  // namespace

QelBatchArgCallback KRVO10Vault_DecimalArg(unsigned long limit) {
  return [limit](QelBatchControl* ctl, QelBatchArg* entry, const char* value) {
    unsigned long number = 0;
    if (ParseDecimal(value, limit, &number)) return;
    ctl->Print(QEL_ERROR, 0, "Argument -%c must be a decimal number from 0 to %lu", entry->letter,
               limit);
    entry->flags |= QELBATCHARG_ERROR;
  };
}

unsigned long KRVO10Vault_Decimal(const char* value) {
  unsigned long number = 0;
  return ParseDecimal(value, ~0UL, &number) ? number : 0;
}
