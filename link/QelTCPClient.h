// The transport: one TCP connection to the server, framing, compression and encryption.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KRVO10Error.h"
#include "QELAES.h"
#include "QelTCPWire.h"

// Largest reply accepted (header, data and expanded data); anything above is refused.
constexpr uint32_t kQelTCPReplyCap = 64u * 1024 * 1024;

constexpr uint8_t kQelTCPStateEncrypt = 0x04;

struct z_stream_s;
struct QelDeflateEnd {
  void operator()(z_stream_s* stream) const;
};
struct QelInflateEnd {
  void operator()(z_stream_s* stream) const;
};

// zlib compression at level 9 with one stream kept for the life of the client: the output is
// that of compress2 at level 9, without setting up and tearing down the stream each time.
class QelTCPDeflater {
 public:
  QelTCPDeflater() = default;
  QelTCPDeflater(const QelTCPDeflater&) = delete;
  QelTCPDeflater& operator=(const QelTCPDeflater&) = delete;
  // Compresses into out (capacity *outSize); false when it does not fit or zlib fails.
  [[nodiscard]] bool Compress(const uint8_t* data, size_t size, uint8_t* out, size_t* outSize);

 private:
  std::unique_ptr<z_stream_s, QelDeflateEnd> stream_;
};

// zlib expansion with one stream kept for the life of the client: what uncompress does, without
// setting up and tearing down the stream (and its window) for every reply.
class QelTCPInflater {
 public:
  QelTCPInflater() = default;
  QelTCPInflater(const QelTCPInflater&) = delete;
  QelTCPInflater& operator=(const QelTCPInflater&) = delete;
  // Expands `size` compressed bytes to exactly `expandedSize` bytes; false when they do not.
  [[nodiscard]] bool Expand(const uint8_t* data, size_t size, uint8_t* out, size_t expandedSize);

 private:
  std::unique_ptr<z_stream_s, QelInflateEnd> stream_;
};

struct QelTCPClient {
  int socket = -1;        // -1 when no connection is open
  int resolverError = 0;  // getaddrinfo code of the last Connect, 0 = none
  char peerAddress[32] = {};
  uint8_t osCode = 0;
  uint8_t state = 0;        // kQelTCPStateEncrypt: encryption on
  bool keyMissing = false;  // an exchange failed because the link cipher has no key
  // A reply came in clear after encrypted ones: the connection was shut down.
  bool encryptionDropped = false;
  QELAES aes;
  time_t connectionTime = 0;
  time_t lastExchangeTime = 0;
  uint64_t exchanges = 0;
  uint64_t bytesSent = 0;
  uint64_t bytesReceived = 0;
  uint64_t bytesSaved = 0;       // by compressing requests
  uint64_t bytesGained = 0;      // by expanding replies
  uint64_t failedExchanges = 0;  // exchanges that failed in the transport (codes 15 and 25)
  void* owner = nullptr;         // the session that embeds this record
  std::function<void(QelTCPClient&, const QelTCPReply&)> replyHook;

  QelTCPClient() = default;
  QelTCPClient(const QelTCPClient&) = delete;
  QelTCPClient& operator=(const QelTCPClient&) = delete;
  ~QelTCPClient();

  void Term();
  void Shutdown();
  void Close();
  // One complete exchange. Transport failures come back as replies with code 25 (not sent)
  // or 15 (not received, or a reply that is not well formed).
  [[nodiscard]] QelTCPReply Send(const QelTCPRequest& request);
  // Returns 1 when connected, 0 otherwise (resolverError set when the name did not resolve).
  [[nodiscard]] int Connect(const char* host, const char* service);
  // Connects to the proxy and opens a CONNECT tunnel to host:port; 1 when the tunnel is open.
  [[nodiscard]] int ConnectViaProxy(const char* host, const char* port, const char* proxyHost,
                                    const char* proxyPort, const char* proxyUser,
                                    const char* proxyPassword, FILE* traceFile);

 private:
  std::vector<uint8_t> wire_;  // reused wire copy of requests
  QelTCPDeflater deflater_;
  QelTCPInflater inflater_;
  // Bytes received ahead of the reader: one recv usually brings a whole reply.
  std::vector<uint8_t> input_;
  size_t inputStart_ = 0;
  size_t inputEnd_ = 0;
  int timedSocket_ = -1;  // the socket last given a receive timeout (-1: none)
  bool timed_ = false;    // whether that worked: replies are then waited for in recv
  QelTCPReply Failed(uint8_t code);
  [[nodiscard]] int ReceiveCounted(void* buffer, size_t n);
  void DropInput() { inputStart_ = inputEnd_ = 0; }
};

// Resets the record, sets the OS code and sets up the link cipher; returns 1.
int QelTCPClient_Init(QelTCPClient* client);

// Compresses `size` bytes with zlib level 9; true (and the compressed form in `out`) only when
// that form is strictly smaller. Data of 64 bytes or fewer is never compressed.
[[nodiscard]] bool QelTCPClient_Shrink(QelTCPDeflater& deflater, const uint8_t* data, size_t size,
                                       std::vector<uint8_t>& out);

// Receives exactly n bytes, repeating after signals: n, fewer when the peer closed, -1 on error.
[[nodiscard]] long QELTCP_Receive(int socket, void* buffer, size_t n);
// One recv that an interrupt can end: waiting happens in poll, which every signal interrupts,
// and each interruption is a point where the run may end (QelBatch_AwaitReply; -1 when the
// reply of a held change is given up).
[[nodiscard]] long QELTCP_RecvSome(int socket, void* buffer, size_t n);
// Gives a blocking socket a receive timeout, so that a signal ends a waiting recv even where
// handlers restart calls; false (and nothing set) for a non-blocking socket or on failure.
[[nodiscard]] bool QELTCP_SetReceiveTimeout(int socket);
// One recv on a socket prepared by QELTCP_SetReceiveTimeout: the wait is in recv itself, one
// call instead of recv, poll and recv again; each interruption or timeout is a point where the
// run may end, as in QELTCP_RecvSome.
[[nodiscard]] long QELTCP_RecvTimed(int socket, void* buffer, size_t n);
// Writes all n bytes without raising SIGPIPE, repeating after signals and partial writes.
[[nodiscard]] bool QELTCP_SendAll(int socket, const void* data, size_t n);
// Reads one line byte by byte into buffer (always terminated): 0 when size is 0, 1 line read,
// 2 receive failed or peer closed, 3 size - 1 bytes without the terminator.
[[nodiscard]] int QELTCP_ReceiveUntil(int socket, char* buffer, size_t size, char terminator);
// Standard Base64 with "=" padding.
std::string QELTCP_Encode_Base64(const uint8_t* data, size_t length);
// An IPv4 address (network order) as text: mode 0 dotted, 1 "dotted (name)", 2+ name alone;
// falls back to the dotted form when the reverse lookup fails.
char* QELTCP_GetHostR(uint32_t address, char* buffer, size_t size, int mode);
std::string QELTCP_GetHost(uint32_t address, int mode);
// The 8 bytes of a machine id as "xx:xx:xx:xx:xx:xx:xx:xx".
std::string QELTCP_FormatMAC(const uint8_t* id);
// Fills the 8-byte id from the first suitable network interface (passing over `avoid` when
// another one qualifies); 0 with an all-zero id when there is none.
[[nodiscard]] int QELTCP_GetFirstMAC(uint8_t* id, const uint8_t* avoid);
// a / (a + b), 0 when both are 0.
double QELTCP_GetCompression(uint64_t a, uint64_t b);
