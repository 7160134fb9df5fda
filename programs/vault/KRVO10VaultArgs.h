// Checks of the numeric options of the vault programs.
#pragma once

#include "QelBatch.h"

// An option callback that accepts a decimal number from 0 to limit and counts anything else
// as an argument error.
QelBatchArgCallback KRVO10Vault_DecimalArg(unsigned long limit);
// The value of an option that passed KRVO10Vault_DecimalArg.
unsigned long KRVO10Vault_Decimal(const char* value);
