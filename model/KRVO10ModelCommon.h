// Common to the data model: function codes it sends, the return code of a short reply,
// and message output through an optional batch control record.
#pragma once

#include <cstdint>

struct KRVO10API;
struct QelBatchControl;
enum QelBatchFailure : unsigned;

// Function codes of the requests the data model sends.
namespace KRVO10Fn {
constexpr uint8_t AddCustomer = 1, ListCustomer = 3, UpdateCustomer = 5, AddMedia = 6, ListMedia = 8,
                  UpdateMedia = 10,
                  AddVolume = 11, GetVolume = 12, ListVolume = 13, DeleteVolume = 14,
                  UpdateVolume = 15, AddRepository = 18, ListRepository = 20, UpdateRepository = 22,
                  GetZone = 24, SplitBarCode = 34, ResolveLocation = 35, GetVolumeAbsolute = 38,
                  ListCluster = 56, ListContainerContents = 95, ListContainer = 108,
                  GetGenericVolume = 126, GetVolumeExpiry = 177;
}  // namespace KRVO10Fn

// Request flag of every list request, and of List-Volume carrying a flag mask.
constexpr uint32_t kKRVO10ListFlag = 4;
constexpr uint32_t kKRVO10ListFlagMask = 132;

// "Invalid reply length": a reply with fewer data bytes than its records or fields need.
constexpr uint8_t kKRVO10InvalidReplyLength = 18;

// Print with message number 0 when a batch control record is present.
void KRVO10Log(QelBatchControl* batch, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// RecordFailure when a batch control record is present.
void KRVO10RecordFailure(QelBatchControl* batch, QelBatchFailure kind);

// Sends a request that adds or changes a record and frees its reply; a non-zero return code is
// logged as "<failed> failed: <text>". Returns the return code.
int KRVO10SendChange(KRVO10API* api, QelBatchControl* batch, uint8_t function, const char* failed,
                     const void* data, uint32_t length);
