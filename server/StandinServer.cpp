#include "StandinServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "StandinLog.h"

namespace standin {

using Clock = std::chrono::steady_clock;

struct Server::Connection {
  int fd = -1;
  Session session;
  std::unique_ptr<LinkCipher> cipher;
  Bytes in;  // received bytes; the unanswered part starts at inStart
  size_t inStart = 0;
  Bytes out;  // queued reply bytes; the unsent part starts at outStart
  size_t outStart = 0;
  bool closing = false;  // close once the queue is written; read nothing more
  uint32_t answered = 0;
  Clock::time_point holdUntil{};  // a delayed reply is queued but not written before this

  bool Held(Clock::time_point now) const { return now < holdUntil; }

  ~Connection() {
    if (fd >= 0) ::close(fd);
  }
};

Server::Server(Service& service, std::optional<LinkKey> key) : service_(service), key_(key) {}

Server::~Server() {
  connections_.clear();
  if (listenFd_ >= 0) ::close(listenFd_);
}

bool Server::Listen(int port, std::string& error) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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

void Server::Run(int stopFd, volatile std::sig_atomic_t* busy) {
  busy_ = busy;
  std::vector<pollfd> fds;
  for (;;) {
    fds.assign({{listenFd_, POLLIN, 0}, {stopFd, POLLIN, 0}});
    const Clock::time_point now = Clock::now();
    int timeout = -1;  // until the first held reply is due
    for (const auto& c : connections_) {
      // A connection with a held reply reads nothing until the reply is written.
      const bool held = c->Held(now);
      short events = c->closing || held ? 0 : POLLIN;
      if (c->outStart < c->out.size() && !held) events |= POLLOUT;
      if (held) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(c->holdUntil - now).count();
        if (timeout < 0 || wait < timeout) timeout = static_cast<int>(wait);
      }
      fds.push_back({c->fd, events, 0});
    }
    if (::poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      Log(LogLevel::kError, "poll: %s", std::strerror(errno));
      break;
    }
    if (fds[1].revents) break;
    // Connections first (their indexes match fds), then new ones.
    for (size_t i = 0; i < connections_.size(); ++i) {
      Connection& c = *connections_[i];
      short revents = fds[i + 2].revents;
      bool alive = true;
      if (c.holdUntil != Clock::time_point{} && !c.Held(Clock::now())) {
        c.holdUntil = {};
        revents |= POLLOUT;
      }
      if (revents & POLLOUT) alive = Flush(c);
      if (alive && (revents & (POLLIN | POLLHUP | POLLERR)) && !c.closing) alive = Receive(c);
      if (alive && c.closing && c.outStart == c.out.size()) alive = false;
      if (!alive) {
        Log(LogLevel::kDebug, "connection closed");
        connections_[i].reset();
      }
    }
    std::erase(connections_, nullptr);
    if (fds[0].revents & POLLIN) Accept();
  }
  connections_.clear();
}

void Server::Accept() {
  for (;;) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len,
                       SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // Out of descriptors: wait a little instead of spinning on a pending connection.
      if (errno == EMFILE || errno == ENFILE) ::usleep(10000);
      return;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->session.peerAddress = ntohl(peer.sin_addr.s_addr);
    if (key_) c->cipher = std::make_unique<LinkCipher>(*key_);
    connections_.push_back(std::move(c));
    Log(LogLevel::kDebug, "connection opened");
  }
}

bool Server::Flush(Connection& c) {
  if (c.Held(Clock::now())) return true;
  while (c.outStart < c.out.size()) {
    ssize_t n = ::send(c.fd, c.out.data() + c.outStart, c.out.size() - c.outStart, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    c.outStart += static_cast<size_t>(n);
  }
  c.out.clear();
  c.outStart = 0;
  return true;
}

bool Server::Receive(Connection& c) {
  uint8_t chunk[65536];
  ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  if (n <= 0) {
    // The client closed or reset: between requests a normal end.
    if (c.in.size() > c.inStart) Log(LogLevel::kInfo, "request cut short by the client");
    return false;
  }
  c.in.insert(c.in.end(), chunk, chunk + n);
  // One request at a time: each whole request is answered before the next is looked at.
  while (!c.closing && c.in.size() - c.inStart >= kRequestHeaderSize) {
    const uint8_t* frame = c.in.data() + c.inStart;
    RequestHeader header = DecodeRequestHeader(frame);
    if (uint8_t rc = CheckRequestLengths(header)) {
      // The stream cannot be trusted past a header whose lengths disagree: answer and close.
      Log(LogLevel::kInfo, "request %u refused: lengths disagree (total %u, data %u, pad %u)",
          header.function, header.totalLength, header.dataLength, header.padCount);
      service_.LogUndecoded(header, rc);
      Reply reply;
      reply.code = rc;
      Bytes out = EncodeReply(reply, service_.level(), c.cipher.get());
      c.out.insert(c.out.end(), out.begin(), out.end());
      c.closing = true;
      break;
    }
    if (c.in.size() - c.inStart < header.totalLength) break;  // the rest is still coming
    bool alive = Answer(c, frame, header);
    c.inStart += header.totalLength;
    if (!alive) return false;
  }
  // Drop what is answered; a request still coming moves to the front.
  c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(c.inStart));
  c.inStart = 0;
  return Flush(c);
}

bool Server::Answer(Connection& c, const uint8_t* frame, const RequestHeader& header) {
  if (busy_) *busy_ = 1;
  Bytes data;
  uint8_t rc = DecodeRequestData(header, frame + kRequestHeaderSize, c.cipher.get(), data);
  Outcome outcome;
  if (rc) {
    service_.LogUndecoded(header, rc);
    outcome.reply.code = rc;
  } else {
    outcome = service_.Handle(c.session, header, data);
  }
  Bytes out = EncodeReply(outcome.reply, service_.level(), c.cipher.get());
  if (busy_) *busy_ = 0;
  size_t keep = out.size();
  if (outcome.fault) {
    switch (outcome.action) {
      case FaultAction::kShortReply:
        // The header promises more than is sent; then the connection ends.
        keep = out.size() > kReplyHeaderSize
                   ? kReplyHeaderSize + (out.size() - kReplyHeaderSize) / 2
                   : kReplyHeaderSize / 2;
        c.closing = true;
        break;
      case FaultAction::kCutReply:
        keep = std::min<size_t>(outcome.bytes, out.size());
        c.closing = true;
        break;
      case FaultAction::kClose:
        keep = 0;
        c.closing = true;
        break;
      case FaultAction::kBadLength:
        // The data length claims 8 bytes more than the total length carries.
        PutBE32(out.data() + 32, GetBE32(out.data() + 32) + 8);
        break;
      case FaultAction::kDelay:
        c.holdUntil = Clock::now() + std::chrono::milliseconds(outcome.milliseconds);
        break;
      case FaultAction::kCode:
      case FaultAction::kTruncate:
      case FaultAction::kTouch:
        break;
    }
  }
  c.out.insert(c.out.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(keep));
  if (service_.closeAfterRequests() && ++c.answered >= service_.closeAfterRequests())
    c.closing = true;
  return Flush(c);
}

}  // namespace standin
