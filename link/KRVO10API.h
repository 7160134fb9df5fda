// The server session: connection, registration and logon, requests, trace file, statistics.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "QelTCPClient.h"

struct QelBatchControl;

constexpr uint32_t kKRVO10APILogErrors = 0x1;  // log every non-zero return code at level 0
constexpr uint32_t kKRVO10APINoDigest = 0x2;   // send the password itself instead of its digest
constexpr uint8_t kKRVO10ProtocolLevel = 3;
constexpr size_t kKRVO10LastLogonSize = 28;
constexpr size_t kKRVO10ServerIDSize = 1128;
constexpr size_t kKRVO10VolumeKeySize = 18;

struct KRVO10FileClose {
  void operator()(FILE* file) const { std::fclose(file); }
};

struct KRVO10API {
  QelTCPClient transport;            // first: the session is also the transport's owner
  QelBatchControl* batch = nullptr;  // none: a silent session
  std::unique_ptr<FILE, KRVO10FileClose> traceFile;
  uint32_t flags = 0;
  std::array<uint32_t, 256> replyCounters{};
  bool linkKeyReported = false;  // an unusable link key has been logged once
  bool connectionLost = false;   // an exchange failed in the transport; recorded in batch once

  KRVO10API() = default;
  KRVO10API(const KRVO10API&) = delete;
  KRVO10API& operator=(const KRVO10API&) = delete;

  // Returns the reply's return code and releases its data.
  static int FreeReply(QelTCPReply& reply);
  static int FreeReply(QelTCPReply&& reply) { return FreeReply(reply); }
  // 0 connected, 23 the proxy user's password cannot be had, 24 the connection failed.
  [[nodiscard]] int Connect(const char* host, const char* port);
  // 0 or 24.
  [[nodiscard]] int ConnectViaProxy(const char* host, const char* port, const char* proxyHost,
                                    const char* proxyPort, const char* proxyUser,
                                    const char* proxyPassword);
  // Registers the client and logs on; lastLogon is an optional 28-byte area. 0 or a code.
  [[nodiscard]] int Logon(const char* user, const char* password, uint16_t programId,
                          uint8_t* lastLogon);
  // Logs the session statistics, closes the connection and the trace file; returns 1.
  // Safe to call twice.
  int Term();
  // Sends a request at protocol level 3 and returns the reply (transport failures as 15/25).
  // The first transport failure is recorded in the batch record as a lost connection.
  [[nodiscard]] QelTCPReply Send(QelTCPRequest& request);
  // A request built in place (KRVO10Request).
  [[nodiscard]] QelTCPReply Send(QelTCPRequest&& request) { return Send(request); }
  // Record index of a list reply as text (at most 99 characters, up to its first zero byte),
  // or "index-error" when the record is not in the reply.
  static std::string GetFromArray(const QelTCPReply& reply, uint32_t index);

 private:
  bool termDone_ = false;
  friend int KRVO10API_Init(KRVO10API* api);
};

// Resets the session, initialises the transport and opens the trace file when KRVOAPILOGDIR
// is set; returns 1.
int KRVO10API_Init(KRVO10API* api);
// The reply hook: counts a reply under its return code.
void KRVO10API_SendCallback(QelTCPClient& client, const QelTCPReply& reply);
// Sends Inherit-Access for userId; returns the return code.
[[nodiscard]] int KRVO10API_InheritUser(KRVO10API* api, const char* userId);
// One trace line: local "%H:%M:%S", ": " and the formatted text (which carries its line end).
void KRVO10API_APILog(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Opens the trace file named by KRVOAPILOGDIR (silently none when it does not open).
void KRVO10API_OpenTrace(KRVO10API* api);
// The 16-byte logon digest: 32 upper-case hexadecimal digits spell it, else MD5 of the text.
std::array<uint8_t, 16> KRVOEncryptPassword(const char* password);
// 1 when every required right is granted (1 Read, 2 Write, 4 Alter, 8 Catalog); appends the
// granted names joined by "," to text, or sets it to "None" when nothing is granted.
int KRVOCheckAccess(uint32_t required, uint32_t granted, std::string* text);

// Request helpers. Each releases its reply and returns the return code.
// ID-Server: area (1128 bytes) is cleared, then filled from the reply data.
[[nodiscard]] int KRVO10API_GetServerID(KRVO10API* api, uint8_t* area);
[[nodiscard]] int KRVO10API_AddNote(KRVO10API* api, const char* customer, const char* media,
                                    const char* volume, const char* note);
// Get-Container: key (18 bytes) is cleared, then filled from the reply data.
[[nodiscard]] int KRVO10API_GetContainer(KRVO10API* api, uint32_t number, uint8_t* key);
// The volume key of a container as text; "None" for container 0, the return code's text when
// the lookup fails.
std::string KRVO10API_GetContainerAsString(KRVO10API* api, uint32_t number);
// A null user or previous password leaves its field zero.
[[nodiscard]] int KRVO10API_ResetPassword(KRVO10API* api, const char* user,
                                          const char* previousPassword, const char* newPassword);
