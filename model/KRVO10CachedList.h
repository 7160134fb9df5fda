// The records of one list reply as a cache keeps them, with the checks every list reply
// passes before a record of it is read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "QelTCPWire.h"

struct KRVO10API;
struct QelBatchControl;

// The reply's return code; for a reply with code 0 whose records are not whole (record length
// below minimumRecordSize with records present, or count records that do not fit in the
// data), kKRVO10InvalidReplyLength.
[[nodiscard]] int KRVO10ListReply_Check(const QelTCPReply& reply, uint32_t minimumRecordSize);

// KRVO10ListReply_Check of a list a program asks for itself. A reply the server refused, or
// one answered with code 0 whose records are not whole, also logs "<what> List Failed: %s"
// (level 0, the code's text) and records a failed list: the run writes what it has and ends
// with 1 instead of reporting the records that arrived, or none, as the whole list.
[[nodiscard]] int KRVO10ListReply_CheckWhole(QelBatchControl* batch, const QelTCPReply& reply,
                                             uint32_t minimumRecordSize, const char* what);

// Record index of a checked list reply: the reply's bytes up to the layout's size; a record
// shorter than the layout leaves the rest zero.
template <class Record>
Record KRVO10ListReply_Record(const QelTCPReply& reply, uint32_t index) {
  Record record{};
  std::memcpy(record.bytes, reply.block.get() + size_t{index} * reply.recordLength,
              std::min<size_t>(reply.recordLength, sizeof record.bytes));
  return record;
}

struct KRVO10CachedList {
  QelTCPReply reply;        // holds the records
  uint32_t recordSize = 0;  // the reply's record length
  uint32_t count = 0;
  uint32_t dataLength = 0;

  uint8_t* Item(uint32_t index) { return reply.block.get() + size_t{index} * recordSize; }
  const uint8_t* Item(uint32_t index) const {
    return reply.block.get() + size_t{index} * recordSize;
  }
  void Clear();
  // Takes the records of a reply that passed KRVO10ListReply_Check.
  void Take(QelTCPReply&& checked);
  // Reorders the records (stable) by a less-than of two records.
  void Sort(const std::function<bool(const uint8_t*, const uint8_t*)>& less);

  // Binary search among the first count records; order(record) is negative when the record
  // stands before the key, 0 when it is the key.
  template <class Order>
  uint8_t* Search(Order order) {
    uint32_t low = 0, high = count;
    while (low < high) {
      const uint32_t middle = low + (high - low) / 2;
      const int result = order(static_cast<const uint8_t*>(Item(middle)));
      if (result == 0) return Item(middle);
      if (result < 0) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return nullptr;
  }
};

// Sends a list request. On success (0) the list holds the reply's records; on failure it is
// empty, so that no caller reads the records of an earlier request as the answer to this one.
// Returns the return code (kKRVO10InvalidReplyLength for a short reply).
[[nodiscard]] int KRVO10CachedList_Refresh(KRVO10API* api, QelTCPRequest& request,
                                           uint32_t minimumRecordSize, KRVO10CachedList& list);
