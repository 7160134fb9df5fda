/*
 * Loads the caller's map table and queues its unloading, so the table must stay alive until that
 * callback.
 */
#include "KRVO10IRM_CustomerMap.h"

#include "QelBatchFrame.h"

void IRMCustomerMap_Start(QelBatchFrame& frame, const char* fileName, QelMapString2String* table,
                          uint32_t capacity) {
  if (!QelMap_String2String_Load(fileName, "Customer Map File", frame.ctl, table, capacity))
    frame.Exit(1);
  frame.AtEnd([table] { QelMap_String2String_UnLoad(table); });
}
