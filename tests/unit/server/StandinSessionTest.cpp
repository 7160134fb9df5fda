// Registration, logon, ping, identification, inheritance and password reset over real sockets.
#include <arpa/inet.h>

#include "StandinProcess.h"

using rawclient::Bytes;
using rawclient::Client;

namespace {

// Opens raw connections to a server process and checks what a session may do before and after
// logon, and what the server remembers between sessions. Most tests build a request as a zeroed
// buffer, copy fields to fixed offsets and compare the reply code. Logon state belongs to a
// connection, while users, passwords and registrations belong to the server, so a change made on
// one connection is tested from a new one. Two tests also read the dump file for what was kept.
TEST(StandinSession, OnlyPingRegistrationAndLogonBeforeLogon) {
  Standin s({});
  ASSERT_TRUE(s.started());
  Client c(s.port());
  EXPECT_EQ(c.Call(40).code, 0);
  Bytes reg(32, 0);
  std::copy_n("KRVO", 4, reg.begin());
  reg[4] = 0x00, reg[5] = 0x11, reg[6] = 0x22;
  std::copy_n("Dec 17 2025", 11, reg.begin() + 12);
  EXPECT_EQ(c.Call(96, reg).code, 0);
  rawclient::Answer a = c.Call(3, {}, 4);
  // The refusal is a real reply with code 28, not a closed connection, so the calls after it can
  // use the same client.
  EXPECT_TRUE(a.received);
  EXPECT_EQ(a.code, 28);
  EXPECT_EQ(c.Call(12, rawclient::Key("C001", "LTO5", "VOL001")).code, 28);
  EXPECT_EQ(c.Call(36).code, 28);
  // An unknown function is answered, not dropped, before and after logon.
  EXPECT_EQ(c.Call(199).code, 1);
  EXPECT_EQ(c.Logon("batch", "secret").code, 0);
  EXPECT_EQ(c.Call(199).code, 1);
  EXPECT_EQ(c.Call(0).code, 1);
  // The same request that got 28 above.
  EXPECT_EQ(c.Call(3, {}, 4).code, 0);
}

TEST(StandinSession, LogonChecksUserAndDigest) {
  Standin s({});
  ASSERT_TRUE(s.started());
  // Code 22 stands for an unknown or empty user, 23 for a known user with the wrong password.
  // "Secret" shows that case counts.
  struct Case {
    const char* user;
    const char* password;
    uint8_t code;
  } cases[] = {
      {"batch", "secret", 0},  {"batch", "Secret", 23},           {"nobody", "secret", 22},
      {"", "secret", 22},      {"ops@example.com", "mail-pw", 0}, {"admin", "root-pw", 0},
      {"admin", "secret", 23},
  };
  for (const Case& k : cases) {
    // A new connection for each case, so an earlier successful logon cannot hide a refusal.
    Client c(s.port());
    EXPECT_EQ(c.Logon(k.user, k.password).code, k.code) << k.user << "/" << k.password;
    // A refused logon leaves the connection unusable for other requests.
    if (k.code) {
      EXPECT_EQ(c.Call(3).code, 28);
    }
  }
}

TEST(StandinSession, LogonReplyCarriesLastLogonAddressAndInheritance) {
  Standin s({});
  ASSERT_TRUE(s.started());
  // Taken before the first logon, whose time the next logon reports.
  const uint32_t before = static_cast<uint32_t>(time(nullptr));
  Client first(s.port());
  rawclient::Answer a = first.Logon("batch", "secret");
  ASSERT_EQ(a.code, 0);
  ASSERT_EQ(a.data.size(), 28u);
  // Time and address still come from the fixture here: the reply describes the logon before this
  // one.
  EXPECT_EQ(rawclient::Get32(a.data, 0), 1700000000u);
  // The highest byte of the stored address comes first, so 0x0A010203 arrives as 10, 1, 2, 3.
  EXPECT_EQ(Bytes(a.data.begin() + 8, a.data.begin() + 12), (Bytes{10, 1, 2, 3}));
  EXPECT_EQ(a.data[17] & 0x08, 0x08);

  // The next logon sees this one: its time, from the loopback address.
  Client second(s.port());
  a = second.Logon("batch", "secret");
  ASSERT_EQ(a.code, 0);
  // Not an exact match, because the clock may have moved on between taking the time and the logon.
  EXPECT_GE(rawclient::Get32(a.data, 0), before);
  EXPECT_EQ(Bytes(a.data.begin() + 8, a.data.begin() + 12), (Bytes{127, 0, 0, 1}));

  Client other(s.port());
  a = other.Logon("admin", "root-pw");
  // This bit is set for batch and clear for admin, in line with function 178, which accepts batch
  // and refuses admin.
  EXPECT_EQ(a.data[17] & 0x08, 0);
}

TEST(StandinSession, LogonWithoutDigestComparesTheClearPassword) {
  Standin s({});
  ASSERT_TRUE(s.started());
  for (bool right : {true, false}) {
    Client c(s.port());
    // Filled by hand so that no digest is put in: user at 8, clear password at 24 and again at
    // 364. The zeroed buffer also ends the copied texts.
    Bytes d(620, 0);
    std::copy_n("batch", 5, d.begin() + 8);
    std::string pw = right ? "secret" : "wrong";
    std::copy(pw.begin(), pw.end(), d.begin() + 24);
    std::copy(pw.begin(), pw.end(), d.begin() + 364);
    rawclient::Put32(d, 40, 32);
    EXPECT_EQ(c.Call(33, d).code, right ? 0 : 23);
  }
}

TEST(StandinSession, ServerIdInheritanceAndWrongSizes) {
  Standin s({});
  ASSERT_TRUE(s.started());
  auto c = s.LoggedOn();
  rawclient::Answer a = c->Call(36);
  ASSERT_EQ(a.code, 0);
  EXPECT_EQ(a.data.size(), 1128u);
  EXPECT_EQ(a.text(20, 20), "Standin Test");
  EXPECT_GT(a.saving, 0u);  // 1128 mostly zero bytes travel compressed

  EXPECT_EQ(c->Call(178, rawclient::Text("batch", 16)).code, 0);
  EXPECT_EQ(c->Call(178, rawclient::Text("admin", 16)).code, 40);
  // A user that does not exist gets 49, apart from the 40 for one that exists without inheritance.
  EXPECT_EQ(c->Call(178, rawclient::Text("ghost", 16)).code, 49);
  // This and the next two requests are one byte short of 16, 620 and 18. A wrong size is refused
  // with 14, not padded.
  EXPECT_EQ(c->Call(178, rawclient::Text("batch", 15)).code, 14);
  EXPECT_EQ(c->Call(33, Bytes(619, 0)).code, 14);
  EXPECT_EQ(c->Call(12, Bytes(17, 0)).code, 14);
  // The connection goes on after refused requests.
  EXPECT_EQ(c->Call(40).code, 0);
}

Bytes ResetData(const std::string& user, const std::string& previous, const std::string& fresh) {
  Bytes d(288, 0);
  std::copy(user.begin(), user.end(), d.begin());
  // An empty previous password leaves bytes 16 to 31 zero, and an empty user leaves the first 16
  // zero, which the test below uses for the user's own account.
  if (!previous.empty()) {
    Bytes digest = rawclient::Md5(previous);
    std::copy(digest.begin(), digest.end(), d.begin() + 16);
  }
  std::copy(fresh.begin(), fresh.end(), d.begin() + 32);
  return d;
}

TEST(StandinSession, ResetPassword) {
  vtest::TempDir dir;
  Standin s({"--dump", dir.File("dump.cfg")});
  ASSERT_TRUE(s.started());
  {
    auto c = s.LoggedOn();
    // The three refused resets must change nothing; the fourth succeeds only because "secret" is
    // still the valid previous password.
    EXPECT_EQ(c->Call(73, ResetData("", "wrong", "new-pw")).code, 69);
    EXPECT_EQ(c->Call(73, ResetData("admin", "", "x")).code, 40);  // batch is no administrator
    EXPECT_EQ(c->Call(73, ResetData("", "secret", "")).code, 70);
    EXPECT_EQ(c->Call(73, ResetData("", "secret", "new-pw")).code, 0);
  }
  EXPECT_EQ(Client(s.port()).Logon("batch", "secret").code, 23);
  EXPECT_EQ(Client(s.port()).Logon("batch", "new-pw").code, 0);
  {
    auto admin = s.LoggedOn("admin", "root-pw");
    EXPECT_EQ(admin->Call(73, ResetData("ghost", "", "x")).code, 49);
    // An administrator may reset another user without giving the previous password.
    EXPECT_EQ(admin->Call(73, ResetData("batch", "", "third")).code, 0);
  }
  EXPECT_EQ(Client(s.port()).Logon("batch", "third").code, 0);
  // The dump keeps the digest of a reset password, never the password.
  std::string dump = vtest::ReadFile(dir.File("dump.cfg"));
  // The server is still running here, so the dump must already hold the last reset at this point,
  // not just after a stop.
  EXPECT_EQ(dump.find("third"), std::string::npos);
  // A user whose password was not reset keeps it in clear, as the fixture gave it.
  EXPECT_NE(dump.find("password = \"root-pw\""), std::string::npos);
}

TEST(StandinSession, RegistrationIsKept) {
  vtest::TempDir dir;
  Standin s({"--dump", dir.File("dump.cfg")});
  ASSERT_TRUE(s.started());
  Client c(s.port());
  Bytes reg(32, 0);
  std::copy_n("KRVO", 4, reg.begin());
  // Six address bytes and two zero bytes, which the dump shows as 16 hexadecimal digits.
  Bytes mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0, 0};
  std::copy(mac.begin(), mac.end(), reg.begin() + 4);
  std::copy_n("Dec 17 2025", 11, reg.begin() + 12);
  EXPECT_EQ(c.Call(96, reg).code, 0);
  // One byte short of the 32 that a registration takes.
  EXPECT_EQ(c.Call(96, Bytes(31, 0)).code, 14);
  std::string dump = vtest::ReadFile(dir.File("dump.cfg"));
  EXPECT_NE(dump.find("machine = \"0011223344550000\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("build = \"Dec 17 2025\""), std::string::npos);
}

}  // namespace
