/*
 * Drives QelTCPClient against a Peer at the other end of its connection, and checks both the bytes
 * that go out and what becomes of the replies. A request is a 28-byte header with data, a reply a
 * 44-byte header with data. Data is compressed first and then encrypted, the latter once a reply
 * at level 4 has switched it on. A request that could not be sent gives 25 and an unusable reply
 * gives 15. The latter also ends the connection, so a test that goes on after one takes a new
 * client. The last test compares the reused deflater with zlib's own compress2.
 */
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstring>
#include <random>
#include <thread>

#include "Harness.h"
#include "LinkPeer.h"
#include "QelBatch.h"
#include "QelBatchFrame.h"
#include "QelTCPClient.h"

namespace {

using linktest::Bytes;
using linktest::GetBE;
using linktest::Peer;
using linktest::WireReply;

// One fixed key for the whole file: data encrypted with the fixture's client can then be read by
// other clients given the same key.
const QelLinkKey kKey = [] {
  QelLinkKey key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 3);
  return key;
}();

// The standard fixes the output of mt19937, so a seed gives the same bytes on each platform and a
// failure can be repeated.
Bytes Random(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(gen());
  return out;
}

Bytes Compress(const Bytes& data) {
  // compressBound gives the largest size the result can have. compress2 then puts the real size
  // into length, and the buffer is cut to it.
  uLongf length = compressBound(data.size());
  Bytes out(length);
  compress2(out.data(), &length, data.data(), data.size(), 9);
  out.resize(length);
  return out;
}

// The caller must know the expanded size, which in a request is data length plus saving. A stream
// that yields fewer or more bytes fails one of the two checks.
Bytes Uncompress(const uint8_t* data, size_t size, size_t expanded) {
  Bytes out(expanded);
  uLongf length = expanded;
  EXPECT_EQ(uncompress(out.data(), &length, data, size), Z_OK);
  EXPECT_EQ(length, expanded);
  return out;
}

// The client holds the key from the start but sends in clear until its state asks for encryption.
// It is declared before peer because peer is built from it.
class Transport : public ::testing::Test {
 protected:
  void SetUp() override {
    client.osCode = 1;
    ASSERT_TRUE(QELAES_InitWithKey(&client.aes, kKey));
  }
  // The request only points at the data, so the data must live until Send has returned. Without
  // data the pointer is null.
  QelTCPRequest Request(uint8_t function, const Bytes& data) {
    QelTCPRequest request;
    request.functionCode = function;
    request.protocolLevel = 3;
    request.dataLength = static_cast<uint32_t>(data.size());
    request.data = data.empty() ? nullptr : data.data();
    return request;
  }
  // Sends with the given reply already waiting; returns the request as it went out.
  QelTCPReply Exchange(const QelTCPRequest& request, const WireReply& answer, Bytes& sent) {
    peer.Write(answer.Encode());
    QelTCPReply reply = client.Send(request);
    sent = peer.ReadRequest();
    return reply;
  }
  // The result is longer than the input when that does not fill the last block. Callers work out
  // the pad byte as the difference of the two sizes.
  Bytes Encrypt(const Bytes& data) {
    Bytes out;
    EXPECT_TRUE(client.aes.Encrypt(data.data(), data.size(), out));
    return out;
  }
  Bytes Decrypt(const uint8_t* data, size_t size) {
    Bytes out(size);
    EXPECT_TRUE(client.aes.Decrypt(data, size, out.data()));
    return out;
  }

  QelTCPClient client;
  Peer peer{client};
};

TEST_F(Transport, RequestHeaderIsBigEndianAnd28Bytes) {
  Bytes data = {'A', 'B', 'C', 0, 1, 2};
  QelTCPRequest request = Request(12, data);
  request.flags = 4;
  request.optionalArgument = 0x01020304;
  request.totalLength = 999;  // ignored
  Bytes sent;
  QelTCPReply reply = Exchange(request, {}, sent);
  EXPECT_EQ(reply.returnCode, 0);
  // The total of 34 is 28 + 6. The flags become 4 | 0x6000 = 0x6004, and the byte before the level
  // is the client's osCode.
  const Bytes expected = {0,   0,   0,    34,   12, 0, 1, 3,  // total, function, pad, OS, level
                          0,   0,   0x60, 0x04,               // flags | 0x2000 | 0x4000
                          1,   2,   3,    4,                  // optional argument
                          0,   0,   0,    6,                  // data length
                          0,   0,   0,    0,                  // saving
                          0,   0,   0,    0,                  // reserved
                          'A', 'B', 'C',  0,    1,  2};
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(request.totalLength, 999u);  // the caller's header is left alone
  EXPECT_EQ(request.flags, 4u);
}

// Tests both sides of the limit: 64 zeros would shrink well but go out unchanged, while 65 are
// compressed. The data length then gives the compressed size and the saving the difference, so
// their sum is always the original size.
TEST_F(Transport, CompressesOnlyAbove64BytesAndOnlyWhenSmaller) {
  Bytes sent;
  Bytes zeros64(64, 0);
  Exchange(Request(15, zeros64), {}, sent);
  EXPECT_EQ(GetBE(sent, 16), 64u);
  EXPECT_EQ(GetBE(sent, 20), 0u);

  Bytes zeros65(65, 0);
  Exchange(Request(15, zeros65), {}, sent);
  uint32_t length = GetBE(sent, 16), saving = GetBE(sent, 20);
  EXPECT_LT(length, 65u);
  EXPECT_EQ(length + saving, 65u);
  EXPECT_EQ(GetBE(sent, 0), 28 + length);
  EXPECT_EQ(Uncompress(sent.data() + 28, length, 65), zeros65);
  // Only this second exchange has saved anything so far, so the running total equals its saving.
  EXPECT_EQ(client.bytesSaved, saving);

  Bytes noise = Random(65, 1);  // does not shrink: goes out as it is
  Exchange(Request(15, noise), {}, sent);
  EXPECT_EQ(GetBE(sent, 16), 65u);
  EXPECT_EQ(GetBE(sent, 20), 0u);
  EXPECT_EQ(Bytes(sent.begin() + 28, sent.end()), noise);
}

TEST_F(Transport, EncryptedRequestsAfterAnEncryptedReply) {
  Bytes sent;
  Bytes data = Random(33, 2);
  // First request goes out in clear; the reply at level 4 is itself encrypted.
  Bytes replyData = Random(40, 3);
  WireReply answer;
  answer.level = 4;
  answer.data = Encrypt(replyData);
  // The 40 bytes encrypt to 64, so the pad byte is 24 and tells the client how much to cut off.
  answer.pad = static_cast<uint8_t>(answer.data.size() - replyData.size());
  QelTCPReply reply = Exchange(Request(12, data), answer, sent);
  EXPECT_EQ(GetBE(sent, 8) & kQelTCPFlagEncrypted, 0u);
  ASSERT_EQ(reply.returnCode, 0);
  ASSERT_EQ(reply.dataLength, 40u);
  EXPECT_EQ(Bytes(reply.data(), reply.data() + 40), replyData);
  // Receiving the reply at level 4 has set this state; the test did not.
  EXPECT_TRUE(client.state & kQelTCPStateEncrypt);

  // 33 bytes go out as 64 with pad count 31; the data length stays 33.
  WireReply empty;
  empty.level = 4;
  reply = Exchange(Request(12, data), empty, sent);
  ASSERT_EQ(reply.returnCode, 0);
  ASSERT_EQ(sent.size(), 28u + 64);
  // The total counts the padding, the data length does not: 28 + 33 + 31 = 92.
  EXPECT_EQ(GetBE(sent, 0), 28u + 33 + 31);
  EXPECT_EQ(sent[5], 31);
  EXPECT_EQ(GetBE(sent, 16), 33u);
  EXPECT_TRUE(GetBE(sent, 8) & kQelTCPFlagEncrypted);
  Bytes plain = Decrypt(sent.data() + 28, 64);
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 33), data);
}

// The first reply at level 4 turns encryption on; a reply that then says the link is in clear
// (forged, or a downgrade) is a failed reply and ends the connection: nothing more goes out,
// least of all in clear.
TEST_F(Transport, EncryptionNeverDropsBackToClearText) {
  // Each case lists the levels of successive replies and the code that Send must return for each
  // of them.
  struct Case {
    std::vector<uint8_t> levels;
    std::vector<uint8_t> codes;
  } cases[] = {
      {{3, 3, 4, 4}, {0, 0, 0, 0}},
      {{4, 3}, {0, kKRVO10ReceiveFailed}},
      {{3, 4, 3}, {0, 0, kKRVO10ReceiveFailed}},
  };
  const Bytes data = Random(33, 2);
  for (const Case& c : cases) {
    for (const size_t size : {size_t{0}, size_t{40}}) {  // replies without and with data
      SCOPED_TRACE(::testing::Message() << "levels " << c.levels.size() << " last "
                                        << int{c.levels.back()} << " size " << size);
      // A new client for each run, because encryption once switched on stays on and a refused
      // reply closes the connection.
      QelTCPClient other;
      ASSERT_TRUE(QELAES_InitWithKey(&other.aes, kKey));
      Peer otherPeer(other);
      bool encrypted = false;
      for (size_t i = 0; i < c.levels.size(); ++i) {
        WireReply answer;
        answer.level = c.levels[i];
        const Bytes replyData = Random(size, static_cast<unsigned>(i));
        // A level 4 reply without data has nothing to encrypt and stays a bare header.
        answer.data = answer.level >= 4 && size != 0 ? Encrypt(replyData) : replyData;
        answer.pad = static_cast<uint8_t>(answer.data.size() - replyData.size());
        otherPeer.Write(answer.Encode());
        QelTCPReply reply = other.Send(Request(12, data));
        const Bytes sent = otherPeer.ReadRequest();
        // Compared before encrypted is updated: a reply can change only the requests after it, so
        // the one that brought level 4 still went out in clear.
        EXPECT_EQ((GetBE(sent, 8) & kQelTCPFlagEncrypted) != 0, encrypted) << i;
        ASSERT_EQ(reply.returnCode, c.codes[i]) << i;
        if (reply.returnCode == 0) {
          EXPECT_EQ(Bytes(reply.data(), reply.data() + reply.dataLength), replyData);
        }
        encrypted = encrypted || answer.level >= 4;
      }
      const bool dropped = c.codes.back() != 0;
      EXPECT_EQ(other.encryptionDropped, dropped);
      // The state stays set after the refused reply, so the client does not fall back to clear
      // text.
      EXPECT_EQ((other.state & kQelTCPStateEncrypt) != 0, encrypted);
      if (dropped) {
        EXPECT_EQ(other.Send(Request(12, data)).returnCode, kKRVO10SendFailed);
        EXPECT_TRUE(otherPeer.ReadRequest().empty());
      }
    }
  }
}

TEST_F(Transport, CompressedThenEncrypted) {
  // Set by hand, which saves the exchange that would otherwise switch encryption on.
  client.state |= kQelTCPStateEncrypt;
  Bytes data(320, 'x');
  Bytes sent;
  WireReply answer;
  answer.level = 4;
  Exchange(Request(15, data), answer, sent);
  uint32_t length = GetBE(sent, 16), saving = GetBE(sent, 20);
  EXPECT_EQ(length + saving, 320u);
  // The padding is counted on the compressed size, not on the 320 bytes. After decryption only the
  // first length bytes are the zlib stream, so only those are expanded.
  EXPECT_EQ((length + sent[5]) % 32, 0u);
  Bytes plain = Decrypt(sent.data() + 28, sent.size() - 28);
  EXPECT_EQ(Uncompress(plain.data(), length, 320), data);

  // Without data the request is a bare header, neither flagged nor padded.
  Exchange(Request(40, {}), answer, sent);
  EXPECT_EQ(sent.size(), 28u);
  EXPECT_EQ(GetBE(sent, 8) & kQelTCPFlagEncrypted, 0u);
  EXPECT_EQ(sent[5], 0);
}

TEST_F(Transport, CompressedRepliesAreExpanded) {
  Bytes original(5000, 0);
  for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<uint8_t>(i % 13);
  Bytes packed = Compress(original);
  // Level 3 must come first: after a reply at level 4 the same client would refuse one in clear.
  for (uint8_t level : {3, 4}) {
    WireReply answer;
    answer.level = level;
    answer.data = level >= 4 ? Encrypt(packed) : packed;
    answer.pad = static_cast<uint8_t>(answer.data.size() - packed.size());
    answer.saving = static_cast<uint32_t>(original.size() - packed.size());
    answer.count = 3;
    Bytes sent;
    QelTCPReply reply = Exchange(Request(13, {}), answer, sent);
    ASSERT_EQ(reply.returnCode, 0) << int{level};
    EXPECT_EQ(reply.dataLength, 5000u);
    // The header is rewritten to fit the expanded data, 44 + 5000 with a saving of 0, so a caller
    // cannot tell that the reply came compressed.
    EXPECT_EQ(reply.totalLength - 44, 5000u);
    EXPECT_EQ(reply.compressionSaving, 0u);
    EXPECT_EQ(reply.count, 3u);
    EXPECT_EQ(Bytes(reply.data(), reply.data() + 5000), original);
  }
  // Both rounds gain the same amount, since padding and encryption do not count towards it.
  EXPECT_EQ(client.bytesGained, 2 * (5000 - packed.size()));
}

TEST_F(Transport, ReplyHeaderFields) {
  WireReply answer;
  answer.returnCode = 4;
  answer.feedback = 9;
  answer.ms = 17;
  answer.recordLength = 10;
  answer.available = 5;
  answer.count = 2;
  answer.excluded = 1;
  answer.result = 0xABCDEF01;
  answer.data = Bytes(20, 'z');
  int hooked = 0;
  // Adds up the return codes, so a sum of 4 shows that the hook saw this reply and did not see it
  // twice.
  client.replyHook = [&](QelTCPClient&, const QelTCPReply& r) { hooked += r.returnCode; };
  Bytes sent;
  QelTCPReply reply = Exchange(Request(12, {}), answer, sent);
  EXPECT_EQ(reply.totalLength, 64u);
  EXPECT_EQ(reply.returnCode, 4);
  EXPECT_EQ(reply.feedback, 9);
  EXPECT_EQ(reply.serverLevel, 3);
  EXPECT_EQ(reply.milliseconds, 17u);
  EXPECT_EQ(reply.recordLength, 10u);
  EXPECT_EQ(reply.available, 5u);
  EXPECT_EQ(reply.count, 2u);
  EXPECT_EQ(reply.excluded, 1u);
  EXPECT_EQ(reply.resultIdentifier, 0xABCDEF01u);
  EXPECT_EQ(reply.RecordCount(), 2u);
  EXPECT_EQ(hooked, 4);
  EXPECT_EQ(client.exchanges, 1u);
  EXPECT_EQ(client.bytesSent, 28u);
  // 44 bytes of header and 20 of data, the same as the total in the reply.
  EXPECT_EQ(client.bytesReceived, 64u);

  // A bare 44-byte reply carries no data.
  reply = Exchange(Request(12, {}), WireReply{}, sent);
  EXPECT_EQ(reply.returnCode, 0);
  EXPECT_EQ(reply.dataLength, 0u);
  EXPECT_EQ(reply.data(), nullptr);
}

TEST_F(Transport, RecordsAreBoundedByTheData) {
  WireReply answer;
  answer.recordLength = 8;
  answer.count = 1000;  // claims far more records than the 20 bytes hold
  answer.data = Bytes(20, 1);
  Bytes sent;
  QelTCPReply reply = Exchange(Request(13, {}), answer, sent);
  // 20 bytes hold two whole records of 8; the 4 bytes left over make no record.
  EXPECT_EQ(reply.RecordCount(), 2u);
  EXPECT_NE(reply.Record(1), nullptr);
  EXPECT_EQ(reply.Record(2), nullptr);
  answer.recordLength = 0;
  // A record length of 0 must give no records rather than a division by zero.
  reply = Exchange(Request(13, {}), answer, sent);
  EXPECT_EQ(reply.RecordCount(), 0u);
  EXPECT_EQ(reply.Record(0), nullptr);
}

// Each malformed reply gives 15, is not counted, and ends the connection.
TEST_F(Transport, MalformedRepliesAreRefused) {
  struct Case {
    const char* name;
    WireReply reply;
  };
  std::vector<Case> cases;
  WireReply tooShort;
  tooShort.total = 43;
  cases.push_back({"total under 44", tooShort});
  WireReply huge;
  // The total is 44 + cap + 1 and fits the data length, so only the cap is left to refuse it.
  huge.total = kQelTCPReplyCap + 45;
  huge.dataLength = kQelTCPReplyCap + 1;
  cases.push_back({"total above the cap", huge});
  WireReply mismatch;
  mismatch.data = Bytes(10, 0);
  mismatch.dataLength = 12;
  cases.push_back({"data length does not add up", mismatch});
  WireReply odd;
  // 33 + 7 = 40 adds up, so what is wrong here is only that 40 is no multiple of 32.
  odd.level = 4;
  odd.data = Bytes(40, 0);
  odd.dataLength = 33;
  odd.pad = 7;
  cases.push_back({"encrypted length not a multiple of 32", odd});
  WireReply badSaving;
  badSaving.data = Compress(Bytes(300, 1));
  // The data expands to 300 bytes, but length and saving together announce 299.
  badSaving.saving = static_cast<uint32_t>(299 - badSaving.data.size());
  cases.push_back({"expanded size differs", badSaving});
  WireReply hugeSaving;
  hugeSaving.data = Bytes(10, 0);
  // 10 + 0xFFFFFFF0 still fits in 32 bits, so the sum does not wrap to a small number and is
  // refused for its size.
  hugeSaving.saving = 0xFFFFFFF0u;
  cases.push_back({"saving above the cap", hugeSaving});
  WireReply garbage;
  // Bytes of 0x55 do not form a zlib header, so expansion fails although the announced 110 bytes
  // would be acceptable.
  garbage.data = Bytes(10, 0x55);
  garbage.saving = 100;
  cases.push_back({"data that does not decompress", garbage});

  for (const auto& c : cases) {
    QelTCPClient fresh;
    Peer p(fresh);
    int hooked = 0;
    // A refused reply must not reach the hook, whose users would take it for an answer from the
    // server.
    fresh.replyHook = [&](QelTCPClient&, const QelTCPReply&) { ++hooked; };
    p.Write(c.reply.Encode());
    QelTCPReply reply = fresh.Send(Request(12, {}));
    EXPECT_EQ(reply.returnCode, kKRVO10ReceiveFailed) << c.name;
    EXPECT_EQ(reply.dataLength, 0u) << c.name;
    EXPECT_EQ(hooked, 0) << c.name;
    EXPECT_EQ(fresh.exchanges, 0u) << c.name;
    // The stream cannot be framed any more: the next request is not sent.
    EXPECT_EQ(fresh.Send(Request(12, {})).returnCode, kKRVO10SendFailed) << c.name;
  }
}

TEST_F(Transport, PeerClosingGivesCodesNotSignals) {
  // Closed after 2 of the 4 length bytes.
  peer.Write({0, 0});
  peer.EndWriting();
  EXPECT_EQ(client.Send(Request(40, {})).returnCode, kKRVO10ReceiveFailed);
  // Writing to a closed peer: 25, and no SIGPIPE ends the test.
  QelTCPClient writer;
  Peer gone(writer);
  gone.Close();
  EXPECT_EQ(writer.Send(Request(40, {})).returnCode, kKRVO10SendFailed);

  QelTCPClient other;
  Peer midData(other);
  WireReply answer;
  answer.data = Bytes(100, 1);
  Bytes wire = answer.Encode();
  // The header announces 100 bytes but only 50 follow, so the client must report the reply as
  // failed and not hand out half of it.
  wire.resize(44 + 50);  // closed in the middle of the data
  midData.Write(wire);
  midData.EndWriting();
  EXPECT_EQ(other.Send(Request(40, {})).returnCode, kKRVO10ReceiveFailed);
  EXPECT_EQ(other.exchanges, 0u);
}

TEST_F(Transport, NoClearTextWhenEncryptionIsDemandedWithoutKey) {
  QelTCPClient keyless;
  Peer p(keyless);
  // The state demands encryption but the client has no key. Send must then refuse before the first
  // byte, which bytesSent confirms.
  keyless.state |= kQelTCPStateEncrypt;
  Bytes secret(20, 's');
  EXPECT_EQ(keyless.Send(Request(33, secret)).returnCode, kKRVO10SendFailed);
  EXPECT_EQ(keyless.bytesSent, 0u);

  // An encrypted reply that cannot be read is not handed out as data.
  keyless.state = 0;
  WireReply answer;
  answer.level = 4;
  answer.data = Bytes(32, 9);
  answer.pad = 2;
  p.Write(answer.Encode());
  EXPECT_EQ(keyless.Send(Request(40, {})).returnCode, kKRVO10ReceiveFailed);
}

TEST_F(Transport, NotConnectedGives25) {
  QelTCPClient none;
  EXPECT_EQ(none.Send(Request(40, {})).returnCode, kKRVO10SendFailed);
}

// Does nothing on purpose: a handler has to exist for the signal to interrupt a waiting call,
// since an ignored signal would not.
void NoOp(int) {}

// Ctrl-C while a reply is awaited that never comes: the run ends at once through its safe point
// (the frame's closers run, which the grace ending never does).
void ReceiveNeverAnswered(QelTCPClient& client, const QelTCPRequest& request, const char* mark) {
  vtest::CommandLine args({});
  QelBatchFrame frame(args.argc(), args.argv.data(), "KRVO10Test", "transport");
  // The closer leaves a file behind, because the test runs this function in another process and
  // can see only its files, output and exit code.
  frame.AtEnd([mark] { std::fclose(std::fopen(mark, "w")); });
  std::thread late([] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);  // the signal goes to the waiting thread
    // Gives the main thread time to reach its wait for the reply before the signal is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(getpid(), SIGINT);
  });
  // The process ends while this object still exists; detaching avoids the termination that
  // destroying a joinable thread would cause.
  late.detach();
  (void)client.Send(request);  // the interrupt ends the process before the reply
  // Reached only if Send returns. It skips the closers and gives 5, so the test fails on the exit
  // code.
  std::_Exit(5);
}

TEST_F(Transport, CtrlCEndsAWaitForAReply) {
  char mark[] = "/tmp/transport-interruptXXXXXX";
  // mkstemp is used only to get an unused name. The file is removed again, so that its presence
  // afterwards proves the closer ran.
  close(mkstemp(mark));
  unlink(mark);
  EXPECT_EXIT(ReceiveNeverAnswered(client, Request(40, {}), mark), ::testing::ExitedWithCode(1),
              "Control-C Entered Program Terminating");
  EXPECT_EQ(access(mark, F_OK), 0);
  unlink(mark);
}

TEST_F(Transport, InterruptedReceiveIsRepeated) {
  struct sigaction action {
  }, saved{};
  action.sa_handler = NoOp;  // no SA_RESTART: recv returns EINTR
  sigaction(SIGALRM, &action, &saved);
  // Fires every 20 ms while the reply comes after 200 ms, so the wait is interrupted several times
  // and must be resumed each time.
  itimerval timer{};
  timer.it_interval.tv_usec = 20000;
  timer.it_value.tv_usec = 20000;
  setitimer(ITIMER_REAL, &timer, nullptr);
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    WireReply answer;
    answer.data = Bytes(10, 3);
    peer.Write(answer.Encode());
  });
  QelTCPReply reply = client.Send(Request(40, {}));
  late.join();
  itimerval off{};
  // The timer stops before the old handler comes back, since the default action of a late SIGALRM
  // would end the test program.
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &saved, nullptr);
  EXPECT_EQ(reply.returnCode, 0);
  EXPECT_EQ(reply.dataLength, 10u);
}

}  // namespace

namespace {

// The kept stream gives exactly what compress2 at level 9 gives, call after call.
TEST(Deflater, SameBytesAsCompress2) {
  QelTCPDeflater deflater;
  // The sizes rise and then fall again on one deflater, with 320 used twice, so anything left over
  // from a larger input would change the later results.
  for (size_t size : {65u, 320u, 1000u, 100000u, 320u, 70u}) {
    for (unsigned seed : {0u, 5u}) {
      Bytes data(size);
      std::mt19937 gen(seed + static_cast<unsigned>(size));
      // Seed 0 keeps to the values 0 to 3, which compress well; seed 5 uses the full byte range,
      // which hardly does.
      for (auto& b : data) b = static_cast<uint8_t>(seed == 0 ? (gen() % 4) : gen());
      std::vector<uint8_t> ours;
      bool shrunk = QelTCPClient_Shrink(deflater, data.data(), data.size(), ours);
      uLongf length = compressBound(size);
      Bytes reference(length);
      ASSERT_EQ(compress2(reference.data(), &length, data.data(), size, 9), Z_OK);
      reference.resize(length);
      // Only a strictly smaller result counts as shrunk. Otherwise the output is not compared, as
      // the data would go out uncompressed.
      EXPECT_EQ(shrunk, length < size) << size << " " << seed;
      if (shrunk) {
        EXPECT_EQ(ours, reference) << size << " " << seed;
      }
    }
  }
  std::vector<uint8_t> out;
  Bytes small(64, 0);
  // 64 zeros would compress well, so it is the size limit that refuses them here.
  EXPECT_FALSE(QelTCPClient_Shrink(deflater, small.data(), small.size(), out));
}

}  // namespace
