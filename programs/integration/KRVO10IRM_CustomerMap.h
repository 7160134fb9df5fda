// The customer map of the vault provider's programs: provider accounts and server customers.
#pragma once

#include <cstdint>

#include "QelMap.h"

class QelBatchFrame;

// Loads the map file into table (capacity entries, "Customer Map File") and has the frame unload
// it when the run ends; a map that cannot be loaded ends the run with 1.
void IRMCustomerMap_Start(QelBatchFrame& frame, const char* fileName, QelMapString2String* table,
                          uint32_t capacity);
