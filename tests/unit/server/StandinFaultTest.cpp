// Fault injection and bad client input: the server answers or closes, and stays up.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "StandinProcess.h"

using rawclient::Answer;
using rawclient::Bytes;
using rawclient::Client;
using rawclient::Key;

namespace {

Bytes Header(uint32_t total, uint8_t function, uint8_t pad, uint32_t flags, uint32_t length,
             uint32_t saving = 0) {
  Bytes h(28, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  put(0, total);
  h[4] = function;
  h[5] = pad;
  h[6] = 1;
  h[7] = 3;
  put(8, flags);
  put(16, length);
  put(20, saving);
  return h;
}

// After any abuse the server still serves a new connection.
void ExpectAlive(Standin& s) {
  Client c(s.port());
  ASSERT_TRUE(c.connected());
  EXPECT_EQ(c.Call(40).code, 0);
  EXPECT_EQ(c.Logon("batch", "secret").code, 0);
}

TEST(StandinFault, ReturnCodeAfterNCalls) {
  Standin s({"--fault", "12:44:2"});
  ASSERT_TRUE(s.started());
  auto c = s.LoggedOn();
  EXPECT_EQ(c->Call(12, Key("C001", "LTO5", "VOL001")).code, 0);
  EXPECT_EQ(c->Call(12, Key("C001", "LTO5", "VOL001")).code, 0);
  Answer a = c->Call(12, Key("C001", "LTO5", "VOL001"));
  EXPECT_EQ(a.code, 44);
  EXPECT_TRUE(a.data.empty());
  EXPECT_EQ(c->Call(12, Key("C001", "LTO5", "VOL001")).code, 44);
  EXPECT_EQ(c->Call(40).code, 0);
}

TEST(StandinFault, UpdateVolumeRulesFromTheFixture) {
  vtest::TempDir dir;
  std::string fixture = vtest::ReadFile(vtest::FixturePath("standin-basic.cfg")) +
                        "faults = ( { function = 15; code = 58; volume = \"VOL001\"; },\n"
                        "           { function = 15; code = 16; volume = \"VOL002\"; },\n"
                        "           { function = 12; code = 47; after = 1; times = 1; } );\n";
  vtest::WriteFile(dir.File("f.cfg"), fixture);
  Standin s({}, {}, dir.File("f.cfg"));
  ASSERT_TRUE(s.started());
  auto c = s.LoggedOn();
  Bytes stored;
  for (const char* volume : {"VOL001", "VOL002", "VOL003"}) {
    Bytes u = Key("C001", "LTO5", volume);
    u.resize(20, 0);
    u.resize(320, 0x33);
    // A fixture volume without an update stamp takes an update that carries none.
    std::fill(u.begin() + 44, u.begin() + 52, 0);
    Answer a = c->Call(15, u);
    EXPECT_EQ(a.code, std::string(volume) == "VOL001"   ? 58
                      : std::string(volume) == "VOL002" ? 16
                                                        : 0);
  }
  // 58 stored the update, 16 did not. The second Get-Volume answers 47, once.
  stored = c->Call(12, Key("C001", "LTO5", "VOL001")).data;
  ASSERT_EQ(stored.size(), 300u);
  std::fill(stored.begin() + 24, stored.begin() + 32, 0x33);
  EXPECT_EQ(stored, Bytes(300, 0x33));
  Answer a = c->Call(12, Key("C001", "LTO5", "VOL002"));
  EXPECT_EQ(a.code, 47);
  a = c->Call(12, Key("C001", "LTO5", "VOL002"));
  EXPECT_EQ(a.code, 0);
  EXPECT_NE(a.data, Bytes(300, 0x33));
}

TEST(StandinFault, ShortCutAndDisagreeingReplies) {
  Standin s({"--short-reply", "3", "--cut-reply", "8:10", "--bad-length", "177", "--close", "36"});
  ASSERT_TRUE(s.started());
  {
    auto c = s.LoggedOn();
    EXPECT_FALSE(c->Call(3, {}, 4).received);  // the header promises more than comes
  }
  {
    auto c = s.LoggedOn();
    EXPECT_FALSE(c->Call(8, rawclient::Text("C001", 4), 4).received);
  }
  {
    auto c = s.LoggedOn();
    EXPECT_FALSE(c->Call(36).received);
    EXPECT_TRUE(c->ClosedByPeer());
  }
  {
    auto c = s.LoggedOn();
    Answer a = c->Call(177, Key("C001", "LTO5", "VOL001"));
    ASSERT_TRUE(a.received);
    EXPECT_EQ(a.totalLength, 44u + 4);
    EXPECT_EQ(a.dataLength, 4u + 8);
    EXPECT_EQ(c->Call(40).code, 0);  // the connection goes on
  }
  ExpectAlive(s);
}

TEST(StandinFault, RequestsSplitAndJoinedOnTheWire) {
  Standin s({});
  ASSERT_TRUE(s.started());
  Client c(s.port());
  // Two requests in one write are answered in order.
  Bytes two = Header(28, 40, 0, 0x6000, 0);
  Bytes bad = Header(28, 199, 0, 0x6000, 0);
  two.insert(two.end(), bad.begin(), bad.end());
  ASSERT_TRUE(c.SendRaw(two));
  EXPECT_EQ(c.Receive().code, 0);
  EXPECT_EQ(c.Receive().code, 1);
  // A request that arrives in several reads is answered once it is whole.
  Bytes get = Header(28 + 18, 12, 0, 0x6000, 18);
  Bytes key = Key("C001", "LTO5", "VOL001");
  get.insert(get.end(), key.begin(), key.end());
  for (size_t cut : {3u, 20u, 40u}) {
    ASSERT_TRUE(c.SendRaw(Bytes(get.begin(), get.begin() + cut)));
    usleep(20000);
    ASSERT_TRUE(c.SendRaw(Bytes(get.begin() + cut, get.end())));
    EXPECT_EQ(c.Receive().code, 28);  // not logged on
  }
}

TEST(StandinFault, CloseAfterNRequests) {
  Standin s({"--close-after", "2"});
  ASSERT_TRUE(s.started());
  Client c(s.port());
  EXPECT_EQ(c.Call(40).code, 0);
  EXPECT_EQ(c.Call(40).code, 0);
  EXPECT_TRUE(c.ClosedByPeer());
  ExpectAlive(s);
}

TEST(StandinFault, BadInputIsAnsweredOrClosed) {
  Standin s({});
  ASSERT_TRUE(s.started());
  {
    // A header cut short, then the client goes away.
    Client c(s.port());
    ASSERT_TRUE(c.SendRaw(Bytes{0, 0, 0, 28, 40, 0}));
  }
  {
    // Lengths that disagree: 14, then the connection ends.
    Client c(s.port());
    ASSERT_TRUE(c.SendRaw(Header(28 + 10, 40, 0, 0x6000, 12)));
    Answer a = c.Receive();
    EXPECT_EQ(a.code, 14);
    EXPECT_TRUE(c.ClosedByPeer());
  }
  {
    // A total under the header size.
    Client c(s.port());
    ASSERT_TRUE(c.SendRaw(Header(20, 40, 0, 0x6000, 0)));
    EXPECT_EQ(c.Receive().code, 14);
  }
  {
    // Data over 64 MiB: refused before it is read.
    Client c(s.port());
    uint32_t big = (64u << 20) + 1;
    ASSERT_TRUE(c.SendRaw(Header(28 + big, 40, 0, 0x6000, big)));
    EXPECT_EQ(c.Receive().code, 14);
    EXPECT_TRUE(c.ClosedByPeer());
  }
  {
    // Encrypted data without a link key; then data that does not expand. The connection goes on.
    Client c(s.port());
    Bytes h = Header(28 + 32, 40, 16, 0xE000, 16);
    h.resize(28 + 32, 0xAB);
    ASSERT_TRUE(c.SendRaw(h));
    EXPECT_EQ(c.Receive().code, 23);
    h = Header(28 + 8, 33, 0, 0x6000, 8, 612);
    h.resize(28 + 8, 0x55);
    ASSERT_TRUE(c.SendRaw(h));
    EXPECT_EQ(c.Receive().code, 45);
    EXPECT_EQ(c.Call(40).code, 0);
  }
  {
    // Data cut short: the client ends mid-request.
    Client c(s.port());
    Bytes h = Header(28 + 620, 33, 0, 0x6000, 620);
    h.resize(100, 0);
    ASSERT_TRUE(c.SendRaw(h));
  }
  {
    // A client that resets the connection.
    Client c(s.port());
    EXPECT_EQ(c.Call(40).code, 0);
    c.Reset();
  }
  ExpectAlive(s);
}

}  // namespace
