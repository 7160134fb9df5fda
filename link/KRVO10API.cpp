/*
 * Carries one client session with the server from connect to closing statistics. KRVO10API_Init
 * has to run first; the caller then sets batch, calls Connect and Logon, exchanges requests
 * through Send and finishes with Term. Registration, logon and inherit requests all pass through
 * Send, which traces both directions and turns changes in the transport's state into batch
 * messages. The batch pointer is optional: a session without one prints no messages and does not
 * look at KRVOSERVERPROXY, KRVONOMD5 or KRVOUSERINHERIT. Replies are tallied by return code in
 * replyCounters, which Term prints before it lets go of the transport and the trace file.
 */
#include "KRVO10API.h"

#include <netdb.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "KRVO10Error.h"
#include "KRVO10Function.h"
#include "KRVO10LogonData.h"
#include "KRVO10Request.h"
#include "QelBatch.h"
#include "QelDateRoutines.h"
#include "QelServerArgs.h"
#include "QelUtilities.h"

namespace {

constexpr uint8_t kInheritAllowed = 0x08;  // byte 17 of the logon reply
// Reading this byte takes a logon reply of at least 18 bytes; Logon zero-fills what a shorter
// reply lacks, so the bit then reads as not set.
constexpr size_t kInheritByte = 17;
constexpr size_t kMachineIdSize = 8;
// Upper limit for GetFromArray; a shorter record length lowers it further.
constexpr size_t kRecordTextWidth = 99;

}  // namespace

// Makes the structure ready for a new session, also after an earlier one: the counters and the
// once-only flags start again, and termDone_ is cleared so that Term works again. Because batch
// becomes null here, a caller that wants logging must assign it after this call, as KRVO10API_Open
// does.
int KRVO10API_Init(KRVO10API* api) {
  api->batch = nullptr;
  api->traceFile.reset();
  api->flags = 0;
  api->replyCounters.fill(0);
  api->linkKeyReported = false;
  api->connectionLost = false;
  api->termDone_ = false;
  // The owner and the hook are set after the transport's own initialiser, so nothing it writes can
  // replace them.
  QelTCPClient_Init(&api->transport);
  api->transport.owner = api;
  api->transport.replyHook = KRVO10API_SendCallback;
  KRVO10API_OpenTrace(api);
  return 1;
}

// Installed as the transport's reply hook by KRVO10API_Init. The client carries its session in
// owner, and a client with no owner is not counted. The return code is the index itself: a reply
// with code 40 adds one to replyCounters[40], which Term later prints beside that code's text.
void KRVO10API_SendCallback(QelTCPClient& client, const QelTCPReply& reply) {
  if (auto* api = static_cast<KRVO10API*>(client.owner)) ++api->replyCounters[reply.returnCode];
}

int KRVO10API::FreeReply(QelTCPReply& reply) {
  // The code is read before the data is released, so callers can end with FreeReply(Send(request))
  // and still return the outcome. Afterwards the reply's data must not be used.
  int code = reply.returnCode;
  reply.block.reset();
  reply.dataLength = 0;
  return code;
}

std::string KRVO10API::GetFromArray(const QelTCPReply& reply, uint32_t index) {
  // A null record means the index lies outside the reply. The caller gets a text in either case,
  // so it must compare with "index-error" if it needs to tell the two apart.
  const uint8_t* record = reply.Record(index);
  if (!record) return "index-error";
  const char* text = reinterpret_cast<const char*>(record);
  // The record need not hold a zero byte, so the scan stops at the smaller of the record length
  // and 99. A 28-byte record without a zero gives 28 characters, and a 256-byte one gives 99.
  return std::string(text, strnlen(text, std::min<size_t>(reply.recordLength, kRecordTextWidth)));
}

int KRVO10API::Connect(const char* host, const char* port) {
  // The proxy variable is looked up only when there is a batch record, since both its password and
  // its messages go through batch. When the variable is set, the proxy's result is final: a
  // failure there does not fall back to a direct connection.
  if (batch) {
    batch->Print(QEL_NOTICE, 0, "Checking for environment variable KRVOSERVERPROXY");
    if (const char* proxy = std::getenv("KRVOSERVERPROXY")) {
      QelServerArgs args;
      QelServerArgs_Init(&args, "", "", "", "");
      // Parse signals failure with 0, the reverse of this file's return codes, where 0 is success.
      if (args.Parse(proxy, batch) == 0) {
        batch->Print(QEL_ERROR, 0, "Variable KRVOSERVERPROXY is longer than %zu characters",
                     kQelLogonStringLimit);
        return kKRVO10ConnectionFailed;
      }
      // Stays empty when the proxy string names no user, so the proxy is then called with an empty
      // user and an empty password.
      std::string password;
      if (*args.user) {
        char buffer[1024];
        // The proxy comes from the environment the administrator set, not from a request.
        const char* found = batch->ReadPassword(args.user, args.password, buffer);
        if (!found) return kKRVO10AuthorizationFailure;
        // Copied before the buffer is wiped, because the returned pointer may point into that
        // buffer.
        password = found;
        OPENSSL_cleanse(buffer, sizeof buffer);
      }
      int rc = ConnectViaProxy(host, port, args.host, args.port, args.user, password.c_str());
      // The copy is wiped as soon as the attempt is over, whether it succeeded or not.
      // OPENSSL_cleanse is used because a plain memset on memory about to be freed may be
      // optimised away.
      OPENSSL_cleanse(password.data(), password.size());
      return rc;
    }
  }
  // Direct connection, reached when there is no batch or the proxy variable is not set. With no
  // trace file the log call does nothing, so these calls need no test of their own.
  KRVO10API_APILog(traceFile.get(), "%s: Server(%s) Port(%s)\n", "KRVO10API_Connect", host, port);
  if (transport.Connect(host, port)) {
    if (batch)
      batch->Print(QEL_NOTICE, 0, "Connection to server (%s) successful", transport.peerAddress);
    KRVO10API_APILog(traceFile.get(), "%s: Connection OK IP(%s)\n", "KRVO10API_Connect",
                     transport.peerAddress);
    return kKRVO10OK;
  }
  KRVO10API_APILog(traceFile.get(), "%s: Connection Failed\n", "KRVO10API_Connect");
  if (batch) {
    // A non-zero resolverError means the host name could not be resolved and holds a code for
    // gai_strerror; zero means the failure came at another point. Both cases return the same code,
    // so the message is what tells them apart.
    if (transport.resolverError)
      batch->Print(QEL_ERROR, 0, "Resolution of hostname failed: %s",
                   gai_strerror(transport.resolverError));
    else
      batch->Print(QEL_ERROR, 0, "Connection to server failed");
  }
  return kKRVO10ConnectionFailed;
}

int KRVO10API::ConnectViaProxy(const char* host, const char* port, const char* proxyHost,
                               const char* proxyPort, const char* proxyUser,
                               const char* proxyPassword) {
  const char* name = "KRVO10API_ConnectViaProxy";
  KRVO10API_APILog(traceFile.get(), "%s\n", name);
  // The transport also receives the trace file, so it can write to the same trace while it sets up
  // the connection. The pointer is borrowed; traceFile keeps ownership.
  if (transport.ConnectViaProxy(host, port, proxyHost, proxyPort, proxyUser, proxyPassword,
                                traceFile.get())) {
    if (batch)
      batch->Print(QEL_NOTICE, 0, "Connection to server (%s) successful", transport.peerAddress);
    KRVO10API_APILog(traceFile.get(), "%s: Connection to server (%s) successful\n", name,
                     transport.peerAddress);
    return kKRVO10OK;
  }
  if (transport.resolverError) {
    const char* reason = gai_strerror(transport.resolverError);
    KRVO10API_APILog(traceFile.get(), "%s: Resolution of hostname failed(%s)\n", name, reason);
    if (batch) batch->Print(QEL_ERROR, 0, "Resolution of hostname failed: %s", reason);
  } else {
    if (batch) batch->Print(QEL_ERROR, 0, "Connection to server failed");
    KRVO10API_APILog(traceFile.get(), "%s: Connection to server failed\n", name);
  }
  return kKRVO10ConnectionFailed;
}

QelTCPReply KRVO10API::Send(QelTCPRequest& request) {
  // Written into the caller's request on every call, so a level set beforehand has no effect.
  request.protocolLevel = kKRVO10ProtocolLevel;
  KRVO10API_APILog(traceFile.get(), "%s: Function(%s) Length(%u) Flags(%u) OptArgs(%u)\n",
                   "KRVO10API_Send", KRVO10StrFunction(request.functionCode), request.dataLength,
                   request.flags, request.optionalArgument);
  // Both values are taken before the exchange so that the checks below react to what this call
  // changed and not to what an earlier one left behind. If failedExchanges is 2 before and 3
  // after, this exchange failed; if it stays at 2, an error code in the reply did not come with a
  // new transport failure.
  const uint64_t failedBefore = transport.failedExchanges;
  const bool droppedBefore = transport.encryptionDropped;
  QelTCPReply reply = transport.Send(request);
  // connectionLost limits the batch record to one entry per session: later failures still return
  // their codes but add no further record. The flag is set even without a batch, and
  // KRVO10API_Init clears it.
  if (transport.failedExchanges != failedBefore && !connectionLost) {
    connectionLost = true;
    if (batch) batch->RecordFailure(QELBATCH_CONNECTION_LOST);
  }
  KRVO10API_APILog(traceFile.get(),
                   "%s: RC(%s) Feedback(%u) MiliSecs(%u) Avail(%u) Count(%u) Length(%u)\n",
                   "KRVO10API_Send", KRVO10StrError(reply.returnCode), reply.feedback,
                   reply.milliseconds, reply.available, reply.count, reply.recordLength);
  // What follows only reports. The reply goes back to the caller unchanged whether or not anything
  // is printed.
  if (reply.returnCode != kKRVO10OK && batch) {
    // Printed for the exchange in which the flag went from false to true; on later calls
    // droppedBefore is already true and the message is not repeated.
    if (transport.encryptionDropped && !droppedBefore)
      batch->Print(QEL_ERROR, 0,
                   "Unencrypted reply within an encrypted session: connection closed");
    // keyMissing may still be set on later calls, so linkKeyReported keeps the message to one per
    // session.
    if (transport.keyMissing && !linkKeyReported) {
      linkKeyReported = true;
      batch->Print(QEL_ERROR, 0, "The server requires encryption but the link key is unusable: %s",
                   transport.aes.keyError.c_str());
    }
    if (flags & kKRVO10APILogErrors)
      batch->Print(QEL_ERROR, 0, "Function %s returned (%u:%u) %s",
                   KRVO10StrFunction(request.functionCode), reply.returnCode, reply.feedback,
                   KRVO10StrError(reply.returnCode));
  }
  // The reply still holds its data. The caller reads what it needs and then releases it through
  // FreeReply.
  return reply;
}

// The user ID travels in a fixed field of 16 bytes, and the reply carries nothing the caller needs
// beyond its code. Logon calls this after a successful logon when KRVOUSERINHERIT is set and the
// user's logon reply permits it.
int KRVO10API_InheritUser(KRVO10API* api, const char* userId) {
  uint8_t data[16];
  KRVO10PutText(data, sizeof data, userId);
  QelTCPRequest request = KRVO10Request(KRVO10Fn::InheritAccess, data, sizeof data);
  return KRVO10API::FreeReply(api->Send(request));
}

int KRVO10API::Logon(const char* user, const char* password, uint16_t programId,
                     uint8_t* lastLogon) {
  if (batch) {
    batch->Print(QEL_NOTICE, 0, "Logging on to Vellamorn Server");
    // The presence of the variable is enough; its value is not read. The flag stays set in the
    // session, so a later Logon on it also sends the password without the digest until flags is
    // reset.
    if (!(flags & kKRVO10APINoDigest) && std::getenv("KRVONOMD5")) flags |= kKRVO10APINoDigest;
  }

  uint8_t machineId[kMachineIdSize];
  // Registration comes before the logon and is skipped when no machine identifier is found. Its
  // return code is logged but does not decide anything: the logon goes ahead even if the server
  // refuses the registration.
  if (QELTCP_GetFirstMAC(machineId, nullptr)) {
    auto registration = KRVO10RegistrationData(machineId);
    QelTCPRequest request =
        KRVO10Request(KRVO10Fn::RegisterClient, registration.data(), registration.size());
    int rc = FreeReply(Send(request));
    if (batch) {
      std::string id = QELTCP_FormatMAC(machineId);
      // The last of the eight bytes selects the wording: 0xFF marks a CPU identifier, of which at
      // most 14 characters are printed, and other values mark a network address, printed whole.
      if (machineId[kMachineIdSize - 1] == 0xFF)
        batch->Print(QEL_NOTICE, 0, "Registering Client at CPUID(%.14s) Result(%s)", id.c_str(),
                     KRVO10StrError(rc));
      else
        batch->Print(QEL_NOTICE, 0, "Registering Client at MACID(%s) Result(%s)", id.c_str(),
                     KRVO10StrError(rc));
    }
  }

  auto data = KRVO10LogonData(user, password, programId, transport.osCode, KRVO10TimeZoneByte(),
                              flags & kKRVO10APINoDigest);
  QelTCPRequest request = KRVO10Request(KRVO10Fn::Logon, data.data(), data.size());
  QelTCPReply reply = Send(request);
  // The request data holds the password or its digest, so it is wiped straight after the exchange
  // and ahead of the return paths below.
  OPENSSL_cleanse(data.data(), data.size());
  if (reply.returnCode != kKRVO10OK) {
    if (batch) batch->Print(QEL_WARNING, 0, "Logon failed: %s", KRVO10StrError(reply.returnCode));
    // A refused logon closes the connection at once. The reply is kept until after the shutdown
    // because its code is the return value. The statistics and the trace file are left to Term.
    transport.Shutdown();
    return FreeReply(reply);
  }

  // Zeroed so that a short reply still gives defined values: with 12 bytes received, byte 17 stays
  // 0 and inheriting is treated as not allowed.
  uint8_t area[kKRVO10LastLogonSize] = {};
  // A reply longer than the area is cut at 28 bytes. For a shorter one, the caller's lastLogon
  // receives just the bytes that arrived, and the rest of its buffer keeps its old content.
  size_t got = std::min<size_t>(reply.dataLength, sizeof area);
  if (got) std::memcpy(area, reply.data(), got);
  if (lastLogon && got) std::memcpy(lastLogon, area, got);
  FreeReply(reply);
  if (batch) {
    uint32_t when = 0, address = 0;
    // The time is the first four bytes, little-endian, and is converted with le32toh when printed.
    // The address starts at byte 8. Copying with memcpy avoids an unaligned read from the byte
    // array.
    std::memcpy(&when, area, 4);
    std::memcpy(&address, area + 8, 4);  // network order as it stands
    char timeText[128], hostText[512];
    batch->Print(QEL_NOTICE, 0, "Last Logon was at %s from %s",
                 QelTimeAsStringR(static_cast<time_t>(le32toh(when)), timeText, sizeof timeText),
                 QELTCP_GetHostR(address, hostText, sizeof hostText, 1));
  }

  // The server's name is only shown: a failed request leaves it empty.
  uint8_t server[kKRVO10ServerIDSize] = {};
  (void)KRVO10API_GetServerID(this, server);
  // Without a batch the logon ends here, so a silent session never tries to inherit another user's
  // access.
  if (!batch) return kKRVO10OK;
  // The name is taken from byte 20 of the area and is at most 20 characters; the precision stops
  // the print even if no zero byte follows.
  batch->Print(QEL_NOTICE, 0, "Welcome to Server: %.*s", 20, reinterpret_cast<char*>(server + 20));

  const char* inherit = std::getenv("KRVOUSERINHERIT");
  if (!inherit) return kKRVO10OK;
  // Tests one bit and ignores the others: 0x0C & 0x08 is 0x08, so inheriting is allowed, while
  // 0x07 & 0x08 is 0. A user without the right gets the error message but remains logged on, and
  // the result is still 0.
  if (!(area[kInheritByte] & kInheritAllowed)) {
    batch->Print(QEL_ERROR, 0, "This user does not allow access inheretence");
    return kKRVO10OK;
  }
  int rc = KRVO10API_InheritUser(this, inherit);
  if (rc != kKRVO10OK) {
    batch->Print(QEL_ERROR, 0, "Failed to inherit the access of User-ID: %s", inherit);
    // Unlike a missing right, a failed inherit request becomes the result of Logon although the
    // user is logged on. The connection stays open here, so the caller has to call Term, as
    // KRVO10API_Open does for a non-zero result.
    return rc;
  }
  batch->Print(QEL_INFO, 0, "This User has now inheritted the access of User-ID: %s", inherit);
  return kKRVO10OK;
}

int KRVO10API::Term() {
  // The flag is set before any work, so a second call returns at once and prints no second set of
  // statistics. KRVO10API_Init clears it for the next session.
  if (termDone_) return 1;
  termDone_ = true;
  transport.Shutdown();
  if (batch) {
    // A connectionTime of zero means there was no connection, and the line then shows 0 instead of
    // the seconds since 1970. With a start of 1000 and a current time of 1090 it shows 90.
    uint64_t seconds = transport.connectionTime ? time(nullptr) - transport.connectionTime : 0;
    batch->Print(QEL_NOTICE, 0, "Closing connection to Vellamorn Server");
    batch->Print(QEL_NOTICE, 0, "Session Statistics:");
    batch->Print(QEL_NOTICE, 0, "\tSeconds Connected: %s", QelInt2String(seconds).c_str());
    batch->Print(QEL_NOTICE, 0, "\tQueries Completed: %s",
                 QelInt2String(transport.exchanges).c_str());
    batch->Print(QEL_NOTICE, 0, "\t       Bytes Sent: %s",
                 QelInt2String(transport.bytesSent).c_str());
    batch->Print(QEL_NOTICE, 0, "\t   Bytes Received: %s",
                 QelInt2String(transport.bytesReceived).c_str());
    batch->Print(QEL_NOTICE, 0, "-");
    batch->Print(QEL_NOTICE, 0,
                 "Return Code Statistics ------------------------------------------------");
    batch->Print(QEL_NOTICE, 0, "%-60s %10s", "Message", "Total");
    // Codes without a reply are left out, so the table lists what occurred in ascending order of
    // code.
    for (unsigned code = 0; code < replyCounters.size(); ++code) {
      if (replyCounters[code] == 0) continue;
      // The text is padded and also cut to 60 characters, which keeps the totals in one column;
      // the text of code 255, for example, is longer than that.
      batch->Print(QEL_NOTICE, 0, "%-60.60s %10s", KRVO10StrError(code),
                   QelInt2String(replyCounters[code]).c_str());
    }
    batch->Print(QEL_NOTICE, 0,
                 "-----------------------------------------------------------------------");
    batch->Print(QEL_NOTICE, 0, "-");
  }
  // Comes after the statistics because they are read from the transport.
  transport.Term();
  // The trace file goes last, so it is still open while the transport shuts down and can take a
  // closing line. Resetting the pointer closes the file.
  if (traceFile) {
    KRVO10API_APILog(traceFile.get(), "%s\n", "KRVO10API_Term");
    traceFile.reset();
  }
  return 1;
}
