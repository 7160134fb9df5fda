#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "KRVO10CachedList.h"
#include "KRVO10DRStrategyRecord.h"

namespace {

void Put32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A list reply of count records of recordLength bytes.
QelTCPReply ListReply(uint32_t count, uint32_t recordLength) {
  QelTCPReply reply;
  reply.count = count;
  reply.recordLength = recordLength;
  reply.dataLength = count * recordLength;
  reply.block = std::make_unique<uint8_t[]>(reply.dataLength);
  return reply;
}

}  // namespace

// A List-DRStrategy entry read as the strategy record: customer at 0, strategy id at 4,
// creation time at 32, description char[40] at 44, expiry at 92, items at 96, errors at 100.
TEST(DRStrategyRecord, ListEntriesReadAtTheirOffsets) {
  QelTCPReply reply = ListReply(2, kKRVO10DRStrategyListedSize);
  uint8_t* second = reply.block.get() + kKRVO10DRStrategyListedSize;
  std::memcpy(second, "ABCD", 4);
  Put32(second + 4, 2);
  Put32(second + 32, 1749902400);
  std::memcpy(second + 44, "Monthly", 7);
  Put32(second + 92, 0x40C8A1F);
  Put32(second + 96, 5);
  Put32(second + 100, 1);
  ASSERT_EQ(KRVO10ListReply_Check(reply, kKRVO10DRStrategyListedSize), 0);
  const auto strategy = KRVO10ListReply_Record<KRVO10DRStrategyRecord>(reply, 1);
  EXPECT_EQ(strategy.customerId(), "ABCD");
  EXPECT_EQ(strategy.strategyId(), 2u);
  EXPECT_EQ(strategy.created(), 1749902400u);
  EXPECT_EQ(strategy.description(), "Monthly");
  EXPECT_EQ(strategy.expiryDate(), 0x40C8A1Fu);
  EXPECT_EQ(strategy.items(), 5u);
  EXPECT_EQ(strategy.errors(), 1u);
  // Bytes past the entry's length read as zero.
  for (size_t i = kKRVO10DRStrategyListedSize; i < sizeof strategy.bytes; ++i) {
    ASSERT_EQ(strategy.bytes[i], 0) << i;
  }
}

// A List-ListDRStrategyItem entry: the 24-byte item, then its status.
TEST(DRStrategyRecord, ItemEntriesReadAtTheirOffsets) {
  QelTCPReply reply = ListReply(1, sizeof(KRVO10DRStrategyItemRecord));
  uint8_t* item = reply.block.get();
  std::memcpy(item, "ABCD", 4);
  Put32(item + 4, 1);
  std::memcpy(item + 8, "M1", 2);
  std::memcpy(item + 12, "VOLUME0001", 10);
  Put32(item + 24, 3);
  const auto record = KRVO10ListReply_Record<KRVO10DRStrategyItemRecord>(reply, 0);
  EXPECT_EQ(record.mediaId(), "M1");
  EXPECT_EQ(record.volumeId(), "VOLUME0001");
  EXPECT_EQ(record.status(), 3u);
}
