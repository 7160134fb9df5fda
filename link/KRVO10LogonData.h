// The data of the registration and logon requests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t kKRVO10RegistrationSize = 32;
constexpr size_t kKRVO10LogonSize = 620;

// Build date of the library as "Mmm dd yyyy" (day padded with a blank) and its build time.
const char* KRVO10API_BuildDate();
const char* KRVO10API_BuildTime();

// "KRVO", the 8-byte machine id, the build date (11 characters) and 9 zero bytes.
std::array<uint8_t, kKRVO10RegistrationSize> KRVO10RegistrationData(const uint8_t* machineId);

// The logon data: the user in the 16-character field, or in the 320-character field when it
// contains "@"; the password's digest, or in no-digest mode the password itself at 24 and
// 364 with 32 at 40; program identifier, OS code and time-zone byte at 4 to 7.
std::array<uint8_t, kKRVO10LogonSize> KRVO10LogonData(const char* user, const char* password,
                                                      uint16_t programId, uint8_t osCode,
                                                      int8_t timeZone, bool noDigest);

// The local offset from UTC now, in units of 10 minutes (0 when it cannot be had).
int8_t KRVO10TimeZoneByte();
