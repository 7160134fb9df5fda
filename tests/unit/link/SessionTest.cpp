/*
 * Checks what a logon and a session rest on: the byte layout of the logon and registration
 * records, the password digest, the access texts, the reading of reply records, and a KRVO10API
 * that talks to a Peer. In the ApiSession tests the order matters: environment variables are set
 * first, KRVO10API_Init follows, then the batch log and the Peer are attached. Replies are queued
 * before the call that consumes them, so one thread can play both sides. Results are read from
 * return codes, from the lines gathered in the log and from the bytes the Peer received.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <regex>
#include <string>

#include "Harness.h"
#include "KRVO10API.h"
#include "KRVO10LogonData.h"
#include "KRVO10Request.h"
#include "LinkLog.h"
#include "LinkPeer.h"
#include "QelFormat.h"

namespace {

using linktest::Bytes;
using linktest::Peer;
using linktest::WireReply;

// Writes two digits a byte, high half first, so 0x5E becomes "5E". The digits are upper case
// because the expected digests are written that way.
std::string Hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// Each pair is an offset and a width: {8, 5} covers bytes 8 to 12. Everything outside the pairs
// must be zero, so a value written to the wrong place fails the test even when its own field looks
// right.
bool AllZeroExcept(const std::array<uint8_t, kKRVO10LogonSize>& data,
                   std::initializer_list<std::pair<size_t, size_t>> used) {
  for (size_t i = 0; i < data.size(); ++i) {
    bool inside = false;
    // The results are or-ed, so the ranges may come in any order and may touch or overlap.
    for (auto [from, width] : used) inside |= i >= from && i < from + width;
    if (!inside && data[i] != 0) return false;
  }
  return true;
}

// A plain user name goes to byte 8. One with an at sign goes to byte 44 and leaves the field at 8
// empty. The number at bytes 4 and 5 is stored low byte first, so 0x1234 gives 0x34, 0x12.
TEST(LogonData, UserFieldDependsOnAtSign) {
  auto plain = KRVO10LogonData("batch", "secret", 45, 1, -30, false);
  EXPECT_EQ(plain[4], 45);
  EXPECT_EQ(plain[5], 0);
  EXPECT_EQ(plain[6], 1);
  // The array holds unsigned bytes, so -30 is stored as 226 and has to be cast back before the
  // comparison.
  EXPECT_EQ(static_cast<int8_t>(plain[7]), -30);
  EXPECT_STREQ(reinterpret_cast<const char*>(&plain[8]), "batch");
  EXPECT_EQ(Hex(&plain[24], 16), "5EF50BDFAEBA5BE9DABDC9804099A663");  // MD5 of "secret"
  // Widths count characters without a terminator, since the terminator is itself one of the zeros
  // being checked.
  EXPECT_TRUE(AllZeroExcept(plain, {{4, 4}, {8, 5}, {24, 16}}));

  auto mail = KRVO10LogonData("jo@example.org", "secret", 0x1234, 1, 0, false);
  EXPECT_EQ(mail[4], 0x34);
  EXPECT_EQ(mail[5], 0x12);
  EXPECT_EQ(mail[8], 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(&mail[44]), "jo@example.org");
  // Here the range at 4 is three bytes wide, not four: the time zone is 0, so byte 7 must be zero
  // too.
  EXPECT_TRUE(AllZeroExcept(mail, {{4, 3}, {44, 14}, {24, 16}}));

  // A user of exactly 16 characters fills its field without a terminator.
  auto full = KRVO10LogonData("ABCDEFGHIJKLMNOP", "x", 1, 1, 0, false);
  // Compared by length: the 16 characters run straight into the digest at byte 24, so a comparison
  // that looks for a terminator would read on into it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&full[8]), 16), "ABCDEFGHIJKLMNOP");
  EXPECT_NE(full[24], 0);  // the digest follows directly
}

// With the last argument true the password stands as text at bytes 24 and 364, and byte 40 holds
// 32. Bytes 30 to 39 must be zero, so no rest of a digest may remain behind the six characters.
TEST(LogonData, NoDigestSendsThePasswordItself) {
  auto data = KRVO10LogonData("batch", "secret", 9, 1, 0, true);
  EXPECT_STREQ(reinterpret_cast<const char*>(&data[24]), "secret");
  EXPECT_STREQ(reinterpret_cast<const char*>(&data[364]), "secret");
  EXPECT_EQ(data[40], 32);
  EXPECT_TRUE(AllZeroExcept(data, {{4, 3}, {8, 5}, {24, 6}, {40, 1}, {364, 6}}));
}

// A password of exactly 32 upper-case hex digits is taken as a finished digest and only turned
// into its 16 bytes. The same digits in lower case, or one digit fewer, count as an ordinary
// password and are hashed.
TEST(LogonData, PasswordDigest) {
  auto hex = KRVOEncryptPassword("5EF50BDFAEBA5BE9DABDC9804099A663");
  EXPECT_EQ(Hex(hex.data(), 16), "5EF50BDFAEBA5BE9DABDC9804099A663");
  auto lower = KRVOEncryptPassword("5eb65d433a752f20d1da4eb86c784c8a");
  EXPECT_NE(Hex(lower.data(), 16), "5EF50BDFAEBA5BE9DABDC9804099A663");
  auto shortHex = KRVOEncryptPassword("5E3774AC37DC0FE4540BB2DAC5B457A");
  // 31 digits hold only 15 whole bytes, so the comparison stops after 30 digits.
  EXPECT_NE(Hex(shortHex.data(), 16).substr(0, 30), "5EBE2294ECD0E0F08EAB7690D2A6EE");
  EXPECT_EQ(Hex(KRVOEncryptPassword("").data(), 16), "D495655882F9D46F63A4F23FEACB0C09");
}

// The fields follow each other without gaps: 4 bytes of tag, 8 of id from byte 4, 11 of date from
// byte 12, and zeros from 23 to 31.
TEST(LogonData, RegistrationCarriesTagIdAndBlankPaddedDate) {
  const uint8_t id[8] = {0, 0x11, 0x22, 0x33, 0x44, 0x55, 0, 0};
  auto data = KRVO10RegistrationData(id);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()), 4), "KRVO");
  EXPECT_EQ(std::memcmp(&data[4], id, 8), 0);
  std::string date(reinterpret_cast<const char*>(&data[12]), 11);
  // The pattern is 3 + 1 + 2 + 1 + 4 = 11 characters. A day below 10 has a blank in its first
  // place, which keeps the width fixed.
  EXPECT_TRUE(std::regex_match(date, std::regex("[A-Z][a-z][a-z] [ 123][0-9] [0-9]{4}"))) << date;
  for (size_t i = 23; i < 32; ++i) EXPECT_EQ(data[i], 0) << i;
}

// The byte counts steps of ten minutes, positive to the east. EST5 is 300 minutes west and gives
// -30; 5:45 east is 345 minutes and gives 34, the odd five minutes being dropped.
TEST(LogonData, TimeZoneByte) {
  const char* saved = std::getenv("TZ");
  // Copied at once, because the setenv calls below may invalidate the pointer that getenv
  // returned.
  std::string keep = saved ? saved : "";
  setenv("TZ", "EST5", 1);
  tzset();
  EXPECT_EQ(KRVO10TimeZoneByte(), -30);
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(KRVO10TimeZoneByte(), 0);
  // POSIX zone strings count westward, so the minus sign here means east of UTC.
  setenv("TZ", "<+0545>-5:45", 1);
  tzset();
  EXPECT_EQ(KRVO10TimeZoneByte(), 34);
  if (saved)
    setenv("TZ", keep.c_str(), 1);
  else
    unsetenv("TZ");
  // The C library keeps the zone it last read; without this call later tests could still run in
  // the one set above.
  tzset();
}

// The first argument holds the rights asked for, the second those granted. The answer is 1 when
// each right asked for is granted, so asking for nothing succeeds. The text names the granted
// rights, not the missing ones.
TEST(Access, NamesAndCheck) {
  std::string text;
  EXPECT_EQ(KRVOCheckAccess(1 | 2, 1 | 2 | 8, &text), 1);
  EXPECT_EQ(text, "Read,Write,Catalog");
  text = "Rights: ";
  EXPECT_EQ(KRVOCheckAccess(4, 1, &text), 0);
  // The names are added behind what the text already holds.
  EXPECT_EQ(text, "Rights: Read");
  EXPECT_EQ(KRVOCheckAccess(1, 0, &text), 0);
  // With no rights granted the old text is replaced, not extended.
  EXPECT_EQ(text, "None");
  // A caller that wants only the answer may pass a null text.
  EXPECT_EQ(KRVOCheckAccess(0, 0, nullptr), 1);
}

// Builds a reply by hand, without a connection. The record length and count are taken as given and
// not matched to the data, so a test can make them claim too much. The reply owns its copy of the
// bytes.
QelTCPReply ListReply(uint32_t recordLength, uint32_t count, const std::string& data) {
  QelTCPReply reply;
  reply.recordLength = recordLength;
  reply.count = count;
  reply.dataLength = static_cast<uint32_t>(data.size());
  reply.block.reset(new uint8_t[data.size()]);
  std::memcpy(reply.block.get(), data.data(), data.size());
  return reply;
}

TEST(GetFromArray, RecordsAsTextWithinTheReply) {
  // The length is passed because the text holds zero bytes. It makes three records of 8; the xx
  // behind the terminator of the second must not appear in its text.
  std::string data("alpha\0\0\0bravo\0xxcharlie!", 24);
  QelTCPReply reply = ListReply(8, 3, data);
  EXPECT_EQ(KRVO10API::GetFromArray(reply, 0), "alpha");
  EXPECT_EQ(KRVO10API::GetFromArray(reply, 1), "bravo");
  EXPECT_EQ(KRVO10API::GetFromArray(reply, 2), "charlie!");  // no terminator: record width
  EXPECT_EQ(KRVO10API::GetFromArray(reply, 3), "index-error");
  // A count larger than the data holds is bounded by the data.
  QelTCPReply lying = ListReply(8, 100, data);
  // 24 bytes hold three records of 8, so index 3 is refused although the count says 100.
  EXPECT_EQ(KRVO10API::GetFromArray(lying, 3), "index-error");
  QelTCPReply wide = ListReply(200, 1, std::string(200, 'w'));
  // The text of one record is cut to 99 characters, here out of 200.
  EXPECT_EQ(KRVO10API::GetFromArray(wide, 0), std::string(99, 'w'));
  // FreeReply releases the block and hands back the reply's return code, which is 0 in a reply
  // built by hand.
  EXPECT_EQ(KRVO10API::FreeReply(wide), 0);
  EXPECT_EQ(wide.data(), nullptr);
}

// Clears the variables that could change how a session starts, so the caller's environment has no
// influence. A test's local api is destroyed before the fixture, so its batch pointer into log
// stays valid for as long as it is used.
class ApiSession : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("KRVOAPILOGDIR");
    unsetenv("KRVOSERVERPROXY");
  }
  void TearDown() override { unsetenv("KRVOAPILOGDIR"); }
  vtest::TempDir dir;
  linktest::Log log;
};

TEST_F(ApiSession, SendTracesCountsAndLogsFailures) {
  // Must come before KRVO10API_Init, which opens the trace file.
  setenv("KRVOAPILOGDIR", dir.path().c_str(), 1);
  KRVO10API api;
  KRVO10API_Init(&api);
  ASSERT_TRUE(api.traceFile);
  api.batch = &log.batch;
  api.flags |= kKRVO10APILogErrors;
  Peer peer(api.transport);
  // Gives the statistics a time to count the connected seconds from.
  api.transport.connectionTime = time(nullptr);
  WireReply notFound;
  notFound.returnCode = 4;
  notFound.feedback = 2;
  notFound.ms = 5;
  peer.Write(notFound.Encode());
  WireReply ok;
  ok.count = 2;
  ok.available = 3;
  ok.recordLength = 4;
  ok.data = Bytes(8, 'a');
  peer.Write(ok.Encode());
  peer.Write(ok.Encode());

  uint8_t key[18] = {};
  QelTCPRequest request;
  request.functionCode = 12;
  request.data = key;
  request.dataLength = sizeof key;
  request.flags = 4;
  request.optionalArgument = 7;
  // FreeReply returns the code of the reply it releases, so one expression sends, checks and
  // frees.
  EXPECT_EQ(KRVO10API::FreeReply(api.Send(request)), 4);
  // Send writes the protocol level into the caller's own request.
  EXPECT_EQ(request.protocolLevel, 3);
  EXPECT_EQ(KRVO10API::FreeReply(api.Send(request)), 0);
  EXPECT_EQ(KRVO10API::FreeReply(api.Send(request)), 0);
  // The counters are indexed by return code: two replies with 0, one with 4.
  EXPECT_EQ(api.replyCounters[0], 2u);
  EXPECT_EQ(api.replyCounters[4], 1u);
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{"E Function Get-Volume returned (4:2) Unknown Volume-ID"});

  api.Term();
  api.Term();  // a second Term does nothing
  std::string trace = vtest::ReadFile(
      QelFormat("%s/KRVOAPILOG-%6.6u.txt", dir.path().c_str(), static_cast<unsigned>(getpid())));
  // Only the time at the start of a line is masked; $1 puts back the line break that the pattern
  // consumed.
  std::string masked =
      std::regex_replace(trace, std::regex("(^|\n)[0-9]{2}:[0-9]{2}:[0-9]{2}: "), "$1T: ");
  std::string expected =
      "T: KRVO10API_Send: Function(Get-Volume) Length(18) Flags(4) OptArgs(7)\n"
      "T: KRVO10API_Send: RC(Unknown Volume-ID) Feedback(2) MiliSecs(5) Avail(0) Count(0) "
      "Length(0)\n"
      "T: KRVO10API_Send: Function(Get-Volume) Length(18) Flags(4) OptArgs(7)\n"
      "T: KRVO10API_Send: RC(Request OK) Feedback(0) MiliSecs(0) Avail(3) Count(2) Length(4)\n";
  EXPECT_NE(masked.find(expected), std::string::npos) << masked;
  // Searching backwards from position 0 can match only at the very start, so this tests that the
  // trace begins with the Init line.
  EXPECT_EQ(masked.rfind("T: KRVO10API_Init (API Version=", 0), 0u) << masked;
  EXPECT_NE(masked.find("T: KRVO10API_Term\n"), std::string::npos);

  std::vector<std::string> lines = log.Lines();
  // Leaves out the first line, the logged error that was checked above.
  std::vector<std::string> statistics(lines.begin() + 1, lines.end());
  // The connected time depends on when the second turns; its form is checked, not its value.
  for (std::string& line : statistics)
    line = std::regex_replace(line, std::regex("^N \tSeconds Connected: [0-9,]+$"),
                              "N \tSeconds Connected: 0");
  // Each request is a 28-byte header and the 18-byte key. The failed reply is a bare 44-byte
  // header, the other two carry 8 bytes each: 138 bytes out, 148 in.
  std::string bytesSent = std::to_string(3 * (28 + 18));
  std::string bytesReceived = std::to_string(44 + 2 * (44 + 8));
  std::vector<std::string> expectedStatistics = {
      "N Closing connection to Vellamorn Server",
      "N Session Statistics:",
      "N \tSeconds Connected: 0",
      "N \tQueries Completed: 3",
      "N \t       Bytes Sent: " + bytesSent,
      "N \t   Bytes Received: " + bytesReceived,
      "N -",
      "N Return Code Statistics ------------------------------------------------",
      "N Message                                                           Total",
      "N Request OK                                                            2",
      "N Unknown Volume-ID                                                     1",
      "N -----------------------------------------------------------------------",
      "N -",
  };
  EXPECT_EQ(statistics, expectedStatistics);
  EXPECT_EQ(api.transport.socket, -1);
}

TEST_F(ApiSession, ReplyInClearAfterEncryptedOnesEndsTheSessionAsAFailure) {
  KRVO10API api;
  KRVO10API_Init(&api);
  api.batch = &log.batch;
  QelLinkKey key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i + 1);
  ASSERT_TRUE(QELAES_InitWithKey(&api.transport.aes, key));
  Peer peer(api.transport);
  WireReply encrypted;
  encrypted.level = 4;
  WireReply clear;
  clear.level = 3;
  peer.Write(encrypted.Encode());
  peer.Write(clear.Encode());
  // This reply is queued but must stay unread: the clear one before it ends the connection, so the
  // third Send gives 25 instead of 0.
  peer.Write(encrypted.Encode());

  uint8_t data[18] = {};
  QelTCPRequest request = KRVO10Request(12, data, sizeof data);
  EXPECT_EQ(KRVO10API::FreeReply(api.Send(request)), 0);
  EXPECT_EQ(KRVO10API::FreeReply(api.Send(request)), 15);
  EXPECT_EQ(KRVO10API::FreeReply(api.Send(request)), 25);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{
                             "E Unencrypted reply within an encrypted session: connection closed"});
  // Counted once, although the third Send fails as well. That one count turns an intended exit
  // code of 0 into 1.
  EXPECT_EQ(log.batch.failures[QELBATCH_CONNECTION_LOST], 1u);
  EXPECT_EQ(log.batch.ExitCode(0), 1);
}

TEST_F(ApiSession, LongReturnCodeTextsAreCutInTheStatistics) {
  KRVO10API api;
  KRVO10API_Init(&api);
  api.batch = &log.batch;
  // Set directly, so the long text can be tested without an exchange. In the statistics the text
  // is cut to 60 characters and the count is right-aligned in the 11 columns behind it.
  api.replyCounters[109] = 1234;
  api.Term();
  std::string text = log.Text();
  EXPECT_NE(
      text.find("N You can not change the Volume next move date to a date in th      1,234\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("N \tSeconds Connected: 0\n"), std::string::npos);

  // A session used again after Init reports again at its next Term.
  KRVO10API_Init(&api);
  api.batch = &log.batch;
  // The log keeps the lines of the first Term, so a second report shows only as a growing number
  // of lines.
  size_t before = log.Lines().size();
  api.Term();
  EXPECT_GT(log.Lines().size(), before);
}

// The trace file's name is predictable (the process id): whatever another user planted there
// is never opened, followed or blocked on; the trace takes a fresh name, private to the user.
TEST_F(ApiSession, TraceFileIsPrivateAndNeverReusesAPlantedName) {
  setenv("KRVOAPILOGDIR", dir.path().c_str(), 1);
  const std::string name =
      QelFormat("%s/KRVOAPILOG-%6.6u.txt", dir.path().c_str(), static_cast<unsigned>(getpid()));
  const std::string fresh =
      QelFormat("%s/KRVOAPILOG-%6.6u-1.txt", dir.path().c_str(), static_cast<unsigned>(getpid()));
  const std::string target = dir.File("elsewhere");
  struct Case {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"none", [] {}},
      {"link",
       [&] {
         // The target has content of its own, so a trace written through the link would show up in
         // it.
         vtest::WriteFile(target, "keep\n");
         ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
       }},
      {"file",
       [&] {
         vtest::WriteFile(name, "keep\n");
         // Writable for everyone, so it is not the file's permissions that keep the trace out of
         // it.
         ASSERT_EQ(chmod(name.c_str(), 0666), 0);
       }},
      {"fifo", [&] { ASSERT_EQ(mkfifo(name.c_str(), 0666), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    {
      // The inner scope destroys api before its trace file is examined.
      KRVO10API api;
      KRVO10API_Init(&api);
      ASSERT_TRUE(api.traceFile);
    }
    const bool planted = std::string(c.what) != "none";
    const std::string traced = planted ? fresh : name;
    struct stat info {};
    // lstat does not follow links, so a link under the traced name would be seen as a link and
    // fail the check for a regular file.
    ASSERT_EQ(lstat(traced.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(vtest::ReadFile(traced).find("KRVO10API_Init"), std::string::npos);
    // The fifo's content is not compared: opening it to read would block while nobody writes to
    // it.
    if (std::string(c.what) == "link") {
      EXPECT_EQ(vtest::ReadFile(target), "keep\n");
    } else if (std::string(c.what) == "file") {
      EXPECT_EQ(vtest::ReadFile(name), "keep\n");
    }
    // Both names are removed so that the next round starts with an empty place. In rounds that
    // made only one of them the other call simply fails.
    unlink(name.c_str());
    unlink(fresh.c_str());
  }

  // A directory that does not exist costs only the trace: Init returns and leaves traceFile unset.
  setenv("KRVOAPILOGDIR", dir.File("missing").c_str(), 1);
  KRVO10API api;
  KRVO10API_Init(&api);
  EXPECT_FALSE(api.traceFile);
}

TEST_F(ApiSession, ContainerHelpers) {
  KRVO10API api;
  KRVO10API_Init(&api);
  // Id 0 is answered without asking the server, so it works before there is a connection.
  EXPECT_EQ(KRVO10API_GetContainerAsString(&api, 0), "None");
  // Not connected: the lookup fails with its code's text, never with an older answer.
  EXPECT_EQ(KRVO10API_GetContainerAsString(&api, 7), "Send failed or timed-out");

  Peer peer(api.transport);
  WireReply found;
  // The key is 18 bytes, 4 + 4 + 10, with zeros filling up the last part. The x and y behind it
  // must not reach the text, which joins the three parts with dots.
  found.data = Bytes{'C', '0', '0', '1', 'L', 'T', 'O', '5', 'V', 'O',
                     'L', '0', '0', '1', 0,   0,   0,   0,   'x', 'y'};
  peer.Write(found.Encode());
  EXPECT_EQ(KRVO10API_GetContainerAsString(&api, 7), "C001.LTO5.VOL001");
  // No container stays "None" after a lookup: never the previous container's text.
  EXPECT_EQ(KRVO10API_GetContainerAsString(&api, 0), "None");
  Bytes request = peer.ReadRequest();
  EXPECT_EQ(request[4], 89);
  // The id travels low byte first, unlike the numbers in the request header.
  EXPECT_EQ(Bytes(request.begin() + 28, request.end()), (Bytes{7, 0, 0, 0}));

  WireReply shortKey;
  shortKey.data = Bytes{'C', '0', '0', '1', 'X'};
  peer.Write(shortKey.Encode());
  uint8_t key[18];
  // A fill other than zero shows whether the rest of the key is really cleared when the reply
  // holds only 5 of the 18 bytes.
  std::memset(key, 0xEE, sizeof key);
  EXPECT_EQ(KRVO10API_GetContainer(&api, 8, key), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 5), "C001X");
  for (size_t i = 5; i < 18; ++i) EXPECT_EQ(key[i], 0) << i;

  WireReply unknown;
  unknown.returnCode = 80;
  peer.Write(unknown.Encode());
  EXPECT_EQ(KRVO10API_GetContainerAsString(&api, 9), "Undefined Container-ID");
}

// Checks where each helper places its arguments. The records are longer than 64 bytes and consist
// largely of zeros, so they go out compressed; the offsets are therefore checked on what Plain
// returns.
TEST_F(ApiSession, RequestHelperLayouts) {
  KRVO10API api;
  KRVO10API_Init(&api);
  Peer peer(api.transport);
  peer.Write(WireReply{}.Encode());
  EXPECT_EQ(KRVO10API_AddNote(&api, "C001", "LTO5", "VOLUME0001", "a note"), 0);
  Bytes sent = linktest::Plain(peer.ReadRequest());
  ASSERT_EQ(sent.size(), 28u + 336);
  EXPECT_EQ(sent[4], 86);
  EXPECT_EQ(linktest::GetBE(sent, 8), 0x6000u);  // flags 0 from the caller
  const uint8_t* note = sent.data() + 28;
  // The three parts stand together without separators, 4 + 4 + 10 characters; the note itself
  // starts at byte 80.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(note), 18), "C001LTO5VOLUME0001");
  for (size_t i = 18; i < 80; ++i) EXPECT_EQ(note[i], 0) << i;
  EXPECT_STREQ(reinterpret_cast<const char*>(note + 80), "a note");

  peer.Write(WireReply{}.Encode());
  EXPECT_EQ(KRVO10API_ResetPassword(&api, "batch", "secret", "newer"), 0);
  sent = linktest::Plain(peer.ReadRequest());
  ASSERT_EQ(sent.size(), 28u + 288);
  EXPECT_EQ(sent[4], 73);
  EXPECT_STREQ(reinterpret_cast<const char*>(sent.data() + 28), "batch");
  // The user takes the first 16 bytes, the digest of the old password the next 16, and the new
  // password starts at byte 32.
  EXPECT_EQ(Hex(sent.data() + 28 + 16, 16), "5EF50BDFAEBA5BE9DABDC9804099A663");
  EXPECT_STREQ(reinterpret_cast<const char*>(sent.data() + 28 + 32), "newer");

  WireReply id;
  id.data = Bytes(2000, 'n');
  peer.Write(id.Encode());
  // One byte more than the helper may fill: the mark in it shows a copy that runs one too far,
  // while the write would still land inside the vector.
  std::vector<uint8_t> area(kKRVO10ServerIDSize + 1, 0xAB);
  EXPECT_EQ(KRVO10API_GetServerID(&api, area.data()), 0);
  EXPECT_EQ(area[kKRVO10ServerIDSize - 1], 'n');
  EXPECT_EQ(area[kKRVO10ServerIDSize], 0xAB);  // nothing beyond the area
}

}  // namespace
