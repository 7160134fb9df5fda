// A loopback HTTP listener that captures one request and answers it with a chosen status.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace vtest {

// The serving thread fills request_ and other threads read it through Wait, which joins first. The
// join is what makes the plain string safe to read without a lock.
class HttpListener {
 public:
  // Binding with sin_port left at 0 lets the kernel pick a free port. getsockname then reads the
  // chosen number back, and ntohs turns it into host order for Url.
  explicit HttpListener(int status = 200) : status_(status) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(fd_, 1);
    thread_ = std::thread([this] { Serve(); });
    // Tests fork right after this (death tests): the thread must be past its start, which
    // takes allocator locks that a forked child would never see released.
    while (!serving_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The join comes before close because Serve still polls and accepts on fd_, and destroying a
  // joinable std::thread would end the process.
  ~HttpListener() {
    Wait();
    close(fd_);
  }
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  int port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/hook"; }
  // Waits for the request (at most 15 s) and returns its request line, headers and body.
  const std::string& Wait() {
    // After the first join the thread is no longer joinable, so later calls return the stored
    // request at once.
    if (thread_.joinable()) thread_.join();
    return request_;
  }
  std::string Body() {
    const std::string& all = Wait();
    size_t end = all.find("\r\n\r\n");
    return end == std::string::npos ? "" : all.substr(end + 4);
  }

 private:
  // Appends one chunk to request_. Returns false on a time-out, end of stream or error. The 15
  // seconds apply to each wait for bytes.
  bool ReadMore(int client) {
    pollfd p{client, POLLIN, 0};
    if (poll(&p, 1, 15000) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(client, buffer, sizeof buffer);
    if (n <= 0) return false;
    request_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  void Serve() {
    pollfd p{fd_, POLLIN, 0};
    serving_.store(true);
    if (poll(&p, 1, 15000) <= 0) return;
    int client = accept(fd_, nullptr, nullptr);
    if (client < 0) return;
    while (request_.find("\r\n\r\n") == std::string::npos)
      if (!ReadMore(client)) break;
    size_t headerEnd = request_.find("\r\n\r\n");
    if (headerEnd != std::string::npos) {
      std::string headers = request_.substr(0, headerEnd);
      size_t at = headers.find("Content-Length: ");
      // 16 is the length of "Content-Length: ", so "Content-Length: 42" parses from the 4. Without
      // the header the body counts as empty.
      size_t length =
          at == std::string::npos ? 0 : std::strtoul(headers.c_str() + at + 16, nullptr, 10);
      // A client that sends this header may hold its body back until it sees the interim reply.
      if (headers.find("Expect: 100-continue") != std::string::npos) {
        const char continueLine[] = "HTTP/1.1 100 Continue\r\n\r\n";
        (void)!write(client, continueLine, sizeof continueLine - 1);
      }
      // Part of the body may already have come with the headers. With headerEnd 100 and length 20,
      // reading goes on until 124 bytes are held.
      while (request_.size() < headerEnd + 4 + length)
        if (!ReadMore(client)) break;
    }
    std::string reply = "HTTP/1.1 " + std::to_string(status_) +
                        " Status\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    (void)!write(client, reply.data(), reply.size());
    close(client);
  }

  int status_;
  std::atomic<bool> serving_{false};
  int fd_ = -1;
  int port_ = 0;
  std::string request_;
  std::thread thread_;
};

}  // namespace vtest
