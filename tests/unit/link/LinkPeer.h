// A scripted peer on the other end of a socket pair, for transport tests.
#pragma once

#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QelTCPClient.h"
#include "QelTCPWire.h"

namespace linktest {

using Bytes = std::vector<uint8_t>;

inline void PutBE(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

inline uint32_t GetBE(const Bytes& in, size_t at) {
  return uint32_t{in[at]} << 24 | uint32_t{in[at + 1]} << 16 | uint32_t{in[at + 2]} << 8 |
         in[at + 3];
}

// A wire reply written out field by field.
struct WireReply {
  uint32_t total = 0;  // 0: 44 + data size
  uint8_t returnCode = 0, feedback = 0, pad = 0, level = 3;
  uint32_t ms = 0, recordLength = 0, available = 0, count = 0, excluded = 0, result = 0;
  uint32_t dataLength = UINT32_MAX;  // UINT32_MAX: data size - pad
  uint32_t saving = 0;
  Bytes data;

  Bytes Encode() const {
    Bytes out;
    PutBE(out, total ? total : static_cast<uint32_t>(44 + data.size()));
    out.push_back(returnCode);
    out.push_back(feedback);
    out.push_back(pad);
    out.push_back(level);
    for (uint32_t v :
         {ms, recordLength, available, count, excluded, result,
          dataLength == UINT32_MAX ? static_cast<uint32_t>(data.size() - pad) : dataLength, saving})
      PutBE(out, v);
    for (int i = 0; i < 4; ++i) out.push_back(0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }
};

// A request in clear as the server reads it: the header followed by the expanded data.
inline Bytes Plain(const Bytes& request) {
  uint32_t length = GetBE(request, 16), saving = GetBE(request, 20);
  if (saving == 0) return request;
  Bytes out(request.begin(), request.begin() + 28);
  out.resize(28 + length + saving);
  uLongf expanded = length + saving;
  if (uncompress(out.data() + 28, &expanded, request.data() + 28, length) != Z_OK) return {};
  return out;
}

// The client's end becomes client.socket; the test keeps the other end.
class Peer {
 public:
  explicit Peer(QelTCPClient& client) {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    client.socket = fds[0];
    fd_ = fds[1];
  }
  ~Peer() { Close(); }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Ends the peer's sending side only: the client can still write, and reads the end.
  void EndWriting() const { ::shutdown(fd_, SHUT_WR); }
  void Write(const Bytes& bytes) const { (void)!::write(fd_, bytes.data(), bytes.size()); }
  // Reads one request: 28 header bytes and the data behind them as the total length says.
  Bytes ReadRequest() const {
    Bytes header(28);
    if (QELTCP_Receive(fd_, header.data(), 28) != 28) return {};
    uint32_t total = GetBE(header, 0);
    Bytes rest(total - 28);
    if (!rest.empty() && QELTCP_Receive(fd_, rest.data(), rest.size()) != long(rest.size()))
      return {};
    header.insert(header.end(), rest.begin(), rest.end());
    return header;
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace linktest
