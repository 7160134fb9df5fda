// The stand-in's TCP side: listens on 127.0.0.1, serves each connection on its own thread,
// one request at a time, one write per reply.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "StandinCipher.h"
#include "StandinService.h"

namespace standin {

class Server {
 public:
  Server(Service& service, std::optional<LinkKey> key);
  ~Server();
  // Binds and listens; port 0 picks a free one. The bound port is in port().
  bool Listen(int port, std::string& error);
  int port() const { return port_; }
  // Accepts and serves connections until stopFd becomes readable; then ends every connection.
  void Run(int stopFd);

 private:
  struct Connections;
  void Serve(int fd, uint32_t peer);

  Service& service_;
  std::optional<LinkKey> key_;
  int listenFd_ = -1;
  int port_ = 0;
  std::unique_ptr<Connections> connections_;
};

}  // namespace standin
