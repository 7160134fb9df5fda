// The link as a client meets it: encryption at level 4, compressed requests, the request
// log, several connections at once, and the dump at exit.
#include <thread>

#include "StandinFixture.h"
#include "StandinProcess.h"

using rawclient::Answer;
using rawclient::Bytes;
using rawclient::Client;
using rawclient::Key;

namespace {

// Runs the server as a separate process and talks to it through raw client connections, checking
// what travels on the link and what the process leaves behind. The encryption tests hand this key,
// 64 hexadecimal digits for 32 bytes, to both sides; the server gets it from the environment or
// from a file. The log and dump tests stop the server before they read its files. The last test
// runs the program with bad input and expects exit code 1.
const char kKey[] = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

TEST(StandinLink, Level4EncryptsEveryReplyAndReadsEncryptedRequests) {
  Standin s({"--level", "4"}, {{"KRVOLINKKEY", kKey}});
  ASSERT_TRUE(s.started());
  Client c(s.port());
  c.SetKey(kKey);
  // The first request goes out in clear; its reply already says level 4.
  Answer a = c.Call(40);
  EXPECT_EQ(a.level, 4);
  // The client turns encryption on from the level in the reply, so the logon below depends on this
  // first call.
  EXPECT_TRUE(c.encrypting);
  a = c.Logon("batch", "secret");  // sent encrypted (and compressed first)
  ASSERT_EQ(a.code, 0);
  EXPECT_EQ(a.level, 4);
  EXPECT_EQ(a.data.size(), 28u);
  EXPECT_EQ(a.pad, 4);  // 28 bytes travel as 32
  // A 44-byte header plus the padded 32 bytes gives 76.
  EXPECT_EQ(a.totalLength, 44u + 32);

  a = c.Call(13, Bytes{'C', '0', '0', '1', 'L', 'T', 'O', '5'}, 4);
  ASSERT_EQ(a.code, 0);
  EXPECT_EQ(a.count, 4u);
  // The reply was compressed before it was encrypted; encrypted bytes would hardly shrink.
  EXPECT_GT(a.saving, 0u);
  EXPECT_EQ(a.text(0, 10), "BOX0001");

  // A request encrypted with another key decrypts to garbage: refused, the server stays up.
  Client wrong(s.port());
  wrong.SetKey(std::string(64, 'F'));
  // Set by hand because no reply has switched it on yet; otherwise the logon would go out in clear
  // and the wrong key would not be used.
  wrong.encrypting = true;
  // Just a nonzero code is expected, as the outcome depends on what the garbage looks like.
  EXPECT_NE(wrong.Logon("batch", "secret").code, 0);
  EXPECT_EQ(Client(s.port()).Call(40).code, 0);
}

TEST(StandinLink, Level4NeedsTheKey) {
  vtest::RunOptions o;
  o.args = {"--fixture", vtest::FixturePath("standin-basic.cfg"), "--port", "0", "--level", "4"};
  // Keeps a key in the environment of the test run from letting the server start.
  o.unsetEnv = {"KRVOLINKKEY"};
  o.env = {{"KRVOLINKKEYFILE", "/nonexistent/link.key"}};
  vtest::RunResult r = vtest::RunProgram("vellamorn-standin", o);
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  EXPECT_NE(r.err.find("link key"), std::string::npos) << r.err;

  vtest::TempDir dir;
  // The line end after the key must not count as part of it.
  vtest::WriteFile(dir.File("link.key"), std::string(kKey) + "\n");
  Standin s({"--level", "4"}, {{"KRVOLINKKEYFILE", dir.File("link.key")}});
  ASSERT_TRUE(s.started());
  Client c(s.port());
  c.SetKey(kKey);
  // Tells the client that the link is at level 4, so that the logon is sent encrypted.
  c.Call(40);
  EXPECT_EQ(c.Logon("batch", "secret").code, 0);
  // The key is never written anywhere the server writes.
  s.Stop();
  // 0A0B0C are bytes 10 to 12 of the key, a piece long enough to recognise it.
  EXPECT_EQ(s.process().StandardError().find("0A0B0C"), std::string::npos);
}

TEST(StandinLink, RequestLogHasEveryRequestWithoutPasswords) {
  vtest::TempDir dir;
  Standin s({"--request-log", dir.File("requests.log")});
  ASSERT_TRUE(s.started());
  {
    auto c = s.LoggedOn();
    c->Call(13, Bytes{'C', '0', '0', '1', 'L', 'T', 'O', '5'}, 132, 64);
    c->Call(250);
  }
  s.Stop();
  std::string log = vtest::ReadFile(dir.File("requests.log"));
  std::vector<std::string> lines;
  // Splits at line ends; a last line without one would not be counted.
  for (size_t at = 0, nl; (nl = log.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(log.substr(at, nl - at));
  // Logon, list and the unknown function. The check is fatal because the lines are indexed below.
  ASSERT_EQ(lines.size(), 3u) << log;
  EXPECT_EQ(lines[0].substr(0, 61),
            "function=33 flags=0x00006000 argument=0 length=620 rc=0 data=");
  EXPECT_NE(lines[0].find("6261746368"), std::string::npos);  // the user id "batch"
  // Masked bytes show as two letters each, so 32 of them cover 16 bytes and the length of the data
  // stays readable.
  EXPECT_NE(lines[0].find(std::string(32, 'x')), std::string::npos);
  EXPECT_EQ(lines[0].find("5ebe2294"), std::string::npos);  // the digest of "secret"
  // The flags hold 132, which is 0x84, beside the 0x6000 also seen in the other lines. The data is
  // "C001LTO5" in hexadecimal.
  EXPECT_EQ(lines[1],
            "function=13 flags=0x00006084 argument=64 length=8 rc=0 data=433030314c544f35");
  EXPECT_EQ(lines[2], "function=250 flags=0x00006000 argument=0 length=0 rc=1 data=");
}

TEST(StandinLink, ConnectionsAtOnceShareOneState) {
  vtest::TempDir dir;
  Standin s({"--dump", dir.File("dump.cfg")});
  ASSERT_TRUE(s.started());
  auto held = s.LoggedOn();  // stays open while the others come and go
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is copied since the loop goes on changing it; the server can be shared by
    // reference because the threads are joined before it ends.
    threads.emplace_back([&s, t] {
      auto c = s.LoggedOn();
      for (int i = 0; i < 20; ++i) {
        // Names run from T0V0 to T7V19, so no two threads add the same volume.
        Bytes u = Key("C001", "LTO6", "T" + std::to_string(t) + "V" + std::to_string(i));
        u.resize(320, 0);
        EXPECT_EQ(c->Call(11, u).code, 0);
      }
    });
  }
  for (auto& t : threads) t.join();
  Answer a = held->Call(13, Bytes{'C', '0', '0', '1', 'L', 'T', 'O', '6'}, 4);
  // One volume from the fixture plus 8 * 20 added ones, seen from a connection opened before them.
  EXPECT_EQ(a.count, 1u + 8 * 20);
  EXPECT_EQ(s.Stop(), 0);
  standin::State st;
  std::string error;
  ASSERT_TRUE(standin::LoadFixture(dir.File("dump.cfg"), st, error)) << error;
  // Each added volume takes one identifier, so 161 shows that no two threads got the same number.
  EXPECT_EQ(st.server.nextIdentifier, 1u + 8 * 20);
  EXPECT_EQ(st.volumes.size(), 6u + 8 * 20);
}

TEST(StandinLink, BadOptionsAndFixturesEndWithOne) {
  vtest::TempDir dir;
  vtest::WriteFile(
      dir.File("typo.cfg"),
      "volumes = ( { customer = \"C1\"; media = \"M\"; volume = \"V\"; flgs = \"M\"; } );\n");
  // The list is never closed, and the error must name the line.
  vtest::WriteFile(dir.File("syntax.cfg"), "customers = ( { id = \"C1\" } ;\n");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--port", "0"}, "--fixture"},
      {{"--fixture", dir.File("typo.cfg"), "--port", "0"}, "flgs"},
      {{"--fixture", dir.File("syntax.cfg"), "--port", "0"}, "line 1"},
      {{"--fixture", dir.File("none.cfg"), "--port", "0"}, "none.cfg"},
      {{"--fixture", vtest::FixturePath("standin-basic.cfg"), "--level", "5"}, "level"},
      {{"--fixture", vtest::FixturePath("standin-basic.cfg"), "--fault", "12"}, "fault"},
      {{"--fixture", vtest::FixturePath("standin-basic.cfg"), "--bogus"}, "--bogus"},
  };
  for (const Case& c : cases) {
    vtest::RunOptions o;
    o.args = c.args;
    vtest::RunResult r = vtest::RunProgram("vellamorn-standin", o);
    EXPECT_EQ(r.exitCode, 1) << c.message << ": " << r.Describe();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A refused start reports on standard error and leaves standard output empty.
    EXPECT_TRUE(r.out.empty());
  }
}

}  // namespace
