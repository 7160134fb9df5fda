// A loopback peer that answers each request with the next scripted reply, framed by hand
// (big-endian headers, data as given, never compressed), so replies can be as short or as
// inconsistent as a test needs.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct ScriptedReply {
  uint8_t rc = 0;
  uint32_t recordLength = 0;
  uint32_t count = 0;
  std::string data;
};

class FakePeer {
 public:
  explicit FakePeer(std::vector<ScriptedReply> replies) : replies_(std::move(replies)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakePeer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  FakePeer(const FakePeer&) = delete;
  FakePeer& operator=(const FakePeer&) = delete;

  std::string port() const { return std::to_string(port_); }
  // Function codes of the requests received, in order (read after the peer is gone).
  const std::vector<unsigned>& functions() const { return functions_; }

 private:
  static bool ReadExactly(int fd, void* buffer, size_t n) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (n > 0) {
      const ssize_t got = recv(fd, p, n, 0);
      if (got <= 0) return false;
      p += got;
      n -= static_cast<size_t>(got);
    }
    return true;
  }
  static void PutBE32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
  }

  void Serve() {
    const int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    for (const ScriptedReply& reply : replies_) {
      uint8_t header[28];
      if (!ReadExactly(fd, header, sizeof header)) break;
      functions_.push_back(header[4]);
      const uint32_t dataLength = (uint32_t{header[16]} << 24) | (uint32_t{header[17]} << 16) |
                                  (uint32_t{header[18]} << 8) | header[19];
      std::string data(dataLength + header[5], '\0');
      if (!data.empty() && !ReadExactly(fd, data.data(), data.size())) break;
      std::string out;
      PutBE32(out, static_cast<uint32_t>(44 + reply.data.size()));
      out += static_cast<char>(reply.rc);
      out += std::string("\0\0\3", 3);  // feedback, pad count, server level 3
      PutBE32(out, 0);                  // milliseconds
      PutBE32(out, reply.recordLength);
      PutBE32(out, reply.count);  // available
      PutBE32(out, reply.count);
      PutBE32(out, 0);  // excluded
      PutBE32(out, 0);  // result identifier
      PutBE32(out, static_cast<uint32_t>(reply.data.size()));
      PutBE32(out, 0);  // compression saving
      PutBE32(out, 0);  // reserved
      out += reply.data;
      if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) {
        break;
      }
    }
    close(fd);
  }

  std::vector<ScriptedReply> replies_;
  std::vector<unsigned> functions_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};
