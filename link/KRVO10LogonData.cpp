/*
 * Lays out the fixed-size data blocks for registration and logon. Each block starts as zeros and
 * is then filled at fixed offsets, so a field that is not written reaches the receiver as zero
 * bytes. The logon block takes its password field either from KRVOEncryptPassword or straight from
 * the caller's text, depending on noDigest.
 */
#include "KRVO10LogonData.h"

#include <openssl/evp.h>

#include <cstring>
#include <ctime>

#include "KRVO10API.h"
#include "KRVO10Request.h"
#include "QelUtilities.h"

namespace {

// Byte offsets and widths in the logon data. The last field ends at 364 + 256 = 620, exactly
// kKRVO10LogonSize, so widening a field or moving an offset needs the block size checked too.
constexpr size_t kUserShort = 8, kUserShortWidth = 16;
constexpr size_t kPassword = 24, kPasswordWidth = 16;
constexpr size_t kNoDigestMark = 40;
constexpr size_t kUserLong = 44, kUserLongWidth = 320;
constexpr size_t kPasswordLong = 364, kPasswordLongWidth = 256;
constexpr char kDigestDigits[] = "0123456789ABCDEF";

}  // namespace

const char* KRVO10API_BuildDate() { return __DATE__; }
const char* KRVO10API_BuildTime() { return __TIME__; }

// machineId must point to at least 8 readable bytes; they are copied without a length check.
std::array<uint8_t, kKRVO10RegistrationSize> KRVO10RegistrationData(const uint8_t* machineId) {
  std::array<uint8_t, kKRVO10RegistrationSize> data{};
  std::memcpy(data.data(), "KRVO", 4);
  std::memcpy(data.data() + 4, machineId, 8);
  // __DATE__ has 11 characters and its terminator is left out. The fields end at 4 + 8 + 11 = 23,
  // which leaves the 9 zero bytes up to 32.
  std::memcpy(data.data() + 12, KRVO10API_BuildDate(), 11);
  return data;
}

// A password of exactly 32 digits from 0-9 and A-F is taken as a finished digest and only packed
// into 16 bytes. Anything else, including the same digits in lower case, is hashed with MD5.
std::array<uint8_t, 16> KRVOEncryptPassword(const char* password) {
  std::array<uint8_t, 16> digest{};
  size_t length = std::strlen(password);
  if (length == 32 && std::strspn(password, kDigestDigits) == 32) {
    for (size_t i = 0; i < 16; ++i) {
      auto value = [](char c) {
        return static_cast<uint8_t>(std::strchr(kDigestDigits, c) - kDigestDigits);
      };
      // Two digits make one byte, the high half first: '1' and 'F' give 1 << 4 | 15 = 0x1F. The
      // strspn test above guarantees that strchr finds each digit.
      digest[i] = static_cast<uint8_t>(value(password[2 * i]) << 4 | value(password[2 * i + 1]));
    }
    return digest;
  }
  unsigned int size = 0;
  EVP_Digest(password, length, digest.data(), &size, EVP_md5(), nullptr);
  return digest;
}

std::array<uint8_t, kKRVO10LogonSize> KRVO10LogonData(const char* user, const char* password,
                                                      uint16_t programId, uint8_t osCode,
                                                      int8_t timeZone, bool noDigest) {
  std::array<uint8_t, kKRVO10LogonSize> data{};
  uint8_t* p = data.data();
  // Low byte first whatever the host's byte order: program 200 is stored as C8 00.
  p[4] = static_cast<uint8_t>(programId);
  p[5] = static_cast<uint8_t>(programId >> 8);
  p[6] = osCode;
  p[7] = static_cast<uint8_t>(timeZone);
  if (std::strchr(user, '@'))
    KRVO10PutText(p + kUserLong, kUserLongWidth, user);
  else
    KRVO10PutText(p + kUserShort, kUserShortWidth, user);
  if (noDigest) {
    // The field at 24 takes at most the first 16 bytes of the password, the one at 364 up to 256,
    // so a longer password is complete only in the second.
    KRVO10PutText(p + kPassword, kPasswordWidth, password);
    KRVO10PutText(p + kPasswordLong, kPasswordLongWidth, password);
    uint32_t mark = htole32(32);
    std::memcpy(p + kNoDigestMark, &mark, 4);
  } else {
    auto digest = KRVOEncryptPassword(password);
    std::memcpy(p + kPassword, digest.data(), digest.size());
  }
  return data;
}

int8_t KRVO10TimeZoneByte() {
  time_t now = time(nullptr);
  tm local{};
  if (!localtime_r(&now, &local)) return 0;
  // tm_gmtoff is in seconds, positive east of UTC: +5:30 is 19800 / 600 = 33 and -3:30 is -12600 /
  // 600 = -21. Real offsets stay well inside int8_t.
  return static_cast<int8_t>(local.tm_gmtoff / 600);
}
