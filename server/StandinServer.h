// The stand-in's TCP side: listens on 127.0.0.1 and serves every connection from one thread
// with poll, one request at a time per connection, one write per reply.
#pragma once

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StandinCipher.h"
#include "StandinService.h"

namespace standin {

class Server {
 public:
  Server(Service& service, std::optional<LinkKey> key);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens; port 0 picks a free one. The bound port is in port().
  bool Listen(int port, std::string& error);
  int port() const { return port_; }
  // Accepts and serves connections until stopFd becomes readable; then closes every connection.
  // busy (if given) is 1 while a request is handled, so a stop signal can end the process at
  // once instead of after the request.
  void Run(int stopFd, volatile std::sig_atomic_t* busy = nullptr);

 private:
  struct Connection;
  void Accept();
  // Reads what has arrived and answers every whole request in it; false when the connection ends.
  bool Receive(Connection& c);
  bool Answer(Connection& c, const uint8_t* frame, const RequestHeader& header);
  // Writes what is queued; false when the connection ends.
  bool Flush(Connection& c);

  Service& service_;
  std::optional<LinkKey> key_;
  int listenFd_ = -1;
  int port_ = 0;
  volatile std::sig_atomic_t* busy_ = nullptr;
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace standin
