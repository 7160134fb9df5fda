// Wire form of the server link as the stand-in sees it: the 28-byte request header it reads,
// the 44-byte reply header it writes (both big-endian), and the zlib forms of the data.
#pragma once

#include <cstdint>

#include "StandinBytes.h"

namespace standin {

constexpr size_t kRequestHeaderSize = 28;
constexpr size_t kReplyHeaderSize = 44;
constexpr size_t kDataCap = 64u << 20;   // largest request data accepted, expanded or not
constexpr size_t kShrinkThreshold = 64;  // data of this many bytes or fewer is never compressed

// Request flags.
constexpr uint32_t kFlagMask = 0x80;
constexpr uint32_t kFlagEncrypted = 0x8000;

// Return codes the stand-in answers with.
enum ReturnCode : uint8_t {
  kOK = 0,
  kUnknownCommand = 1,
  kUnknownCustomer = 2,
  kUnknownMedia = 3,
  kUnknownVolume = 4,
  kUnknownRepository = 5,
  kUnknownZone = 6,
  kCustomerDefined = 8,
  kMediaDefined = 9,
  kVolumeDefined = 10,
  kRepositoryDefined = 11,
  kBadLength = 14,
  kMoreRecentUpdate = 16,
  kUserUndefined = 22,
  kAuthorization = 23,
  kUnsupportedBarcode = 26,
  kNotLoggedOn = 28,
  kIllegalKey = 37,
  kResolveFailed = 39,
  kSecurity = 40,
  kInvalidData = 45,
  kUnknownUser = 49,
  kUndefinedContainer = 80,
  kBarcodeInvalid = 67,
  kInvalidPassword = 69,
  kPasswordDisallowed = 70,
};

struct RequestHeader {
  uint32_t totalLength = 0;
  uint8_t function = 0;
  uint8_t padCount = 0;
  uint8_t osCode = 0;
  uint8_t protocolLevel = 0;
  uint32_t flags = 0;
  uint32_t argument = 0;
  uint32_t dataLength = 0;
  uint32_t saving = 0;
};

struct ReplyHeader {
  uint32_t totalLength = 0;
  uint8_t returnCode = 0;
  uint8_t feedback = 0;
  uint8_t padCount = 0;
  uint8_t serverLevel = 0;
  uint32_t milliseconds = 0;
  uint32_t recordLength = 0;
  uint32_t available = 0;
  uint32_t count = 0;
  uint32_t excluded = 0;
  uint32_t resultId = 0;
  uint32_t dataLength = 0;
  uint32_t saving = 0;
};

RequestHeader DecodeRequestHeader(const uint8_t* wire);
// Writes the 44 header bytes; the reserved bytes 40-43 are zero.
void EncodeReplyHeader(const ReplyHeader& header, uint8_t* wire);

// zlib stream at level 1; true and the compressed form only when it is strictly smaller.
bool Shrink(const uint8_t* data, size_t size, Bytes& out);
// Inflates data whose expanded size is size + saving; false unless exactly that size results.
bool Expand(const uint8_t* data, size_t size, uint32_t saving, Bytes& out);

}  // namespace standin
