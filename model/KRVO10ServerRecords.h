// List records of the server as the caches and the traversal keep them: customer, media,
// repository, data cluster and container.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "KRVO10Bytes.h"
#include "KRVO10VolumeRecord.h"

// Option bits of the records, by the names of the "option_" configuration keys.
namespace KRVO10Option {
// Customer record.
constexpr krvo::OptionBit hidden{320, 0x08}, lockvolumes{320, 0x10}, nodupglobal{320, 0x20},
    nodupcustomer{320, 0x40}, customerRealtimecounts{321, 0x04};
// Media record.
constexpr krvo::OptionBit nomovebackwarning{80, 0x20}, usesmod43{80, 0x40}, defaulttype{80, 0x80},
    usesman{81, 0x01}, autocontainer{81, 0x02}, mediaLockvolumes{81, 0x04}, listinbuilt{81, 0x08},
    doubleMoveWarnings{81, 0x20}, realtimecounts{81, 0x80}, notInHealthReport{82, 0x02},
    mediaHidden{82, 0x04}, relaxedbarcode{82, 0x10}, stockcontrolled{82, 0x20}, autostock{82, 0x40};
// Repository record.
constexpr krvo::OptionBit noreslot{64, 0x01}, forcesman{64, 0x02}, retainmovingslot{64, 0x04},
    nonext{64, 0x20}, offsite{64, 0x40}, primary{64, 0x80}, zerocontainer{65, 0x01},
    slotted{65, 0x02}, intoverlap{65, 0x04}, noremove{65, 0x20}, nodistribution{65, 0x80},
    voldelete{66, 0x01}, internaluse{66, 0x04}, noslotonmove{66, 0x08},
    noslotonmoveincontainer{66, 0x10}, purgecontainer{66, 0x20}, requiretagonmove{66, 0x80},
    requirenotagonconfirm{67, 0x01}, nobackwarddatechange{67, 0x02}, ignorehomeslot{67, 0x04},
    purgedatacluster{67, 0x08}, confirmcontainercontents{67, 0x40}, movecontainercontents{67, 0x80};
}  // namespace KRVO10Option

// Named option bits of each record, ended by an entry without a name.
extern const krvo::NamedOptionBit KRVO10CustomerOptionNames[];
// Declared without a bound, so sizeof cannot give the number of entries to code that includes this
// header.
extern const krvo::NamedOptionBit KRVO10MediaOptionNames[];
extern const krvo::NamedOptionBit KRVO10RepositoryOptionNames[];

// Adds access to single bits on top of a record of N bytes. The offset of a bit counts from the
// start of the record and is not compared with N. Each bit therefore belongs to one record type: a
// repository bit used on a media record compiles, but reads or changes an unrelated byte.
template <size_t N>
struct KRVO10OptionRecord : krvo::Record<N> {
  bool option(krvo::OptionBit bit) const { return (this->bytes[bit.offset] & bit.mask) != 0; }
  void setOption(krvo::OptionBit bit, bool on) {
    if (on) {
      this->bytes[bit.offset] |= bit.mask;
    } else {
      // Clears the bits of the mask and keeps the other options of the same byte. With byte 81 at
      // 0x84, switching off mediaLockvolumes (0x04) computes 0x84 & 0xFB = 0x80, so realtimecounts
      // stays on.
      this->bytes[bit.offset] &= static_cast<uint8_t>(~bit.mask);
    }
  }
};

// One item of List-Customer; data of Add-Customer and Update-Customer.
struct KRVO10CustomerRecord : KRVO10OptionRecord<336> {
  static constexpr size_t kDescriptionWidth = 40;
  // The template arguments of Text and SetText are offset and width in bytes. A string_view owns
  // no characters, so the result must not be used after the record it came from is gone.
  std::string_view customerId() const { return Text<0, 4>(); }
  void setCustomerId(std::string_view v) { SetText<0, 4>(v); }
  std::string_view description() const { return Text<40, kDescriptionWidth>(); }
  void setDescription(std::string_view v) { SetText<40, kDescriptionWidth>(v); }
  uint16_t strategies() const { return U16<280>(); }
  // The parameter is 16 bits wide, so a larger count is cut before it is stored: 70000 arrives as
  // 4464. Callers with wider counters have to limit them first.
  void setStrategies(uint16_t v) { SetU16<280>(v); }
  uint16_t strategiesWithErrors() const { return U16<284>(); }
  void setStrategiesWithErrors(uint16_t v) { SetU16<284>(v); }
  // The two counters of the "Processing Customer" message.
  uint32_t firstCounter() const { return U32<300>(); }
  void setFirstCounter(uint32_t v) { SetU32<300>(v); }
  // Follows the first counter directly, at bytes 304 to 307, and is printed after the slash in the
  // message.
  uint32_t secondCounter() const { return U32<304>(); }
  void setSecondCounter(uint32_t v) { SetU32<304>(v); }
  uint32_t vaultAccount() const { return U32<312>(); }
  void setVaultAccount(uint32_t v) { SetU32<312>(v); }
  uint8_t category() const { return bytes[316]; }
  void setCategory(uint8_t v) { bytes[316] = v; }
  uint16_t daysSinceStrategy() const { return U16<326>(); }
  void setDaysSinceStrategy(uint16_t v) { SetU16<326>(v); }
};
// The walk casts positions inside a list reply to this type, so the struct has to stay exactly as
// large as its bytes. Adding a data member would break the build here; new fields have to be
// accessors on existing bytes.
static_assert(sizeof(KRVO10CustomerRecord) == 336);

// One item of List-Media; data of Add-Media and Update-Media.
struct KRVO10MediaRecord : KRVO10OptionRecord<600> {
  static constexpr size_t kDescriptionWidth = 20;
  // The highest value a 16-bit field can hold. A plain comparison ranks it above every other
  // count, so code that tests for "more than n days" has to consider it separately.
  static constexpr uint16_t kNever = 0xFFFF;
  std::string_view customerId() const { return Text<0, 4>(); }
  void setCustomerId(std::string_view v) { SetText<0, 4>(v); }
  // Customer and media id lie side by side, four bytes each with no separator, in the same order
  // as the 8-byte key with which the volumes of a media type are listed.
  std::string_view mediaId() const { return Text<4, 4>(); }
  void setMediaId(std::string_view v) { SetText<4, 4>(v); }
  std::string_view description() const { return Text<44, kDescriptionWidth>(); }
  void setDescription(std::string_view v) { SetText<44, kDescriptionWidth>(v); }
  uint32_t volumes() const { return U32<344>(); }
  void setVolumes(uint32_t v) { SetU32<344>(v); }
  uint32_t movingVolumes() const { return U32<348>(); }
  void setMovingVolumes(uint32_t v) { SetU32<348>(v); }
  uint32_t overdueVolumes() const { return U32<564>(); }
  void setOverdueVolumes(uint32_t v) { SetU32<564>(v); }
  uint16_t daysSinceOffsite() const { return U16<570>(); }
  void setDaysSinceOffsite(uint16_t v) { SetU16<570>(v); }
  uint16_t daysSinceSync() const { return U16<572>(); }
  void setDaysSinceSync(uint16_t v) { SetU16<572>(v); }
  uint16_t auditFailures() const { return U16<574>(); }
  void setAuditFailures(uint16_t v) { SetU16<574>(v); }
  uint32_t scratchDeficit() const { return U32<580>(); }
  // Unsigned, so a surplus cannot be expressed: passing the result of 3 - 5 would store
  // 4294967294. Subtract only after comparing.
  void setScratchDeficit(uint32_t v) { SetU32<580>(v); }
};
static_assert(sizeof(KRVO10MediaRecord) == 600);

// One item of List-Repository; sent after customer and media by Add- and Update-Repository.
struct KRVO10RepositoryRecord : KRVO10OptionRecord<3164> {
  static constexpr size_t kDescriptionWidth = 20;
  // With 12 bytes for each entry the table covers bytes 68 to 2467, so a larger number of zones
  // would run towards slottingMode at 2501.
  static constexpr size_t kZones = 200;
  std::string_view repositoryId() const { return Text<0, 4>(); }
  void setRepositoryId(std::string_view v) { SetText<0, 4>(v); }
  std::string_view description() const { return Text<40, kDescriptionWidth>(); }
  void setDescription(std::string_view v) { SetText<40, kDescriptionWidth>(v); }
  uint32_t slotCount() const { return U32<60>(); }
  void setSlotCount(uint32_t v) { SetU32<60>(v); }
  // Zone identifier of zone-table entry i (0 = unused entry).
  uint32_t zone(size_t i) const { return i < kZones ? krvo::GetLE32(bytes + 68 + 12 * i) : 0; }
  // Writes only the first four bytes of the 12-byte entry and leaves the other eight as they were;
  // entry 3, for example, starts at 68 + 36 = 104. An index of 200 or more is ignored without any
  // sign to the caller, which keeps the write inside the table.
  void setZone(size_t i, uint32_t v) {
    if (i < kZones) krvo::PutLE32(bytes + 68 + 12 * i, v);
  }
  uint8_t slottingMode() const { return bytes[2501]; }
  void setSlottingMode(uint8_t v) { bytes[2501] = v; }
  uint8_t queueOrder() const { return bytes[2502]; }
  void setQueueOrder(uint8_t v) { bytes[2502] = v; }
  std::string_view nextRepository() const { return Text<3144, 4>(); }
  void setNextRepository(std::string_view v) { SetText<3144, 4>(v); }
  uint16_t highWaterOffset() const { return U16<3148>(); }
  void setHighWaterOffset(uint16_t v) { SetU16<3148>(v); }
  uint8_t type() const { return bytes[3150]; }
  void setType(uint8_t v) { bytes[3150] = v; }
  uint32_t capacity() const { return U32<3152>(); }
  void setCapacity(uint32_t v) { SetU32<3152>(v); }
  uint32_t usage() const { return U32<3156>(); }
  void setUsage(uint32_t v) { SetU32<3156>(v); }
  uint16_t incoming() const { return U16<3160>(); }
  void setIncoming(uint16_t v) { SetU16<3160>(v); }
  // The last field: bytes 3162 and 3163 end the record, so nothing can follow without changing its
  // size.
  uint16_t outgoing() const { return U16<3162>(); }
  void setOutgoing(uint16_t v) { SetU16<3162>(v); }
};
static_assert(sizeof(KRVO10RepositoryRecord) == 3164);

// One item of List-Cluster.
struct KRVO10DataClusterRecord : krvo::Record<160> {
  static constexpr size_t kNameWidth = 80;
  uint32_t number() const { return U32<0>(); }
  void setNumber(uint32_t v) { SetU32<0>(v); }
  // The traversal compares its cluster filter with this text.
  std::string_view name() const { return Text<44, kNameWidth>(); }
  void setName(std::string_view v) { SetText<44, kNameWidth>(v); }
};
static_assert(sizeof(KRVO10DataClusterRecord) == 160);

// One item of List-Container.
struct KRVO10ContainerRecord : krvo::Record<24> {
  uint32_t number() const { return U32<0>(); }
  void setNumber(uint32_t v) { SetU32<0>(v); }
  // Copies the key out instead of pointing into the bytes, so alignment does not matter and the
  // result outlives the record. The key type has to fit into the 20 bytes after the number and
  // must stay trivially copyable for memcpy.
  KRVO10VolumeKey key() const {
    KRVO10VolumeKey k;
    std::memcpy(&k, bytes + 4, sizeof k);
    return k;
  }
  void setKey(const KRVO10VolumeKey& k) { std::memcpy(bytes + 4, &k, sizeof k); }
};
static_assert(sizeof(KRVO10ContainerRecord) == 24);

// A location as Get-Volume-Absolute and Resolve-Location give it.
struct KRVO10AbsoluteLocation : krvo::Record<32> {
  static constexpr size_t kTextWidth = 10;
  std::string_view text() const { return Text<0, kTextWidth>(); }
  void setText(std::string_view v) { SetText<0, kTextWidth>(v); }
  uint32_t zone() const { return U32<24>(); }
  void setZone(uint32_t v) { SetU32<24>(v); }
  // Signed, unlike targetSlot and currentSlot of KRVO10VolumeAbsolute. Comparing the two kinds
  // directly converts a negative slot to a large unsigned number: -1 becomes 4294967295.
  int32_t slot() const { return I32<28>(); }
  void setSlot(int32_t v) { SetI32<28>(v); }
};
static_assert(sizeof(KRVO10AbsoluteLocation) == 32);

// The Get-Volume-Absolute reply: the target location (0-31), the current location (32-63) and
// a third (64-95), each a KRVO10AbsoluteLocation; then the target and current repository with
// their slots; 8 reserved bytes.
struct KRVO10VolumeAbsolute : krvo::Record<120> {
  KRVO10AbsoluteLocation target() const { return LocationAt(0); }
  // Reads the same bytes as target().text(), but as a view into this record. target() returns a
  // temporary copy, so a view taken from it is invalid once the full expression ends.
  std::string_view targetText() const { return Text<0, KRVO10AbsoluteLocation::kTextWidth>(); }
  void setTargetText(std::string_view v) { SetText<0, KRVO10AbsoluteLocation::kTextWidth>(v); }
  int32_t targetLocationSlot() const { return I32<28>(); }
  std::string_view currentText() const { return Text<32, KRVO10AbsoluteLocation::kTextWidth>(); }
  void setCurrentText(std::string_view v) { SetText<32, KRVO10AbsoluteLocation::kTextWidth>(v); }
  // The slot field of the second location: 32 for its start plus 28 within KRVO10AbsoluteLocation.
  int32_t currentLocationSlot() const { return I32<60>(); }
  std::string_view targetRepository() const { return Text<96, 4>(); }
  void setTargetRepository(std::string_view v) { SetText<96, 4>(v); }
  // A field of its own beside the target repository, not the slot inside the target location that
  // targetLocationSlot reads.
  uint32_t targetSlot() const { return U32<100>(); }
  std::string_view currentRepository() const { return Text<104, 4>(); }
  void setCurrentRepository(std::string_view v) { SetText<104, 4>(v); }
  uint32_t currentSlot() const { return U32<108>(); }

 private:
  // Copies 32 bytes into a separate record, so later setter calls on the reply do not show in it.
  // The offset is not checked and must not exceed 88, or the copy would read past the 120 bytes.
  KRVO10AbsoluteLocation LocationAt(size_t offset) const {
    KRVO10AbsoluteLocation location;
    std::memcpy(location.bytes, bytes + offset, sizeof location.bytes);
    return location;
  }
};
static_assert(sizeof(KRVO10VolumeAbsolute) == 120);
