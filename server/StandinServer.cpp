#include "StandinServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "StandinLog.h"

namespace standin {
namespace {

// Reads exactly n bytes; returns the number read before the end of the stream or an error.
size_t ReadFull(int fd, uint8_t* p, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::recv(fd, p + got, n - got, 0);
    if (r > 0) {
      got += static_cast<size_t>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return got;
}

bool WriteFull(int fd, const uint8_t* p, size_t n) {
  while (n) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

struct Server::Connections {
  struct Item {
    std::thread thread;
    int fd;
    std::atomic<bool> done{false};
  };
  std::mutex mutex;
  std::list<Item> items;

  void Reap() {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = items.begin(); it != items.end();) {
      if (it->done) {
        it->thread.join();
        it = items.erase(it);
      } else {
        ++it;
      }
    }
  }
  void StopAll() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (Item& item : items)
        if (!item.done) ::shutdown(item.fd, SHUT_RDWR);
    }
    for (Item& item : items) item.thread.join();
    items.clear();
  }
};

Server::Server(Service& service, std::optional<LinkKey> key)
    : service_(service), key_(key), connections_(std::make_unique<Connections>()) {}

Server::~Server() {
  connections_->StopAll();
  if (listenFd_ >= 0) ::close(listenFd_);
}

bool Server::Listen(int port, std::string& error) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  int on = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof addr;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 64) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    error = "cannot listen on 127.0.0.1 port " + std::to_string(port) + ": " + std::strerror(errno);
    return false;
  }
  port_ = ntohs(addr.sin_port);
  return true;
}

void Server::Run(int stopFd) {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      Log(LogLevel::kError, "poll: %s", std::strerror(errno));
      break;
    }
    if (fds[1].revents) break;
    if (!(fds[0].revents & POLLIN)) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors: wait a little instead of spinning on a pending connection.
      if (errno == EMFILE || errno == ENFILE) ::usleep(10000);
      continue;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connections_->Reap();
    std::lock_guard<std::mutex> lock(connections_->mutex);
    Connections::Item& item = connections_->items.emplace_back();
    item.fd = fd;
    uint32_t address = ntohl(peer.sin_addr.s_addr);
    item.thread = std::thread([this, fd, address, &item] {
      Serve(fd, address);
      ::close(fd);
      item.done = true;
    });
  }
  connections_->StopAll();
}

void Server::Serve(int fd, uint32_t peer) {
  Session session;
  session.peerAddress = peer;
  std::unique_ptr<LinkCipher> cipher;
  if (key_) cipher = std::make_unique<LinkCipher>(*key_);
  uint32_t answered = 0;
  uint8_t head[kRequestHeaderSize];
  Bytes wire, data;
  Log(LogLevel::kDebug, "connection opened");
  for (;;) {
    size_t got = ReadFull(fd, head, sizeof head);
    if (got == 0) break;  // the client closed (or reset) between requests: a normal end
    auto answer = [&](const Reply& reply) {
      Bytes out = EncodeReply(reply, service_.level(), cipher.get());
      return WriteFull(fd, out.data(), out.size());
    };
    if (got < sizeof head) {
      Log(LogLevel::kInfo, "request header cut short after %zu bytes", got);
      break;
    }
    RequestHeader header = DecodeRequestHeader(head);
    uint8_t rc = CheckRequestLengths(header);
    if (rc) {
      // The stream cannot be trusted past a header whose lengths disagree: answer and close.
      Log(LogLevel::kInfo, "request %u refused: lengths disagree (total %u, data %u, pad %u)",
          header.function, header.totalLength, header.dataLength, header.padCount);
      service_.LogUndecoded(header, rc);
      Reply reply;
      reply.code = rc;
      answer(reply);
      break;
    }
    wire.resize(header.totalLength - kRequestHeaderSize);
    if (ReadFull(fd, wire.data(), wire.size()) != wire.size()) {
      Log(LogLevel::kInfo, "request %u: data cut short", header.function);
      break;
    }
    rc = DecodeRequestData(header, wire.data(), cipher.get(), data);
    if (rc) {
      service_.LogUndecoded(header, rc);
      Reply reply;
      reply.code = rc;
      if (!answer(reply)) break;
      continue;
    }
    Outcome outcome = service_.Handle(session, header, data);
    Bytes out = EncodeReply(outcome.reply, service_.level(), cipher.get());
    if (outcome.fault) {
      switch (outcome.action) {
        case FaultAction::kShortReply:
          // The header promises more than is sent; then the connection ends.
          WriteFull(fd, out.data(), out.size() > kReplyHeaderSize ? kReplyHeaderSize + (out.size() - kReplyHeaderSize) / 2 : kReplyHeaderSize / 2);
          return;
        case FaultAction::kCutReply:
          WriteFull(fd, out.data(), std::min<size_t>(outcome.bytes, out.size()));
          return;
        case FaultAction::kClose:
          return;
        case FaultAction::kBadLength:
          // Data length claims 8 bytes more than the total length carries.
          PutBE32(out.data() + 32, GetBE32(out.data() + 32) + 8);
          break;
        case FaultAction::kCode:
        case FaultAction::kTruncate:
          break;
      }
    }
    if (!WriteFull(fd, out.data(), out.size())) break;
    if (service_.closeAfterRequests() && ++answered >= service_.closeAfterRequests()) break;
  }
  Log(LogLevel::kDebug, "connection closed");
}

}  // namespace standin
