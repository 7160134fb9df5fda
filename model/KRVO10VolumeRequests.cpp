// Requests on one volume (Get-, Add-, Update-, Delete-Volume and friends).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "KRVO10API.h"
#include "KRVO10Barcode_Helper.h"
#include "KRVO10Error.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10Request.h"
#include "KRVO10Volume_Helper.h"
#include "KRVO10ZoneSlot.h"
#include "QelBatch.h"

namespace {

// The reply's return code, or kKRVO10InvalidReplyLength when code 0 comes with fewer than
// `needed` data bytes.
int Checked(const QelTCPReply& reply, size_t needed) {
  // A refusal passes through unchanged, whatever its length. Only code 0 is checked, and only for
  // too little data: 299 bytes for a 300-byte body fail, 301 pass.
  if (reply.returnCode == 0 && reply.dataLength < needed) return kKRVO10InvalidReplyLength;
  return reply.returnCode;
}

}  // namespace

// On failure the body is left untouched and the error is already logged here, so callers only
// return the code or skip the volume. On success all 300 bytes are replaced, the update stamp
// included.
int KRVO10VolumeHelper_GetVolume(KRVO10API* api, std::string_view customer, std::string_view media,
                                 std::string_view volume, KRVO10VolumeBody* body) {
  const KRVO10VolumeKey key = KRVO10VolumeKey::Make(customer, media, volume);
  QelTCPReply reply = api->Send(KRVO10Request(KRVO10Fn::GetVolume, &key, sizeof key));
  const int rc = Checked(reply, sizeof(KRVO10VolumeBody));
  if (rc == 0) {
    std::memcpy(body->bytes, reply.data(), sizeof body->bytes);
  } else {
    KRVO10Log(api->batch, QEL_ERROR, "Read of Volume failed (%s): %s",
              KRVO10VolumeHelper_FormatKeyAsString(key).c_str(), KRVO10StrError(rc));
  }
  return rc;
}

// Unlike KRVO10VolumeHelper_GetVolume this logs nothing, and it writes the result in both cases.
// An expiry of 0 may mean a failed request, so look at the return code first.
int KRVO10VolumeHelper_GetVolumeExpiry(KRVO10API* api, std::string_view customer,
                                       std::string_view media, std::string_view volume,
                                       uint32_t* expiry) {
  const KRVO10VolumeKey key = KRVO10VolumeKey::Make(customer, media, volume);
  QelTCPReply reply = api->Send(KRVO10Request(KRVO10Fn::GetVolumeExpiry, &key, sizeof key));
  const int rc = Checked(reply, 4);
  *expiry = rc == 0 ? krvo::GetLE32(reply.data()) : 0;
  return rc;
}

int KRVO10VolumeHelper_DeleteVolume(KRVO10API* api, std::string_view customer,
                                    std::string_view media, std::string_view volume) {
  const QelBatchStep step(true);  // an interrupt lets the result be logged
  const KRVO10VolumeKey key = KRVO10VolumeKey::Make(customer, media, volume);
  const int rc =
      KRVO10API::FreeReply(api->Send(KRVO10Request(KRVO10Fn::DeleteVolume, &key, sizeof key)));
  if (rc != 0) {
    KRVO10Log(api->batch, QEL_ERROR, "Delete of Volume failed (%s): %s",
              KRVO10VolumeHelper_FormatKeyAsString(key).c_str(), KRVO10StrError(rc));
  }
  return rc;
}

// Finds the key of a volume whose media type is not given: the request holds only the customer
// (bytes 0 to 3) and the volume (bytes 4 to 13), and the reply brings the full 18-byte key. On
// failure key stays as it was and nothing is logged.
int KRVO10VolumeHelper_GetGenericVolume(KRVO10API* api, std::string_view customer,
                                        std::string_view volume, KRVO10VolumeKey* key) {
  uint8_t data[14];
  krvo::FixedCopy(data, 4, customer);
  krvo::FixedCopy(data + 4, 10, volume);
  QelTCPReply reply = api->Send(KRVO10Request(KRVO10Fn::GetGenericVolume, data, sizeof data));
  const int rc = Checked(reply, sizeof *key);
  if (rc == 0) std::memcpy(key, reply.data(), sizeof *key);
  return rc;
}

// Sends once and logs nothing, so that the retry loop in KRVO10VolumeEdit.cpp can look at the code
// and read the volume again before a final result is reported.
int KRVO10VolumeHelper_SendUpdate(KRVO10API* api, const KRVO10VolumeUpdate& update) {
  return KRVO10API::FreeReply(
      api->Send(KRVO10Request(KRVO10Fn::UpdateVolume, &update, sizeof update)));
}

// Hands rc back unchanged so that callers can return the call directly. It is also used for a
// change that was given up before sending.
int KRVO10VolumeHelper_LogUpdate(KRVO10API* api, const KRVO10VolumeKey& key, int rc) {
  const std::string text = KRVO10VolumeHelper_FormatKeyAsString(key);
  if (rc == 0) {
    KRVO10Log(api->batch, QEL_NOTICE, "Volume (%s) updated OK", text.c_str());
  } else {
    KRVO10Log(api->batch, QEL_ERROR, "Volume (%s) update failed: %s", text.c_str(),
              KRVO10StrError(rc));
  }
  return rc;
}

// One attempt only: if another client updated the volume since it was read, the refusal is the
// result. KRVO10VolumeHelper_EditVolume and KRVO10VolumeHelper_UpdateFromCopy are the variants
// that try again.
int KRVO10VolumeHelper_UpdateVolume(KRVO10API* api, const KRVO10VolumeUpdate& update) {
  const QelBatchStep step(true);  // an interrupt lets the result be logged
  return KRVO10VolumeHelper_LogUpdate(api, update.key, KRVO10VolumeHelper_SendUpdate(api, update));
}

int KRVO10VolumeHelper_AddVolume(KRVO10API* api, std::string_view customer, std::string_view media,
                                 std::string_view volume, const char* initialRepository,
                                 KRVO10VolumeBody* body) {
  const QelBatchStep step(true);  // an interrupt lets the result be logged
  // Zeroes padding and body, so every field not set below goes out as 0. Without an initial
  // repository that includes all three repository fields.
  KRVO10VolumeUpdate update{};
  update.key.Set(customer, media, volume);
  if (initialRepository != nullptr) {
    update.body.setTargetRepository(initialRepository);
    update.body.setCurrentRepository(initialRepository);
    update.body.setConfirmedRepository(initialRepository);
  }
  const int rc =
      KRVO10API::FreeReply(api->Send(KRVO10Request(KRVO10Fn::AddVolume, &update, sizeof update)));
  if (rc != 0) {
    KRVO10Log(api->batch, QEL_NOTICE, "Volume add failed: %s", KRVO10StrError(rc));
    return rc;
  }
  KRVO10Log(api->batch, QEL_NOTICE, "Volume added OK");
  // The record sent above is mostly zeros, so the caller gets the volume as the server stored it.
  // A failure of this read is returned too: a non-zero result does not prove that the volume was
  // not added.
  return KRVO10VolumeHelper_GetVolume(api, customer, media, volume, body);
}

int KRVO10VolumeHelper_GetVolumeAbsolute(KRVO10API* api, const KRVO10VolumeKey& key, size_t needed,
                                         KRVO10VolumeAbsolute* absolute) {
  // Caps the length for both the reply check and the copy, so a large request cannot write past
  // the buffer.
  needed = std::min(needed, sizeof absolute->bytes);
  // Cleared before sending, so that after a failure, or behind the bytes asked for, the caller
  // finds zeros.
  std::memset(absolute->bytes, 0, sizeof absolute->bytes);
  QelTCPReply reply = api->Send(KRVO10Request(KRVO10Fn::GetVolumeAbsolute, &key, sizeof key));
  const int rc = Checked(reply, needed);
  if (rc == 0) std::memcpy(absolute->bytes, reply.data(), needed);
  return rc;
}

// Asks for no more bytes than one location holds, so a reply of that length is enough. Location
// and text are filled in even when the request fails, from the zeroed buffer; only the return code
// tells the difference.
int KRVO10VolumeHelper_GetAbsoluteLocation(KRVO10API* api, std::string_view customer,
                                           std::string_view media, std::string_view volume,
                                           KRVO10AbsoluteLocation* location, char* text,
                                           size_t size) {
  KRVO10VolumeAbsolute absolute;
  const int rc = KRVO10VolumeHelper_GetVolumeAbsolute(
      api, KRVO10VolumeKey::Make(customer, media, volume), sizeof location->bytes, &absolute);
  *location = absolute.target();
  if (text != nullptr && size != 0) {
    const std::string_view place = location->text();
    // Slot 0 prints the place alone, any other slot adds its formatted form in brackets. The
    // precision is needed because the view carries no NUL, and snprintf cuts the text to size.
    if (location->slot() != 0) {
      std::snprintf(text, size, "%.*s [%s]", static_cast<int>(place.size()), place.data(),
                    KRVO10ZoneSlotFormat(location->slot()).c_str());
    } else {
      std::snprintf(text, size, "%.*s", static_cast<int>(place.size()), place.data());
    }
  }
  return rc;
}

// Returns 1 for success and 0 for failure, the reverse of the return codes used elsewhere here. On
// failure the number is 0 and errorText, when given, holds at most 63 characters.
int KRVO10VolumeHelper_GetContainerID(KRVO10BarcodeHelper* helper, const char* barcode,
                                      uint32_t* containerNumber, std::string* errorText) {
  auto fail = [&](const std::string& text) {
    if (errorText != nullptr) *errorText = text.substr(0, 63);
    return 0;
  };
  *containerNumber = 0;
  // Null, empty and exactly "NONE" are valid answers meaning no container: success with number 0,
  // without asking the server.
  if (barcode == nullptr || barcode[0] == '\0' || std::strcmp(barcode, "NONE") == 0) return 1;
  KRVO10BarcodeResult result;
  if (helper->ParseBarcode(barcode, &result, nullptr, nullptr) != 0 ||
      result.flags >= kKRVO10BarcodeNoVolume) {
    return fail("Failed to parse the barcode of a container");
  }
  const std::string keyText = KRVO10VolumeHelper_FormatKeyAsString(result.key);
  KRVO10VolumeBody body;
  if (KRVO10VolumeHelper_GetVolume(helper->api, result.key.customerId(), result.key.mediaId(),
                                   result.key.volumeId(), &body) != 0) {
    return fail("Failed to lookup container: " + keyText);
  }
  // The container field is used only after this test, so the barcode of an ordinary volume ends as
  // an error and not as a container number.
  if (!(body.flags() & KRVO10FlagContainer)) return fail("Volume is not a container: " + keyText);
  *containerNumber = body.container();
  return 1;
}

// Returns how many volumes were confirmed. A failed list also gives 0, so only the log separates
// it from a container with nothing to confirm.
uint32_t KRVO10VolumeHelper_ConfirmContainerContents(KRVO10API* api, uint32_t containerNumber,
                                                     std::string_view repository) {
  QelBatchControl* batch = api->batch;
  // Cut the same way as a stored field, so that the comparison with the target below is between
  // texts of the same form.
  repository = krvo::FieldOf(repository, 4);
  KRVO10Log(batch, QEL_NOTICE, "Confirming the contents of Container");
  uint8_t number[4];
  krvo::PutLE32(number, containerNumber);
  QelTCPRequest request = KRVO10Request(KRVO10Fn::ListContainerContents, number, sizeof number);
  QelTCPReply reply = api->Send(request);
  int rc = reply.returnCode;
  // The product is formed in 64 bits because the count comes from the reply: 238609295 keys of 18
  // bytes would wrap to 14 in 32 bits and pass the test.
  if (rc == 0 && uint64_t{reply.count} * sizeof(KRVO10VolumeKey) > reply.dataLength) {
    rc = kKRVO10InvalidReplyLength;
  }
  if (rc != 0) {
    KRVO10Log(batch, QEL_ERROR, "Container List Failed: %s", KRVO10StrError(rc));
    return 0;
  }
  uint32_t confirmed = 0;
  for (uint32_t i = 0; i < reply.count; ++i) {
    KRVO10VolumeUpdate update{};
    std::memcpy(&update.key, reply.data() + i * sizeof(KRVO10VolumeKey), sizeof update.key);
    KRVO10Log(batch, QEL_NOTICE, "Checking location of Volume: %s",
              KRVO10VolumeHelper_FormatKeyAsString(update.key).c_str());
    // The read has logged its own error; one unreadable volume does not stop the others.
    if (KRVO10VolumeHelper_GetVolume(api, update.key.customerId(), update.key.mediaId(),
                                     update.key.volumeId(), &update.body) != 0) {
      continue;
    }
    const uint32_t flags = update.body.flags();
    // Flags 0x40 (moving) go on, 0x60 (moving internally) and 0x00 are skipped.
    if (!(flags & KRVO10FlagMoving) || (flags & KRVO10FlagInternalMove)) {
      KRVO10Log(batch, QEL_NOTICE, "Skipping Volume as it is not moving externally");
      continue;
    }
    const std::string_view target = update.body.targetRepository();
    if (target != repository) {
      KRVO10Log(batch, QEL_INFO, "Skipping Volume as it is not moving to %.*s and not %.*s",
                static_cast<int>(target.size()), target.data(), static_cast<int>(repository.size()),
                repository.data());
      continue;
    }
    KRVO10Log(batch, QEL_NOTICE, "Confirming Volume to %.*s", static_cast<int>(repository.size()),
              repository.data());
    // The confirmed location is the whole target: repository and slot.
    const KRVO10VolumeBody original = update.body;
    // target views bytes 76 to 79 of this same body and the copy goes to 164 to 167, so the two do
    // not overlap. Do not use target after the update below, which may read the volume anew into
    // the body.
    update.body.setConfirmedRepository(target);
    update.body.setConfirmedSlot(update.body.targetSlot());
    // The copy taken before the change shows which fields differ, so a retry carries just those
    // over to the newer record. If that record already holds them, nothing is sent, the result is
    // 0 and the volume still counts as confirmed.
    if (KRVO10VolumeHelper_UpdateFromCopy(api, update, original) == 0) ++confirmed;
  }
  return confirmed;
}
