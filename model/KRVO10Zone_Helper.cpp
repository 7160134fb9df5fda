/*
 * Asks the server where a repository slot lies and what a zone contains, and names the state of a
 * zone's slot. Each request packs its arguments into a fixed little buffer, sends it through the
 * api and passes the reply through ReplyCode before copying data. ResolveCurrent applies
 * ResolveToAbsolute to the volume a traversal stands on, so the traversal's current customer,
 * media and volume must be set before it is called.
 */
#include "KRVO10Zone_Helper.h"

#include <algorithm>
#include <cstring>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10Request.h"
#include "KRVO10TraverseVolumes.h"
#include "QelBatch.h"

namespace {

// The reply's return code; code 0 without data is no answer, so a failed look-up.
int ReplyCode(const QelTCPReply& reply) {
  if (reply.returnCode == 0 && reply.dataLength == 0) return kKRVO10InvalidReplyLength;
  return reply.returnCode;
}

}  // namespace

int KRVO10ZoneHelper_ResolveToAbsolute(KRVO10API* api, std::string_view customer,
                                       std::string_view media, std::string_view repository,
                                       int32_t slot, KRVO10AbsoluteLocation* location) {
  // Cleared before anything else, so that a failure or a short reply leaves zeros and not an
  // earlier location.
  std::memset(location->bytes, 0, sizeof location->bytes);
  if (slot == 0) {
    location->setText("No-Alloc");
    return 0;
  }
  uint8_t data[16];
  krvo::FixedCopy(data, 4, customer);
  krvo::FixedCopy(data + 4, 4, media);
  krvo::FixedCopy(data + 8, 4, repository);
  // The slot follows three four-byte names, at offset 12, low byte first: slot 258 is sent as 02
  // 01 00 00.
  krvo::PutLE32(data + 12, static_cast<uint32_t>(slot));
  QelTCPRequest request = KRVO10Request(KRVO10Fn::ResolveLocation, data, sizeof data);
  QelTCPReply reply = api->Send(request);
  const int rc = ReplyCode(reply);
  if (rc == 0) {
    std::memcpy(location->bytes, reply.data(),
                std::min<size_t>(reply.dataLength, sizeof location->bytes));
  }
  return rc;
}

int KRVO10ZoneHelper_GetZone(KRVO10API* api, uint32_t zone, KRVO10ZoneRecord* record) {
  uint8_t data[4];
  krvo::PutLE32(data, zone);
  QelTCPRequest request = KRVO10Request(KRVO10Fn::GetZone, data, sizeof data);
  QelTCPReply reply = api->Send(request);
  const int rc = ReplyCode(reply);
  if (rc == 0) {
    // Copies no more than the record holds. The record is not cleared first, so one reused for
    // several zones can keep the previous zone's tail after a short reply.
    std::memcpy(record->bytes, reply.data(),
                std::min<size_t>(reply.dataLength, sizeof record->bytes));
  } else {
    KRVO10Log(api->batch, QEL_ERROR, "Read of Zone failed (%u): %s", zone, KRVO10StrError(rc));
  }
  return rc;
}

std::string KRVO10ZoneHelper_GetUsageStatus(const KRVO10ZoneSlotUsageRecord& usage) {
  const uint32_t bits = usage.usage();
  // Tested before the volume, so an occupied slot being vacated reports the move. 0x60 gives
  // "Internal-Move" and 0x40 "Moving-Out"; 0x20 alone is no move and falls through to the
  // identifiers.
  if (bits & KRVO10ZoneSlotUsageRecord::kMovingOut) {
    return (bits & KRVO10ZoneSlotUsageRecord::kInternal) ? "Internal-Move" : "Moving-Out";
  }
  if (!usage.volumeId().empty()) return "Occupied";
  if (!usage.mediaId().empty()) return "Empty";
  return "Unallocated";
}

void KRVO10ZoneHelper_ResolveCurrent(KRVO10TraverseControl& trav,
                                     KRVO10AbsoluteLocation* location) {
  const KRVO10VolumeBody& body = trav.currentVolume->body;
  const int rc = KRVO10ZoneHelper_ResolveToAbsolute(
      trav.api, trav.currentCustomer->customerId(), trav.currentMedia->mediaId(),
      body.currentRepository(), body.currentSlot(), location);
  // Slot 0 also arrives here with code 0, as "No-Alloc". Other failures are recorded without
  // stopping the caller's traversal.
  if (rc != 0 && rc != kKRVO10ResolveFailed) {
    KRVO10Log(trav.batch, QEL_ERROR, "Resolve of Location failed (%s): %s",
              trav.FormatVolume(trav).c_str(), KRVO10StrError(static_cast<unsigned>(rc)));
    KRVO10RecordFailure(trav.batch, QELBATCH_LIST_FAILED);
  }
}
