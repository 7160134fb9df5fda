/*
 * Speaks the server's protocol over a loopback TCP socket: big-endian headers, 28 bytes for a
 * request and 44 for a reply, followed by data that may be compressed and then encrypted. Call
 * builds a request, sends it and waits for the reply in Receive, which undoes the two steps in
 * reverse order. The level in a reply decides whether the next request is encrypted, so the key
 * must be set before that happens. Hand-made bytes can be sent and their replies read without
 * Call. The free functions build fixed-width fields, keys and digests for the data.
 */
#include "RawClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>

namespace rawclient {

static void PutBig(uint8_t* p, uint32_t v) {
  p[0] = v >> 24;
  p[1] = v >> 16;
  p[2] = v >> 8;
  p[3] = v;
}
static uint32_t GetBig(const uint8_t* p) {
  // The casts matter: a byte is promoted to int, and shifting one of 0x80 or more left by 24 would
  // not fit in it.
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Stops at the first zero byte; a field filled to its full width has none and is returned whole.
// The caller must keep offset + width inside the data.
std::string Answer::text(size_t offset, size_t width) const {
  std::string out(reinterpret_cast<const char*>(data.data()) + offset, width);
  return out.substr(0, out.find('\0'));
}

Client::Client(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  // Without this the kernel may hold back small writes to join them, and requests sent in pieces
  // would not leave as written.
  int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

Client::~Client() {
  if (fd_ >= 0) ::close(fd_);
}

bool Client::SendRaw(const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the server into an error return instead of a SIGPIPE that ends the test process.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

static bool ReadAll(int fd, uint8_t* p, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::recv(fd, p + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

// When the reply breaks off after its header, the header fields are filled in but "received" stays
// false.
Answer Client::Receive() {
  Answer a;
  uint8_t h[44];
  if (!ReadAll(fd_, h, 44)) return a;
  a.totalLength = GetBig(h);
  a.code = h[4];
  a.feedback = h[5];
  a.pad = h[6];
  a.level = h[7];
  a.recordLength = GetBig(h + 12);
  a.available = GetBig(h + 16);
  a.count = GetBig(h + 20);
  a.excluded = GetBig(h + 24);
  a.resultId = GetBig(h + 28);
  a.dataLength = GetBig(h + 32);
  a.saving = GetBig(h + 36);
  // A smaller total would wrap around in the unsigned subtraction below and ask for nearly 4 GiB.
  if (a.totalLength < 44) return a;
  Bytes wire(a.totalLength - 44);
  if (!ReadAll(fd_, wire.data(), wire.size())) return a;
  a.received = true;
  encrypting = a.level >= 4;
  if (encrypting && a.dataLength) wire = Aes256Ecb(key_, wire, false);
  // Drops the padding after decryption. If the header claims more than arrived, this fills up with
  // zeros instead: 4 bytes with a dataLength of 12 get 8 zero bytes.
  wire.resize(a.dataLength);
  if (a.saving) {
    // "saving" is the plain size minus the compressed size, so the sum is the room the expanded
    // data needs.
    Bytes out(a.dataLength + a.saving);
    uLongf n = out.size();
    if (uncompress(out.data(), &n, wire.data(), wire.size()) != Z_OK) return Answer{};
    out.resize(n);
    wire = out;
  }
  a.data = wire;
  return a;
}

Answer Client::Call(uint8_t function, const Bytes& data, uint32_t flags, uint32_t argument) {
  Bytes payload = data;
  uint32_t saving = 0;
  if (payload.size() > 64) {
    Bytes out(compressBound(payload.size()));
    uLongf n = out.size();
    if (compress2(out.data(), &n, payload.data(), payload.size(), 9) == Z_OK &&
        n < payload.size()) {
      saving = static_cast<uint32_t>(payload.size() - n);
      out.resize(n);
      payload = out;
    }
  }
  // Taken after compression but before encryption, so the header gives the length without padding.
  // An encrypted 18-byte key is padded to 32 bytes: length 18, pad 14, total 28 + 18 + 14 = 60.
  uint32_t length = static_cast<uint32_t>(payload.size());
  uint8_t pad = 0;
  flags |= 0x6000;
  if (encrypting && !payload.empty()) {
    payload = Aes256Ecb(key_, payload, true);
    pad = static_cast<uint8_t>(payload.size() - length);
    flags |= 0x8000;
  }
  Bytes wire(28);
  PutBig(wire.data(), 28 + length + pad);
  wire[4] = function;
  wire[5] = pad;
  wire[6] = 1;
  wire[7] = 3;
  PutBig(wire.data() + 8, flags);
  PutBig(wire.data() + 12, argument);
  PutBig(wire.data() + 16, length);
  PutBig(wire.data() + 20, saving);
  wire.insert(wire.end(), payload.begin(), payload.end());
  if (!SendRaw(wire)) return Answer{};
  return Receive();
}

// A closed connection polls as readable and then yields no byte. If unread data is waiting
// instead, one byte of it is consumed and the answer is false.
bool Client::ClosedByPeer(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  uint8_t c;
  return ::recv(fd_, &c, 1, 0) <= 0;
}

void Client::Reset() {
  // Lingering for zero seconds makes close send a reset.
  linger l{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(fd_);
  fd_ = -1;
}

Answer Client::Logon(const std::string& user, const std::string& password) {
  // A user name with an "@" goes into the 320-byte field at offset 44, another into the 16-byte
  // field at offset 8. The password's MD5 digest takes bytes 24 to 39 in both cases.
  Bytes d(620, 0);
  Bytes id = Text(user, user.find('@') == std::string::npos ? 16 : 320);
  std::copy(id.begin(), id.end(), d.begin() + (user.find('@') == std::string::npos ? 8 : 44));
  Bytes digest = Md5(password);
  std::copy(digest.begin(), digest.end(), d.begin() + 24);
  d[4] = 49;
  return Call(33, d);
}

// Pads with zeros or cuts to the width; text that fills the width has no terminator.
Bytes Text(const std::string& text, size_t width) {
  Bytes out(width, 0);
  std::memcpy(out.data(), text.data(), std::min(width, text.size()));
  return out;
}

Bytes Key(const std::string& customer, const std::string& media, const std::string& volume) {
  Bytes out = Text(customer, 4);
  Bytes m = Text(media, 4), v = Text(volume, 10);
  out.insert(out.end(), m.begin(), m.end());
  out.insert(out.end(), v.begin(), v.end());
  return out;
}

Bytes Md5(const std::string& text) {
  Bytes out(16);
  unsigned n = 0;
  EVP_Digest(text.data(), text.size(), out.data(), &n, EVP_md5(), nullptr);
  return out;
}

// Pads the data with zeros to a multiple of 32 bytes, so 18 become 32 and 32 stay 32. Decryption
// returns the padding too, and Receive cuts it off. The key needs 64 hex digits; a shorter one
// makes the parsing throw.
Bytes Aes256Ecb(const std::string& hexKey, const Bytes& data, bool encrypt) {
  uint8_t key[32];
  for (int i = 0; i < 32; ++i)
    key[i] = static_cast<uint8_t>(std::stoi(hexKey.substr(2 * i, 2), nullptr, 16));
  Bytes in = data;
  in.resize((in.size() + 31) / 32 * 32, 0);
  Bytes out(in.size());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0);
  // The data is already whole blocks. With OpenSSL's padding left on, decryption would hold back
  // the last block for a final call that is not made here.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

void Put32(Bytes& b, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const Bytes& b, size_t offset) {
  return uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8 | uint32_t(b[offset + 2]) << 16 |
         uint32_t(b[offset + 3]) << 24;
}

}  // namespace rawclient
