// Updates of one volume that outlast another client's update in between: the server refuses a
// record whose time stamp is no longer the stored one, and the change is made again on the
// volume as read anew.
#include <cstring>
#include <iterator>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatch.h"

namespace {

// Lets change make its change on the volume as read. True to send; else *rc is the result: 0
// when declined, the refusal when the volume no longer allows the change.
bool Made(KRVO10API* api, KRVO10VolumeUpdate& update, const KRVO10VolumeChange& change,
          bool* declined, int* rc) {
  const int made = change(update);
  if (made == kKRVO10ChangeVoided) {
    *rc = KRVO10VolumeHelper_LogUpdate(api, update.key, kKRVO10MoreRecentUpdate);
    return false;
  }
  if (made == 0) {
    if (declined != nullptr) *declined = true;
    *rc = 0;
    return false;
  }
  return true;
}

// Sends update; after a refusal for a newer record re-reads it and lets redo make the change
// again on it, until the attempts are used up. 0 also when redo declines.
int SendWithRetry(KRVO10API* api, KRVO10VolumeUpdate& update, const KRVO10VolumeChange& redo,
                  bool* declined) {
  const QelBatchStep step(true);  // an interrupt lets the result be logged
  for (int attempt = 1;; ++attempt) {
    const int rc = KRVO10VolumeHelper_SendUpdate(api, update);
    if (rc != kKRVO10MoreRecentUpdate || attempt == kKRVO10UpdateAttempts) {
      return KRVO10VolumeHelper_LogUpdate(api, update.key, rc);
    }
    KRVO10Log(api->batch, QEL_INFO, "Volume (%s) was updated meanwhile, reading it again",
              KRVO10VolumeHelper_FormatKeyAsString(update.key).c_str());
    const int read = KRVO10VolumeHelper_GetVolume(
        api, update.key.customerId(), update.key.mediaId(), update.key.volumeId(), &update.body);
    if (read != 0) return read;
    int result = 0;
    if (!Made(api, update, redo, declined, &result)) return result;
  }
}

// Field boundaries of the volume body, reserved runs included, so that a change is carried
// field by field.
constexpr size_t kFieldStarts[] = {0,   24,  32,  36,  40,  44,  46,  48,  64,  68,  76,  80,  84,
                                   120, 124, 128, 136, 152, 156, 164, 168, 172, 176, 180, 188, 189,
                                   190, 192, 196, 200, 204, 205, 206, 208, 210, 212, 216, 220, 224,
                                   228, 232, 236, 240, 244, 252, 256, 264, 268, 272, 276, 299, 300};

}  // namespace

void KRVO10VolumeHelper_CarryChange(const KRVO10VolumeBody& original,
                                    const KRVO10VolumeBody& edited, KRVO10VolumeBody& current) {
  for (size_t i = 0; i + 1 < std::size(kFieldStarts); ++i) {
    const size_t at = kFieldStarts[i], width = kFieldStarts[i + 1] - at;
    if (at == KRVO10VolumeBody::kLastUpdate || at == KRVO10VolumeBody::kFlags) continue;
    if (std::memcmp(original.bytes + at, edited.bytes + at, width) != 0) {
      std::memcpy(current.bytes + at, edited.bytes + at, width);
    }
  }
  const uint32_t changed = original.flags() ^ edited.flags();
  current.setFlags((current.flags() & ~changed) | (edited.flags() & changed));
}

int KRVO10VolumeHelper_EditVolume(KRVO10API* api, KRVO10VolumeUpdate& update,
                                  const KRVO10VolumeChange& change, bool* declined) {
  if (declined != nullptr) *declined = false;
  const int rc = KRVO10VolumeHelper_GetVolume(api, update.key.customerId(), update.key.mediaId(),
                                              update.key.volumeId(), &update.body);
  if (rc != 0) return rc;
  int result = 0;
  if (!Made(api, update, change, declined, &result)) return result;
  return SendWithRetry(api, update, change, declined);
}

int KRVO10VolumeHelper_EditCounted(KRVO10API* api, KRVO10VolumeUpdate& update,
                                   const KRVO10VolumeChange& change, bool* declined) {
  const int rc = KRVO10VolumeHelper_EditVolume(api, update, change, declined);
  if (rc != 0) KRVO10RecordFailure(api->batch, QELBATCH_UPDATE_REFUSED);
  return rc;
}

bool KRVO10VolumeHelper_SameMove(const KRVO10VolumeBody& seen, const KRVO10VolumeBody& now) {
  return seen.currentRepository() == now.currentRepository() &&
         seen.targetRepository() == now.targetRepository() &&
         (seen.flags() & KRVO10FlagMoving) == (now.flags() & KRVO10FlagMoving);
}

int KRVO10VolumeHelper_UpdateFromCopy(KRVO10API* api, KRVO10VolumeUpdate& update,
                                      const KRVO10VolumeBody& original) {
  const KRVO10VolumeBody edited = update.body;
  return SendWithRetry(
      api, update,
      [&](KRVO10VolumeUpdate& again) {
        KRVO10VolumeBody read = again.body;
        KRVO10VolumeHelper_CarryChange(original, edited, again.body);
        // The volume as read already holds the change: nothing to send.
        return std::memcmp(read.bytes, again.body.bytes, sizeof read.bytes) != 0 ? 1 : 0;
      },
      nullptr);
}
