// The disaster-recovery strategy records of the server protocol.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "KRVO10Bytes.h"

// Data of Put-DRStrategy (113) and each entry of List-DRStrategy (116); the first 8 bytes are
// the strategy key. Bytes not named here are sent as 0.
struct KRVO10DRStrategyRecord : krvo::Record<5732> {
  std::string_view customerId() const { return Text<0, 4>(); }
  void setCustomer(std::string_view v) { SetText<0, 4>(v); }
  uint32_t strategyId() const { return U32<4>(); }
  void setStrategyId(uint32_t v) { SetU32<4>(v); }
  uint32_t created() const { return U32<32>(); }
  std::string_view description() const { return Text<44, 40>(); }
  void setDescription(std::string_view v) { SetText<44, 40>(v); }
  void setRepository(std::string_view v) { SetText<84, 4>(v); }
  uint32_t expiryDate() const { return U32<92>(); }
  void setExpiryDate(uint32_t v) { SetU32<92>(v); }
  uint32_t items() const { return U32<96>(); }
  uint32_t errors() const { return U32<100>(); }
  uint16_t latency() const { return U16<5224>(); }
  void setLatency(uint16_t v) { SetU16<5224>(v); }
  void setFileKey(const uint8_t* key12) { std::memcpy(bytes + 5228, key12, 12); }
};
static_assert(sizeof(KRVO10DRStrategyRecord) == 5732);

// A listing reads no byte past the error count, so a List-DRStrategy entry of this many bytes
// is enough for it.
constexpr uint32_t kKRVO10DRStrategyListedSize = 104;

// The Get-DRStrategy (114) reply data is the record without its key: offsets 8 lower.
constexpr size_t kKRVO10DRStrategyGetItems = 96 - 8;
constexpr size_t kKRVO10DRStrategyGetErrors = 100 - 8;

// Key of Get-DRStrategy (114) and List-ListDRStrategyItem (119).
struct KRVO10DRStrategyKey : krvo::Record<8> {
  void setCustomer(std::string_view v) { SetText<0, 4>(v); }
  void setStrategyId(uint32_t v) { SetU32<4>(v); }
};
static_assert(sizeof(KRVO10DRStrategyKey) == 8);

// Data of Put-DRStrategyItem (117).
struct KRVO10DRStrategyItem : krvo::Record<24> {
  void setCustomer(std::string_view v) { SetText<0, 4>(v); }
  void setStrategyId(uint32_t v) { SetU32<4>(v); }
  void setMedia(std::string_view v) { SetText<8, 4>(v); }
  void setVolume(std::string_view v) { SetText<12, 10>(v); }
};
static_assert(sizeof(KRVO10DRStrategyItem) == 24);

// Each entry of List-ListDRStrategyItem (119): the item, then its status.
struct KRVO10DRStrategyItemRecord : krvo::Record<28> {
  std::string_view mediaId() const { return Text<8, 4>(); }
  std::string_view volumeId() const { return Text<12, 10>(); }
  uint32_t status() const { return U32<24>(); }
};
static_assert(sizeof(KRVO10DRStrategyItemRecord) == 28);
