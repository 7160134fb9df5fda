// A client written for the stand-in's tests with raw sockets and its own framing, so the
// server's framing is checked against an independent implementation, not against itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rawclient {

using Bytes = std::vector<uint8_t>;

struct Answer {
  bool received = false;  // a whole reply arrived
  uint32_t totalLength = 0;
  uint8_t code = 0, feedback = 0, pad = 0, level = 0;
  uint32_t recordLength = 0, available = 0, count = 0, excluded = 0, resultId = 0;
  uint32_t dataLength = 0, saving = 0;
  Bytes data;  // plain (decrypted, expanded)
  Bytes record(uint32_t i) const {
    return Bytes(data.begin() + i * recordLength, data.begin() + (i + 1) * recordLength);
  }
  std::string text(size_t offset, size_t width) const;
};

class Client {
 public:
  explicit Client(int port);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return fd_ >= 0; }
  void SetKey(const std::string& hexKey) { key_ = hexKey; }
  // Sends one request; compresses data over 64 bytes and encrypts when the last reply said
  // level 4 (or always when forceEncrypt).
  Answer Call(uint8_t function, const Bytes& data = {}, uint32_t flags = 0, uint32_t argument = 0);
  bool SendRaw(const Bytes& bytes);
  // Reads one reply off the socket.
  Answer Receive();
  // True when the server closed the connection (reads end of stream within the time).
  bool ClosedByPeer(int timeoutMs = 5000);
  // Ends the connection with a reset instead of an orderly close.
  void Reset();

  Answer Logon(const std::string& user, const std::string& password);
  bool encrypting = false;

 private:
  int fd_ = -1;
  std::string key_;
};

Bytes Key(const std::string& customer, const std::string& media, const std::string& volume);
Bytes Text(const std::string& text, size_t width);
Bytes Md5(const std::string& text);
Bytes Aes256Ecb(const std::string& hexKey, const Bytes& data, bool encrypt);
void Put32(Bytes& b, size_t offset, uint32_t v);  // little-endian
uint32_t Get32(const Bytes& b, size_t offset);    // little-endian

}  // namespace rawclient
