// Volume key, the 300-byte volume body, the update record and the list item, and the flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "KRVO10Bytes.h"

// Each value is one bit of the word at body offset 36, and the 32 values use up the whole word.
// The unsigned underlying type is needed for the top bit, 0x80000000. The letters differ by case:
// M is 0x40, m is 0x4000.
enum KRVO10VolumeFlags : uint32_t {
  KRVO10FlagAuditFailed = 0x00000001,         // a
  KRVO10FlagQualityCheck = 0x00000002,        // Q
  KRVO10FlagServerS = 0x00000004,             // S
  KRVO10FlagScannedOut = 0x00000008,          // U
  KRVO10FlagMoveDate = 0x00000010,            // D
  // Qualifies KRVO10FlagMoving: the confirmation of a container's contents takes a volume only
  // when the moving bit is set and this one is clear.
  KRVO10FlagInternalMove = 0x00000020,        // I
  KRVO10FlagMoving = 0x00000040,              // M
  KRVO10FlagConfirmed = 0x00000080,           // C
  KRVO10FlagDuplicate = 0x00000100,           // u
  KRVO10FlagRequested = 0x00000200,           // r
  KRVO10FlagMoveTracked = 0x00000400,         // G
  KRVO10FlagEncrypted = 0x00000800,           // E
  KRVO10FlagDescription = 0x00001000,         // N
  KRVO10FlagNoSlot = 0x00002000,              // t
  KRVO10FlagUseHomeSlot = 0x00004000,         // m
  KRVO10FlagServerA = 0x00008000,             // A
  KRVO10FlagHidden = 0x00010000,              // h
  // KRVO10VolumeHelper_GetContainerID requires this bit before it hands out the body's container()
  // as a container number.
  KRVO10FlagContainer = 0x00020000,           // B
  KRVO10FlagMoveLock = 0x00040000,            // l
  KRVO10FlagServerL = 0x00080000,             // L
  KRVO10FlagOffsiteAuditFailed = 0x00100000,  // O
  KRVO10FlagServerX = 0x00200000,             // X
  KRVO10FlagServerc = 0x00400000,             // c
  KRVO10FlagServern = 0x00800000,             // n
  KRVO10FlagServerK = 0x01000000,             // K
  KRVO10FlagScratch = 0x02000000,             // Z
  KRVO10FlagServerH = 0x04000000,             // H
  KRVO10FlagServerF = 0x08000000,             // F
  KRVO10FlagMovePending = 0x10000000,         // p
  KRVO10FlagWarning = 0x20000000,             // W
  KRVO10FlagOverdue = 0x40000000,             // o
  KRVO10FlagDateRange = 0x80000000,           // d
};

// customer char[4], media char[4], volume char[10]; NUL-padded, not terminated when full.
struct KRVO10VolumeKey {
  // Character arrays need no alignment, so the fields lie at offsets 0, 4 and 8 without gaps and
  // the key can be copied to and from the wire as it is.
  char customer[4];
  char media[4];
  char volume[10];

  // The key starts uninitialised; Set covers all three fields and thereby all 18 bytes.
  static KRVO10VolumeKey Make(std::string_view customerId, std::string_view mediaId,
                              std::string_view volumeId) {
    KRVO10VolumeKey key;
    key.Set(customerId, mediaId, volumeId);
    return key;
  }
  void Set(std::string_view customerId, std::string_view mediaId, std::string_view volumeId) {
    krvo::FixedCopy(customer, sizeof customer, customerId);
    krvo::FixedCopy(media, sizeof media, mediaId);
    krvo::FixedCopy(volume, sizeof volume, volumeId);
  }
  // The three views borrow the key's own bytes: they must not outlive the key, and they need their
  // length when printed because a full field has no NUL.
  std::string_view customerId() const { return krvo::FixedView(customer, sizeof customer); }
  std::string_view mediaId() const { return krvo::FixedView(media, sizeof media); }
  std::string_view volumeId() const { return krvo::FixedView(volume, sizeof volume); }
};
// Container lists are read as keys packed at a stride of this size, the second at byte 18, the
// third at byte 36. One byte more would shift every key after the first.
static_assert(sizeof(KRVO10VolumeKey) == 18);

// The volume record as the server keeps it. Fields at their wire offsets, little-endian;
// bytes no accessor names are carried unchanged.
struct KRVO10VolumeBody : krvo::Record<300> {
  // These offsets must agree with kFieldStarts in KRVO10VolumeEdit.cpp, which carries a change
  // over to a newer record run by run. A field added inside a run that is now unnamed needs its
  // own boundary there, or a change to it would also overwrite its neighbours in that run.
  static constexpr size_t kLastUpdate = 24, kFlags = 36, kMoveProgram = 44, kMoveUser = 48,
                          kConfirmTime = 64, kTargetRepository = 76, kTargetSlot = 80,
                          kCurrentRepository = 120, kCurrentSlot = 124, kScanUser = 136,
                          kScanTime = 152, kConfirmedRepository = 164, kConfirmedSlot = 168,
                          kHomeSlot = 172, kHomeRepository = 176, kGeneration = 188, kUsage = 189,
                          kUsageCount = 190, kLastReadTime = 192, kAuditTime = 196, kSystemId = 200,
                          kStage = 204, kStockId = 205, kGlobalDuplicates = 208,
                          kCustomerDuplicates = 210, kMoveTime = 216, kMoveDate = 220,
                          kRequestTime = 224, kExpiryDate = 232, kDataCluster = 236,
                          kLastWriteTime = 240, kLastMountTime = 252, kContainer = 264,
                          kUsageKey = 268, kContentCount = 272, kCapacity = 299;
  // The repository accessors below spell their width as 4, so changing kRepositoryWidth alone does
  // not change them.
  static constexpr size_t kRepositoryWidth = 4, kUserWidth = 16;

  // Seconds at offset 24 and microseconds at 28 form one stamp, by which the server recognises an
  // outdated record. A body that is read, changed and sent back must therefore keep the stamp it
  // was read with; KRVO10VolumeHelper_CarryChange leaves these eight bytes out for that reason.
  uint32_t lastUpdateSeconds() const { return U32<kLastUpdate>(); }
  uint32_t lastUpdateMicroseconds() const { return U32<kLastUpdate + 4>(); }
  void setLastUpdate(uint32_t seconds, uint32_t micro) {
    SetU32<kLastUpdate>(seconds);
    SetU32<kLastUpdate + 4>(micro);
  }
  uint32_t flags() const { return U32<kFlags>(); }
  // Replaces the whole word, so a caller that changes one flag starts from flags(). When a change
  // is redone on a newer record, only the differing bits move: original 0x40, edited 0x80 and
  // current 0x41 give 0x81, which keeps the other client's bit 0x01.
  void setFlags(uint32_t v) { SetU32<kFlags>(v); }
  uint16_t moveProgram() const { return U16<kMoveProgram>(); }
  void setMoveProgram(uint16_t v) { SetU16<kMoveProgram>(v); }
  std::string_view moveUser() const { return Text<kMoveUser, kUserWidth>(); }
  void setMoveUser(std::string_view v) { SetText<kMoveUser, kUserWidth>(v); }
  uint32_t confirmTime() const { return U32<kConfirmTime>(); }
  void setConfirmTime(uint32_t v) { SetU32<kConfirmTime>(v); }
  // Like the other text getters, this returns a view into the record, so reading the volume again
  // into the same body changes what an older view shows.
  std::string_view targetRepository() const { return Text<kTargetRepository, 4>(); }
  void setTargetRepository(std::string_view v) { SetText<kTargetRepository, 4>(v); }
  int32_t targetSlot() const { return I32<kTargetSlot>(); }
  void setTargetSlot(int32_t v) { SetI32<kTargetSlot>(v); }
  std::string_view currentRepository() const { return Text<kCurrentRepository, 4>(); }
  void setCurrentRepository(std::string_view v) { SetText<kCurrentRepository, 4>(v); }
  int32_t currentSlot() const { return I32<kCurrentSlot>(); }
  void setCurrentSlot(int32_t v) { SetI32<kCurrentSlot>(v); }
  std::string_view scanUser() const { return Text<kScanUser, kUserWidth>(); }
  void setScanUser(std::string_view v) { SetText<kScanUser, kUserWidth>(v); }
  uint32_t scanTime() const { return U32<kScanTime>(); }
  void setScanTime(uint32_t v) { SetU32<kScanTime>(v); }
  std::string_view confirmedRepository() const { return Text<kConfirmedRepository, 4>(); }
  void setConfirmedRepository(std::string_view v) { SetText<kConfirmedRepository, 4>(v); }
  int32_t confirmedSlot() const { return I32<kConfirmedSlot>(); }
  void setConfirmedSlot(int32_t v) { SetI32<kConfirmedSlot>(v); }
  // Home is stored the other way round from target, current and confirmed: the slot (172) comes
  // before the repository (176). The pair cannot be copied as one eight-byte block from the
  // others.
  int32_t homeSlot() const { return I32<kHomeSlot>(); }
  void setHomeSlot(int32_t v) { SetI32<kHomeSlot>(v); }
  std::string_view homeRepository() const { return Text<kHomeRepository, 4>(); }
  void setHomeRepository(std::string_view v) { SetText<kHomeRepository, 4>(v); }
  // Single-byte fields are read straight from the bytes, as byte order does not matter for them.
  uint8_t generation() const { return bytes[kGeneration]; }
  void setGeneration(uint8_t v) { bytes[kGeneration] = v; }
  uint8_t usage() const { return bytes[kUsage]; }
  void setUsage(uint8_t v) { bytes[kUsage] = v; }
  uint16_t usageCount() const { return U16<kUsageCount>(); }
  void setUsageCount(uint16_t v) { SetU16<kUsageCount>(v); }
  uint32_t lastReadTime() const { return U32<kLastReadTime>(); }
  void setLastReadTime(uint32_t v) { SetU32<kLastReadTime>(v); }
  uint32_t auditTime() const { return U32<kAuditTime>(); }
  void setAuditTime(uint32_t v) { SetU32<kAuditTime>(v); }
  uint32_t systemId() const { return U32<kSystemId>(); }
  void setSystemId(uint32_t v) { SetU32<kSystemId>(v); }
  uint8_t stage() const { return bytes[kStage]; }
  void setStage(uint8_t v) { bytes[kStage] = v; }
  uint8_t stockId() const { return bytes[kStockId]; }
  void setStockId(uint8_t v) { bytes[kStockId] = v; }
  uint16_t globalDuplicates() const { return U16<kGlobalDuplicates>(); }
  void setGlobalDuplicates(uint16_t v) { SetU16<kGlobalDuplicates>(v); }
  uint16_t customerDuplicates() const { return U16<kCustomerDuplicates>(); }
  void setCustomerDuplicates(uint16_t v) { SetU16<kCustomerDuplicates>(v); }
  uint32_t moveTime() const { return U32<kMoveTime>(); }
  void setMoveTime(uint32_t v) { SetU32<kMoveTime>(v); }
  uint32_t moveDate() const { return U32<kMoveDate>(); }
  void setMoveDate(uint32_t v) { SetU32<kMoveDate>(v); }
  uint32_t requestTime() const { return U32<kRequestTime>(); }
  void setRequestTime(uint32_t v) { SetU32<kRequestTime>(v); }
  uint32_t expiryDate() const { return U32<kExpiryDate>(); }
  void setExpiryDate(uint32_t v) { SetU32<kExpiryDate>(v); }
  uint32_t dataCluster() const { return U32<kDataCluster>(); }
  void setDataCluster(uint32_t v) { SetU32<kDataCluster>(v); }
  uint32_t lastWriteTime() const { return U32<kLastWriteTime>(); }
  void setLastWriteTime(uint32_t v) { SetU32<kLastWriteTime>(v); }
  uint32_t lastMountTime() const { return U32<kLastMountTime>(); }
  void setLastMountTime(uint32_t v) { SetU32<kLastMountTime>(v); }
  // On a volume with KRVO10FlagContainer this is the number that KRVO10VolumeHelper_GetContainerID
  // returns.
  uint32_t container() const { return U32<kContainer>(); }
  void setContainer(uint32_t v) { SetU32<kContainer>(v); }
  uint32_t usageKey() const { return U32<kUsageKey>(); }
  void setUsageKey(uint32_t v) { SetU32<kUsageKey>(v); }
  uint32_t contentCount() const { return U32<kContentCount>(); }
  void setContentCount(uint32_t v) { SetU32<kContentCount>(v); }
  uint8_t capacity() const { return bytes[kCapacity]; }
  void setCapacity(uint8_t v) { bytes[kCapacity] = v; }
};
// KRVO10VolumeHelper_GetVolume checks the reply against the size of the struct but copies the size
// of its byte array. A data member added here would make the two differ.
static_assert(sizeof(KRVO10VolumeBody) == 300);

// Data of Add-Volume and Update-Volume; the record an edit callback changes.
struct KRVO10VolumeUpdate {
  KRVO10VolumeKey key;
  // Brings the body from 18 to offset 20. The struct is sent as raw memory, so create it with {}
  // to send zeros here and not leftover stack bytes.
  uint8_t padding[2];
  KRVO10VolumeBody body;
};
// 18 bytes of key, 2 of padding and 300 of body. The size is also the length of the request data,
// so it must not change with the compiler.
static_assert(sizeof(KRVO10VolumeUpdate) == 320);
static_assert(offsetof(KRVO10VolumeUpdate, body) == 20);

// One item of a List-Volume reply; customer and media are those of the request.
struct KRVO10VolumeListEntry {
  // Only the volume part of the key is here; a full KRVO10VolumeKey needs the customer and media
  // the list was requested for.
  char volume[10];
  uint8_t padding[2];
  KRVO10VolumeBody body;

  std::string_view volumeId() const { return krvo::FixedView(volume, sizeof volume); }
};
// 10 + 2 + 300 bytes. Consecutive items lie this far apart, so item 2, counted from 0, starts at
// byte 624.
static_assert(sizeof(KRVO10VolumeListEntry) == 312);
static_assert(offsetof(KRVO10VolumeListEntry, body) == 12);
