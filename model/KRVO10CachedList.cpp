/*
 * Checks list replies by their lengths and keeps the records of one accepted reply as an array
 * that can be sorted. KRVO10CachedList_Refresh sends the request, runs the check and then either
 * moves the reply into the list or empties it. Item computes addresses from the stored record size
 * without a range check, so a reply has to pass the check before Take.
 */
#include "KRVO10CachedList.h"

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10ModelCommon.h"
#include "QelBatch.h"

int KRVO10ListReply_Check(const QelTCPReply& reply, uint32_t minimumRecordSize) {
  if (reply.returnCode != 0) return reply.returnCode;
  // An empty list passes before any length is looked at, so its record length may be 0.
  if (reply.count == 0) return 0;
  if (reply.recordLength < minimumRecordSize || reply.recordLength == 0) {
    return kKRVO10InvalidReplyLength;
  }
  // The product is taken in 64 bits: 65536 records of 65536 bytes would wrap to 0 in 32 bits and
  // seem to fit.
  if (uint64_t{reply.count} * reply.recordLength > reply.dataLength) {
    return kKRVO10InvalidReplyLength;
  }
  return 0;
}

int KRVO10ListReply_CheckWhole(QelBatchControl* batch, const QelTCPReply& reply,
                               uint32_t minimumRecordSize, const char* what) {
  const int rc = KRVO10ListReply_Check(reply, minimumRecordSize);
  if (rc != 0) {
    KRVO10Log(batch, QEL_ERROR, "%s List Failed: %s", what, KRVO10StrError(rc));
    KRVO10RecordFailure(batch, QELBATCH_LIST_FAILED);
  }
  return rc;
}

void KRVO10CachedList::Clear() {
  reply = QelTCPReply();
  recordSize = 0;
  count = 0;
  dataLength = 0;
}

void KRVO10CachedList::Take(QelTCPReply&& checked) {
  reply = std::move(checked);
  recordSize = reply.recordLength;
  count = reply.count;
  dataLength = reply.dataLength;
}

void KRVO10CachedList::Sort(const std::function<bool(const uint8_t*, const uint8_t*)>& less) {
  if (count < 2) return;
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  // Sorts record numbers, because the record size is known only at run time; the records are then
  // copied once, in the final order.
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return less(Item(a), Item(b)); });
  const size_t bytes = size_t{count} * recordSize;
  auto sorted = std::make_unique_for_overwrite<uint8_t[]>(std::max<size_t>(dataLength, bytes));
  for (uint32_t i = 0; i < count; ++i) {
    std::memcpy(sorted.get() + size_t{i} * recordSize, Item(order[i]), recordSize);
  }
  // Item(count) is the first byte after the last record. With 3 records of 100 bytes in 320 bytes
  // of data, the last 20 bytes keep their place.
  if (dataLength > bytes) std::memcpy(sorted.get() + bytes, Item(count), dataLength - bytes);
  reply.block = std::move(sorted);
}

int KRVO10CachedList_Refresh(KRVO10API* api, QelTCPRequest& request, uint32_t minimumRecordSize,
                             KRVO10CachedList& list) {
  QelTCPReply reply = api->Send(request);
  const int rc = KRVO10ListReply_Check(reply, minimumRecordSize);
  if (rc == 0) {
    list.Take(std::move(reply));
  } else {
    // A list the run cannot read is a failed list, whichever cache asked for it.
    list.Clear();
    KRVO10RecordFailure(api->batch, QELBATCH_LIST_FAILED);
  }
  return rc;
}
