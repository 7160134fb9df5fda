/*
 * Tests the network helpers: the line reader, Base64, address and machine id texts, port checks
 * and the tunnel through a proxy. Nothing outside the machine is needed, as the tests use socket
 * pairs, loopback listeners and a small proxy that runs in a thread. That proxy records the
 * request it receives and sends a prepared answer, so a test can check both what the client wrote
 * and where it stopped reading. Close the client before asking the proxy for its request, because
 * the proxy thread waits for that close.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "QelTCPClient.h"

namespace {

// Gives each test a connected pair: the reader under test uses fds[0], and the test writes into
// fds[1].
class LineReader : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  void TearDown() override {
    close(fds[0]);
    // A test that closes the writing end itself sets it to -1, so that the same descriptor number
    // is not closed twice.
    if (fds[1] >= 0) close(fds[1]);
  }
  void Feed(const std::string& text) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  int fds[2];
};

TEST_F(LineReader, ReadsLinesWithoutTheirEnds) {
  Feed("HTTP/1.0 200 Connection established\r\nVia: x\n\nrest");
  char line[64];
  // The result 1 means that a whole line was read. The CR before the LF is removed as well.
  EXPECT_EQ(QELTCP_ReceiveUntil(fds[0], line, sizeof line, '\n'), 1);
  EXPECT_STREQ(line, "HTTP/1.0 200 Connection established");
  EXPECT_EQ(QELTCP_ReceiveUntil(fds[0], line, sizeof line, '\n'), 1);
  EXPECT_STREQ(line, "Via: x");
  // An empty line of a bare LF: nothing before the buffer is touched.
  char guarded[3 + 8 + 3];
  // Marks three bytes on either side of the 8 given to the reader. Looking for a CR before the LF
  // of an empty line could otherwise reach guarded[2] unnoticed.
  std::memset(guarded, '#', sizeof guarded);
  EXPECT_EQ(QELTCP_ReceiveUntil(fds[0], guarded + 3, 8, '\n'), 1);
  EXPECT_STREQ(guarded + 3, "");
  EXPECT_EQ(std::string(guarded, 3), "###");
  EXPECT_EQ(std::string(guarded + 11, 3), "###");
  // The reader takes no byte beyond the line.
  char rest[5] = {};
  EXPECT_EQ(QELTCP_Receive(fds[0], rest, 4), 4);
  EXPECT_STREQ(rest, "rest");
}

TEST_F(LineReader, LongLinesAndEndOfStream) {
  Feed("abcdefghij\n");
  char line[5];
  // The result 3 means that the buffer was full before the line ended. Five bytes hold four
  // characters and the closing zero, so the line arrives as "abcd", "efgh" and "ij", and only the
  // last piece returns 1.
  EXPECT_EQ(QELTCP_ReceiveUntil(fds[0], line, sizeof line, '\n'), 3);
  EXPECT_STREQ(line, "abcd");
  // A size of 0 leaves no room even for the closing zero. The call takes no input, as the next one
  // still starts at "efgh".
  EXPECT_EQ(QELTCP_ReceiveUntil(fds[0], line, 0, '\n'), 0);
  EXPECT_EQ(QELTCP_ReceiveUntil(fds[0], line, sizeof line, '\n'), 3);
  EXPECT_STREQ(line, "efgh");
  EXPECT_EQ(QELTCP_ReceiveUntil(fds[0], line, sizeof line, '\n'), 1);
  EXPECT_STREQ(line, "ij");
  close(fds[1]);
  fds[1] = -1;
  // The result 2 reports the end of the stream, and the old "ij" is replaced by an empty text.
  EXPECT_EQ(QELTCP_ReceiveUntil(fds[0], line, sizeof line, '\n'), 2);
  EXPECT_STREQ(line, "");
}

TEST(Base64, PaddingByLength) {
  auto encode = [](const std::string& s) {
    return QELTCP_Encode_Base64(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  EXPECT_EQ(encode(""), "");
  EXPECT_EQ(encode("a"), "YQ==");
  EXPECT_EQ(encode("ab"), "YWI=");
  EXPECT_EQ(encode("abc"), "YWJj");
  EXPECT_EQ(encode("user:pass word"), "dXNlcjpwYXNzIHdvcmQ=");
  // These 24 bits split into the values 62, 63, 62, 63, which reach the last two characters of the
  // alphabet; bytes above 0x7F also show that no sign is carried along.
  const uint8_t high[] = {0xFB, 0xFF, 0xBF};
  EXPECT_EQ(QELTCP_Encode_Base64(high, 3), "+/+/");
}

TEST(NetHelpers, MachineIdAndAddressTexts) {
  const uint8_t id[8] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x00};
  EXPECT_EQ(QELTCP_FormatMAC(id), "00:11:22:33:44:55:00:00");
  const uint8_t cpu[8] = {0xAB, 0xCD, 0xEF, 1, 2, 3, 4, 0xFF};
  EXPECT_EQ(QELTCP_FormatMAC(cpu), "ab:cd:ef:01:02:03:04:ff");

  uint32_t address = htonl(0x7F000001);
  char buffer[64];
  EXPECT_STREQ(QELTCP_GetHostR(address, buffer, sizeof buffer, 0), "127.0.0.1");
  std::string withName = QELTCP_GetHostR(address, buffer, sizeof buffer, 1);
  // Whether a name follows the number depends on the machine's resolver, so only the start of the
  // text is fixed.
  EXPECT_EQ(withName.rfind("127.0.0.1", 0), 0u);
  char small[5];
  EXPECT_STREQ(QELTCP_GetHostR(address, small, sizeof small, 0), "127.");
  EXPECT_EQ(QELTCP_GetHost(address, 0), "127.0.0.1");
}

TEST(NetHelpers, FirstMachineIdIsNotLoopbackOrZero) {
  uint8_t id[8];
  const uint8_t zero[8] = {};
  // The outcome depends on the interfaces of the machine, so both are accepted: an id that is not
  // zero, or failure with the id filled with zeros.
  if (QELTCP_GetFirstMAC(id, nullptr)) {
    EXPECT_NE(std::memcmp(id, zero, 8), 0);
    // Avoiding the only candidate still yields an id.
    uint8_t again[8];
    EXPECT_EQ(QELTCP_GetFirstMAC(again, id), 1);
  } else {
    EXPECT_EQ(std::memcmp(id, zero, 8), 0);
  }
}

// A port number above 65535 names no port: it is refused, never taken modulo 65536.
TEST(NetHelpers, ConnectRefusesPortsAbove65535) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still 0 here, which lets the system pick a free one; getsockname then reads it
  // back.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const unsigned port = ntohs(address.sin_port);

  QelTCPClient client;
  // Connecting to the true port first shows that the listener answers, so the later refusals
  // cannot come from a missing server.
  EXPECT_EQ(client.Connect("127.0.0.1", std::to_string(port).c_str()), 1);
  EXPECT_EQ(client.resolverError, 0);
  // Cut to 16 bits, the first two numbers would give the listening port again and connect. The
  // second also exceeds 32 bits, and the third exceeds 64.
  for (const std::string& wrapped :
       {std::to_string(port + 65536), std::to_string(port + 65536ul * 70000),
        std::string("99999999999999999999999")}) {
    EXPECT_EQ(client.Connect("127.0.0.1", wrapped.c_str()), 0) << wrapped;
    EXPECT_EQ(client.resolverError, EAI_SERVICE) << wrapped;
    EXPECT_LT(client.socket, 0) << wrapped;
  }
  close(listener);
}

// A proxy on loopback that answers one CONNECT with the given text.
class FakeProxy {
 public:
  // Listens and learns the port before the thread starts, so port() is valid at once and a client
  // may connect before accept is reached.
  explicit FakeProxy(std::string answer) : answer_(std::move(answer)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = std::to_string(ntohs(address.sin_port));
    thread_ = std::thread([this] {
      int peer = accept(listener_, nullptr, nullptr);
      // Finish ends the wait this way when no client came; the recorded request then stays empty.
      if (peer < 0) return;
      char c;
      // Reads byte by byte up to the empty line that ends the request, or until the client closes.
      while (request_.find("\r\n\r\n") == std::string::npos && read(peer, &c, 1) == 1)
        request_ += c;
      (void)!write(peer, answer_.data(), answer_.size());
      char rest[16];
      (void)!read(peer, rest, sizeof rest);  // until the client closes
      close(peer);
    });
  }
  ~FakeProxy() { Finish(); }
  // Ends the proxy (also one that was never reached) and returns the request it read.
  const std::string& Finish() {
    // The destructor calls this again after an explicit call, and the check makes that second call
    // do nothing. The join also has to come before request_ is returned, since the thread writes
    // to it.
    if (thread_.joinable()) {
      shutdown(listener_, SHUT_RDWR);  // wakes an accept that nothing reached
      thread_.join();
      close(listener_);
    }
    return request_;
  }
  const char* port() const { return port_.c_str(); }

 private:
  std::string answer_, port_, request_;
  int listener_ = -1;
  std::thread thread_;
};

// Header lines longer than the line buffer are skipped whole: the tunnel begins behind the
// empty line, whatever the lengths of the lines before it.
TEST(ProxyTunnel, LongHeaderLinesAreSkippedWhole) {
  // The length counts "X-Long: " and the fill but not the CR LF, so 1022 makes 1024 bytes in all.
  // The values around 1024 and 2048 move the line end across those borders; with 1023 the CR and
  // LF fall on different sides.
  for (size_t length : {10u, 1021u, 1022u, 1023u, 1024u, 2045u, 2046u, 2047u, 3000u}) {
    std::string header = "X-Long: " + std::string(length - 8, 'a') + "\r\n";
    FakeProxy proxy("HTTP/1.0 200 Connection established\r\n" + header + "Via: x\r\n\r\nPAYLOAD");
    QelTCPClient client;
    ASSERT_EQ(client.ConnectViaProxy("server", "5000", "127.0.0.1", proxy.port(), "", "", nullptr),
              1)
        << length;
    char first[8] = {};
    // One byte too many or too few taken from the header would shift this text.
    EXPECT_EQ(QELTCP_Receive(client.socket, first, 7), 7) << length;
    EXPECT_STREQ(first, "PAYLOAD") << length;
    client.Close();
  }
}

// Host and port of the server go into the CONNECT line: a blank or a line end in them would add
// header lines (or a request) of the caller's choosing. Such a tunnel is not asked for.
TEST(ProxyTunnel, HostOrPortThatWouldEndTheLineIsRefused) {
  // The expected error tells which argument was refused: EAI_NONAME for the host, EAI_SERVICE for
  // the port.
  struct Case {
    const char* host;
    const char* port;
    int resolverError;
  } cases[] = {
      {"server\r\nX-Injected: 1", "5000", EAI_NONAME},
      {"server", "5000\r\n\r\nGET http://inside/ HTTP/1.0", EAI_SERVICE},
      {"server:1 HTTP/1.0", "5000", EAI_NONAME},
      {"server\x7F", "5000", EAI_NONAME},
      {"server", "50\t00", EAI_SERVICE},
  };
  for (const Case& c : cases) {
    // This proxy would grant the tunnel, so a result of 0 is the client's own decision.
    FakeProxy proxy("HTTP/1.0 200 Connection established\r\n\r\n");
    QelTCPClient client;
    EXPECT_EQ(client.ConnectViaProxy(c.host, c.port, "127.0.0.1", proxy.port(), "", "", nullptr), 0)
        << c.host;
    EXPECT_EQ(client.resolverError, c.resolverError) << c.host;
    client.Close();
    // An empty record proves that the refusal came before a single byte was sent.
    EXPECT_EQ(proxy.Finish(), "") << c.host;
  }
  // The counterpart with a plain host and port: the tunnel is granted, and the request holds just
  // the CONNECT line and the host line.
  FakeProxy proxy("HTTP/1.0 200 Connection established\r\n\r\n");
  QelTCPClient client;
  EXPECT_EQ(
      client.ConnectViaProxy("server.example", "5000", "127.0.0.1", proxy.port(), "", "", nullptr),
      1);
  client.Close();
  EXPECT_EQ(proxy.Finish(),
            "CONNECT server.example:5000 HTTP/1.0\r\nhost: server.example:5000\r\n\r\n");
}

TEST(NetHelpers, CompressionRatio) {
  // Without any bytes the ratio would be 0 / 0, so 0 is expected; 1 and 3 give 1 / (1 + 3) = 0.25.
  EXPECT_DOUBLE_EQ(QELTCP_GetCompression(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(QELTCP_GetCompression(1, 3), 0.25);
}

}  // namespace
