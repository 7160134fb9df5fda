#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <regex>

#include "KRVO10Error.h"
#include "LinkSupport.h"
#include "QelFormat.h"
#include "QelUtilities.h"

namespace {

using linke2e::GetVolume;
using linke2e::Has;
using linke2e::Joined;
using linke2e::LoggedSession;
using linke2e::StartStandin;

class LinkSession : public linke2e::LinkEnvironment {
 protected:
  vtest::TempDir dir;
  // Gives everything after "data=" up to the end of a recorded request line, or an empty string if
  // the mark is missing. Callers that cut at fixed offsets check the length first, as substr
  // throws when it starts beyond the end.
  static std::string DataHex(const std::string& line) {
    size_t at = line.find("data=");
    return at == std::string::npos ? "" : line.substr(at + 5);
  }
  // The unsigned char matters: a plain char above 0x7f could be negative and would print as eight
  // digits instead of two. "C1" becomes "4331".
  static std::string HexOf(const std::string& text) {
    std::string out;
    for (unsigned char c : text) out += QelFormat("%02x", c);
    return out;
  }
};

class LinkLevels : public LinkSession, public ::testing::WithParamInterface<int> {};

TEST_P(LinkLevels, RoundTripsCompressedBothWays) {
  vtest::Standin server;
  StartStandin(server, {"--level", std::to_string(GetParam())});
  LoggedSession session;
  ASSERT_EQ(session.Connect(server.port()), 0);
  uint8_t last[kKRVO10LastLogonSize] = {};
  ASSERT_EQ(session.api.Logon("batch", "secret", 45, last), 0) << session.log.Text();
  EXPECT_EQ(bool(session.api.transport.state & kQelTCPStateEncrypt), GetParam() >= 4);

  QelTCPReply reply = GetVolume(session.api, "C001", "LTO5", "VOL001");
  ASSERT_EQ(reply.returnCode, 0);
  EXPECT_EQ(reply.dataLength, 300u);
  // The padding has to come off as well as the fixed 44 bytes, because totalLength counts both
  // while dataLength is the 300 bytes of the body alone.
  EXPECT_EQ(reply.totalLength - 44 - reply.padCount, reply.dataLength);
  EXPECT_EQ(GetVolume(session.api, "C001", "LTO5", "NOSUCH").returnCode, kKRVO10UnknownVolume);
  // The 1128-byte server identification and the volume body come back compressed.
  EXPECT_GT(session.api.transport.bytesGained, 0u);

  // A 336-byte note goes out compressed and arrives whole.
  std::string note = "checked on the shelf, " + std::string(100, '-') + " end";
  ASSERT_EQ(KRVO10API_AddNote(&session.api, "C001", "LTO5", "VOL001", note.c_str()), 0);
  EXPECT_GT(session.api.transport.bytesSaved, 0u);
  auto notes = server.SentLines(86);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(DataHex(notes[0]).find(HexOf(note)), std::string::npos) << notes[0];
  // The key takes 18 bytes, 36 hex digits: customer 4, media 4 and volume 10. "VOL001" fills 6 of
  // its 10 bytes, so four zero bytes follow the text.
  EXPECT_EQ(DataHex(notes[0]).substr(0, 36), HexOf("C001LTO5VOL001") + "00000000");

  // Three outcomes of the lookup: a container the server knows, 0 for no container, and an id it
  // does not know, which gives a fixed text instead of an error.
  EXPECT_EQ(KRVO10API_GetContainerAsString(&session.api, 7), "C001.LTO5.BOX001");
  EXPECT_EQ(KRVO10API_GetContainerAsString(&session.api, 0), "None");
  EXPECT_EQ(KRVO10API_GetContainerAsString(&session.api, 99), "Undefined Container-ID");
  session.api.Term();
}

INSTANTIATE_TEST_SUITE_P(Levels, LinkLevels, ::testing::Values(3, 4));

struct LogonCase {
  const char* name;
  const char* user;
  const char* password;
  bool noDigest;
  int expected;
};

TEST_F(LinkSession, LogonForms) {
  // The two digest cases hold the same 32 hex digits and differ only in letter case. In upper case
  // they are taken as the finished digest of "secret" and accepted; in lower case they count as an
  // ordinary password and are refused.
  const LogonCase cases[] = {
      {"digest", "batch", "secret", false, 0},
      {"no digest", "batch", "secret", true, 0},
      {"at-sign user", "jo@example.org", "mail-pass", false, 0},
      {"at-sign user, no digest", "jo@example.org", "mail-pass", true, 0},
      {"ready digest", "batch", "5EBE2294ECD0E0F08EAB7690D2A6EE69", false, 0},
      {"lower-case digest is a password", "batch", "5eb65d433a752f20d1da4eb86c784c8a", false,
       kKRVO10AuthorizationFailure},
      {"wrong password", "batch", "wrong", false, kKRVO10AuthorizationFailure},
      {"unknown user", "nobody", "x", false, 22},
  };
  vtest::Standin server;
  StartStandin(server, {});
  for (const auto& c : cases) {
    // The variable outlives a case, so it has to be removed again or every case after "no digest"
    // would run without the digest too.
    if (c.noDigest)
      setenv("KRVONOMD5", "1", 1);
    else
      unsetenv("KRVONOMD5");
    LoggedSession session;
    ASSERT_EQ(session.Connect(server.port()), 0) << c.name;
    EXPECT_EQ(session.api.Logon(c.user, c.password, 9, nullptr), c.expected) << c.name;
    EXPECT_EQ(bool(session.api.flags & kKRVO10APINoDigest), c.noDigest) << c.name;
    auto logons = server.SentLines(33);
    ASSERT_FALSE(logons.empty());
    std::string data = DataHex(logons.back());
    // The logon data is 620 bytes, 1240 hex digits. This check also keeps the substr calls below
    // within the text.
    ASSERT_GE(data.size(), 2u * 620) << logons.back();
    std::string user = HexOf(c.user);
    bool atSign = std::strchr(c.user, '@') != nullptr;
    // The user name has two places: byte 8 (hex offset 16) for a plain name and byte 44 (hex
    // offset 88) for one with an at-sign. The place not used has to start with a zero byte.
    EXPECT_EQ(data.substr(atSign ? 88 : 16, user.size()), user) << c.name;
    EXPECT_EQ(data.substr(atSign ? 16 : 88, 2), "00") << c.name;
    EXPECT_EQ(data.substr(8, 6), "090001") << c.name;  // program 9, OS code 1
    // Byte 40 carries 0x20 when the password is sent without a digest.
    EXPECT_EQ(data.substr(80, 2), c.noDigest ? "20" : "00") << c.name;
    if (c.expected != 0) {
      EXPECT_TRUE(
          Has(session.log.Lines(), std::string("W Logon failed: ") + KRVO10StrError(c.expected)))
          << Joined(session.log.Lines());
      // The connection is shut down: nothing more goes out.
      EXPECT_EQ(GetVolume(session.api, "C001", "LTO5", "VOL001").returnCode, kKRVO10SendFailed);
    }
    session.api.Term();
  }
}

TEST_F(LinkSession, LastLogonAndWelcome) {
  vtest::Standin server;
  StartStandin(server, {});
  LoggedSession session;
  ASSERT_EQ(session.Connect(server.port()), 0);
  // Four spare bytes follow the area and everything is filled with 0xEE, so a write past the end
  // would show as a changed byte.
  uint8_t last[kKRVO10LastLogonSize + 4];
  std::memset(last, 0xEE, sizeof last);
  ASSERT_EQ(session.api.Logon("batch", "secret", 45, last), 0);
  uint32_t when;
  std::memcpy(&when, last, 4);
  // The time arrives as a little-endian 32-bit value. 1700000000 falls in November 2023, far from
  // a year's end, so the log check below can look for 2023 in any time zone.
  EXPECT_EQ(le32toh(when), 1700000000u);
  EXPECT_EQ(std::vector<uint8_t>(last + 8, last + 12), (std::vector<uint8_t>{127, 0, 0, 1}));
  EXPECT_EQ(last[kKRVO10LastLogonSize], 0xEE);  // nothing beyond the area
  auto lines = session.log.Lines();
  EXPECT_TRUE(Has(lines, "N Logging on to Vellamorn Server")) << Joined(lines);
  EXPECT_TRUE(Has(lines, "N Welcome to Server: Link Stand-in")) << Joined(lines);
  EXPECT_TRUE(Has(lines, QelFormat("N Connection to server (127.0.0.1) successful")));
  bool lastLine = false, registration = false;
  for (const auto& line : lines) {
    lastLine |=
        std::regex_match(line, std::regex("N Last Logon was at .*2023.* from 127\\.0\\.0\\.1.*"));
    registration |= std::regex_match(
        line, std::regex(
                  "N Registering Client at (MACID\\(([0-9a-f]{2}:){7}[0-9a-f]{2}\\)|CPUID\\(.*\\)) "
                  "Result\\(Request OK\\)"));
  }
  EXPECT_TRUE(lastLine) << Joined(lines);
  uint8_t id[8];
  // Whether a registration line appears depends on the machine: it is expected exactly when
  // QELTCP_GetFirstMAC finds an address, so the test also holds on a host without one.
  EXPECT_EQ(registration, QELTCP_GetFirstMAC(id, nullptr) == 1) << Joined(lines);
  session.api.Term();
}

TEST_F(LinkSession, Inheritance) {
  struct Case {
    const char* name;
    const char* user;
    const char* password;
    const char* inherit;
    int expected;
    const char* line;
  };
  // The two refusals end differently. When the user's own flag forbids inheritance, the server is
  // not asked and Logon still returns 0; when the server refuses, its code 40 becomes the result
  // of Logon.
  const Case cases[] = {
      {"allowed", "batch", "secret", "shared", 0,
       "I This User has now inheritted the access of User-ID: shared"},
      {"refused by the user's flag", "private", "pw", "shared", 0,
       "E This user does not allow access inheretence"},
      {"refused by the server", "batch", "secret", "private", 40,
       "E Failed to inherit the access of User-ID: private"},
  };
  vtest::Standin server;
  StartStandin(server, {});
  for (const auto& c : cases) {
    setenv("KRVOUSERINHERIT", c.inherit, 1);
    LoggedSession session;
    ASSERT_EQ(session.Connect(server.port()), 0);
    EXPECT_EQ(session.api.Logon(c.user, c.password, 9, nullptr), c.expected) << c.name;
    EXPECT_TRUE(Has(session.log.Lines(), c.line)) << c.name << "\n" << Joined(session.log.Lines());
    session.api.Term();
  }
  // Only the two users whose own flag allows it asked the server.
  EXPECT_EQ(server.SentLines(178).size(), 2u);
}

TEST_F(LinkSession, TraceFileAndStatistics) {
  vtest::Standin server;
  // Each Get-Volume request is answered with code 44, so the three requests below give the
  // statistics a second row beside "Request OK".
  StartStandin(server, {"--level", "4", "--fault", "12:44"});
  setenv("KRVOAPILOGDIR", dir.path().c_str(), 1);
  LoggedSession session;
  ASSERT_EQ(session.Connect(server.port()), 0);
  ASSERT_EQ(session.api.Logon("batch", "secret", 45, nullptr), 0);
  for (int i = 0; i < 3; ++i)
    KRVO10API::FreeReply(GetVolume(session.api, "C001", "LTO5", "VOL001"));
  // The counters are taken before Term and compared with the figures it logs, so the test also
  // holds that closing adds no bytes or exchanges to the totals.
  uint64_t sent = session.api.transport.bytesSent, received = session.api.transport.bytesReceived;
  uint64_t queries = session.api.transport.exchanges;
  // Remembering the number of lines so far separates what Term logs from the lines of Connect,
  // Logon and the failed requests.
  auto before = session.log.Lines().size();
  session.api.Term();
  auto lines = session.log.Lines();
  std::vector<std::string> statistics(lines.begin() + static_cast<long>(before), lines.end());
  // Time figures depend on the machine's load; their form is checked, their value is not.
  for (std::string& line : statistics)
    line = std::regex_replace(line, std::regex("^N \tSeconds Connected: [0-9,]+$"),
                              "N \tSeconds Connected: 0");
  // The whole block is compared, order and column widths included. The exchanges cover the logon
  // and the other requests; taking off the 3 failed ones leaves the "Request OK" total.
  std::vector<std::string> expected = {
      "N Closing connection to Vellamorn Server",
      "N Session Statistics:",
      "N \tSeconds Connected: 0",
      "N \tQueries Completed: " + QelInt2String(queries),
      "N \t       Bytes Sent: " + QelInt2String(sent),
      "N \t   Bytes Received: " + QelInt2String(received),
      "N -",
      "N Return Code Statistics ------------------------------------------------",
      "N Message                                                           Total",
      QelFormat("N %-60s %10s", "Request OK", QelInt2String(queries - 3).c_str()),
      QelFormat("N %-60s %10s", "Database Read Failed", "3"),
      "N -----------------------------------------------------------------------",
      "N -",
  };
  EXPECT_EQ(statistics, expected) << Joined(lines);

  std::string trace = vtest::ReadFile(
      QelFormat("%s/KRVOAPILOG-%6.6u.txt", dir.path().c_str(), static_cast<unsigned>(getpid())));
  // Clock times and durations change from run to run, so "12:34:56: " at the start of a line
  // becomes "T: " and "MiliSecs(17)" becomes "MiliSecs(0)". $1 puts back the line break that the
  // pattern consumed.
  std::string masked = std::regex_replace(
      std::regex_replace(trace, std::regex("(^|\n)[0-9]{2}:[0-9]{2}:[0-9]{2}: "), "$1T: "),
      std::regex("MiliSecs\\([0-9]+\\)"), "MiliSecs(0)");
  std::string port = std::to_string(server.port());
  // The entries are wrapped in std::string because a braced list in a range for needs one common
  // type, and the first entry is already a string. Each line is searched for by itself, so their
  // order is not checked.
  for (const std::string& line :
       {"T: KRVO10API_Connect: Server(127.0.0.1) Port(" + port + ")\n",
        std::string("T: KRVO10API_Connect: Connection OK IP(127.0.0.1)\n"),
        std::string("T: KRVO10API_Send: Function(Logon) Length(620) Flags(0) OptArgs(0)\n"),
        std::string("T: KRVO10API_Send: Function(Get-Volume) Length(18) Flags(0) OptArgs(0)\n"),
        std::string("T: KRVO10API_Send: RC(Database Read Failed) Feedback(0) MiliSecs(0) Avail(0) "
                    "Count(0) Length(0)\n"),
        std::string("T: KRVO10API_Term\n")})
    EXPECT_NE(masked.find(line), std::string::npos) << line << masked;
  EXPECT_EQ(masked.find("secret"), std::string::npos);
  EXPECT_EQ(masked.find(linke2e::kLinkKey), std::string::npos);
}

// Covers two ways to fail before any session exists: a port where nothing listens, and a host name
// that cannot be resolved. Term after the first still logs its statistics, with 0 seconds, and
// returns 1.
TEST_F(LinkSession, TermAfterFailedConnect) {
  LoggedSession session;
  ASSERT_EQ(session.Connect(vtest::FreePort()), kKRVO10ConnectionFailed);
  EXPECT_TRUE(Has(session.log.Lines(), "E Connection to server failed"));
  EXPECT_EQ(session.api.Term(), 1);
  EXPECT_TRUE(Has(session.log.Lines(), "N \tSeconds Connected: 0"));

  LoggedSession unknown;
  // The top-level domain "invalid" is reserved and does not resolve. The API is called directly
  // here because the helper's Connect is fixed to 127.0.0.1.
  EXPECT_EQ(unknown.api.Connect("nosuch.invalid", "5000"), kKRVO10ConnectionFailed);
  auto lines = unknown.log.Lines();
  bool resolution = false;
  // Only the start of the line is compared, as the resolver's message after it differs between
  // systems.
  for (const auto& line : lines)
    resolution |= line.rfind("E Resolution of hostname failed: ", 0) == 0;
  EXPECT_TRUE(resolution) << Joined(lines);
  EXPECT_NE(unknown.api.transport.resolverError, 0);
}

TEST_F(LinkSession, EncryptionWithoutKeyNeverSendsInClear) {
  vtest::Standin server;
  StartStandin(server, {"--level", "4"});
  unsetenv("KRVOLINKKEY");
  setenv("KRVOLINKKEYFILE", dir.File("missing.key").c_str(), 1);
  LoggedSession session;
  // Connecting succeeds without a key; the missing key shows only at Logon, which has to fail
  // before it sends the user and password.
  ASSERT_EQ(session.Connect(server.port()), 0);
  int rc = session.api.Logon("batch", "secret", 45, nullptr);
  EXPECT_NE(rc, 0);
  auto lines = session.log.Lines();
  bool reported = false;
  for (const auto& line : lines)
    reported |=
        line.rfind("E The server requires encryption but the link key is unusable: link key file ",
                   0) == 0;
  EXPECT_TRUE(reported) << Joined(lines);
  // The logon data never reached the server.
  EXPECT_TRUE(server.SentLines(33).empty()) << server.RequestLog();
  session.api.Term();
}

}  // namespace
