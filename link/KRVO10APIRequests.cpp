/*
 * Builds fixed-layout requests and sends them through the session's Send, releasing each reply
 * before returning its code. Requests with a fixed-size answer share Fetch, which copies the reply
 * into the caller's area. Texts sit at fixed byte offsets and numbers are little-endian, so the
 * offsets here are part of the protocol and cannot be moved on one side alone.
 */
#include <algorithm>
#include <cstring>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10Function.h"
#include "KRVO10KeyText.h"
#include "KRVO10Request.h"
#include "QelUtilities.h"

namespace {

// Sends a request and copies the first min(data length, size) reply bytes into a cleared area.
int Fetch(KRVO10API* api, QelTCPRequest& request, uint8_t* area, size_t size) {
  // Cleared before the exchange, so the area is all zero after a failure and zero-filled at the
  // end after a short reply. It must have room for size bytes.
  std::memset(area, 0, size);
  QelTCPReply reply = api->Send(request);
  // Data that comes with an error code is not copied. With a size of 18, a 30-byte reply gives 18
  // bytes and a 10-byte reply gives 10.
  if (reply.returnCode == kKRVO10OK && reply.dataLength)
    std::memcpy(area, reply.data(), std::min<size_t>(reply.dataLength, size));
  return KRVO10API::FreeReply(reply);
}

}  // namespace

int KRVO10API_GetServerID(KRVO10API* api, uint8_t* area) {
  QelTCPRequest request = KRVO10Request(KRVO10Fn::IDServer, nullptr, 0);
  return Fetch(api, request, area, kKRVO10ServerIDSize);
}

int KRVO10API_AddNote(KRVO10API* api, const char* customer, const char* media, const char* volume,
                      const char* note) {
  // The three identifiers fill bytes 0 to 17 (4 + 4 + 10), bytes 18 to 79 stay zero, and the note
  // takes 80 to 335, which makes 336 in all. The zero fill matters because the gap is sent too.
  uint8_t data[336] = {};
  KRVO10PutText(data, 4, customer);
  KRVO10PutText(data + 4, 4, media);
  KRVO10PutText(data + 8, 10, volume);
  KRVO10PutText(data + 80, 256, note);
  QelTCPRequest request = KRVO10Request(KRVO10Fn::AddNote, data, sizeof data);
  return KRVO10API::FreeReply(api->Send(request));
}

int KRVO10API_GetContainer(KRVO10API* api, uint32_t number, uint8_t* key) {
  // Little-endian on every host: container 1 goes out as the bytes 01 00 00 00.
  uint32_t data = htole32(number);
  QelTCPRequest request = KRVO10Request(KRVO10Fn::GetContainer, &data, sizeof data);
  return Fetch(api, request, key, kKRVO10VolumeKeySize);
}

std::string KRVO10API_GetContainerAsString(KRVO10API* api, uint32_t number) {
  // Zero stands for no container, so it is answered without a request.
  if (number == 0) return "None";
  uint8_t key[kKRVO10VolumeKeySize];
  int rc = KRVO10API_GetContainer(api, number, key);
  // The caller gets the error text in place of a key, so the result is meant for display and does
  // not show by itself whether the lookup worked.
  if (rc != kKRVO10OK) return KRVO10StrError(rc);
  const char* text = reinterpret_cast<const char*>(key);
  // The 18 key bytes are split as 4, 4 and 10. A field that uses its full width has no zero byte,
  // so strnlen stops each one at its own end and keeps it from running into the next.
  return KRVO10KeyText({text, strnlen(text, 4)}, {text + 4, strnlen(text + 4, 4)},
                       {text + 8, strnlen(text + 8, 10)});
}

int KRVO10API_ResetPassword(KRVO10API* api, const char* user, const char* previousPassword,
                            const char* newPassword) {
  // Layout: user in bytes 0 to 15, digest of the previous password in 16 to 31, new password in 32
  // to 287. The zero fill is what makes an omitted user or previous password arrive as an empty
  // field.
  uint8_t data[288] = {};
  if (user != nullptr) KRVO10PutText(data, 16, user);
  if (previousPassword != nullptr) {
    // The previous password is sent as its 16-byte digest, while the new one below is placed in
    // the request as text.
    auto digest = KRVOEncryptPassword(previousPassword);
    std::memcpy(data + 16, digest.data(), digest.size());
  }
  KRVO10PutText(data + 32, 256, newPassword);
  QelTCPRequest request = KRVO10Request(KRVO10Fn::ResetPassword, data, sizeof data);
  int rc = KRVO10API::FreeReply(api->Send(request));
  std::memset(data, 0, sizeof data);
  return rc;
}
