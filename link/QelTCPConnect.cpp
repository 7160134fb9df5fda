#include <arpa/inet.h>
#include <fnmatch.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "QelTCPClient.h"

namespace {

struct AddrInfoFree {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

constexpr size_t kProxyLineSize = 1024;
constexpr const char* kProxyTraceName = "QelTCPClient_ConnectViaProxy";
constexpr unsigned long kHighestPort = 65535;

// A port given as a number above 65535: the resolver would take it modulo 65536 and connect to
// another port. Numbers are read as the resolver reads them (strtoul over the whole text).
bool PortOutOfRange(const char* service) {
  if (!service || !*service) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long port = std::strtoul(service, &end, 10);
  return *end == '\0' && (errno == ERANGE || port > kHighestPort);
}

// A host or port for the CONNECT line: no blank or control character, which would end the
// line early and let the text add header lines or a request of its own.
bool FitsRequestLine(const char* text) {
  for (const char* p = text; *p; ++p)
    if (static_cast<unsigned char>(*p) <= ' ' || *p == 0x7F) return false;
  return true;
}

}  // namespace

int QelTCPClient::Connect(const char* host, const char* service) {
  Close();
  resolverError = 0;
  socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return 0;
  // Closing resets the connection instead of lingering.
  linger noLinger{1, 0};
  setsockopt(socket, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
  int one = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  resolverError =
      PortOutOfRange(service) ? EAI_SERVICE : getaddrinfo(host, service, &hints, &found);
  std::unique_ptr<addrinfo, AddrInfoFree> result(found);
  if (resolverError != 0 || !found) {
    if (resolverError == 0) resolverError = EAI_NONAME;
    Close();
    return 0;
  }
  int rc;
  do {
    rc = ::connect(socket, found->ai_addr, found->ai_addrlen);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    Close();
    return 0;
  }
  connectionTime = lastExchangeTime = time(nullptr);
  exchanges = bytesSent = bytesReceived = bytesSaved = bytesGained = 0;
  state = 0;
  encryptionDropped = false;
  char text[INET_ADDRSTRLEN] = {};
  const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) std::strcpy(text, "0.0.0.0");
  std::memset(peerAddress, 0, sizeof peerAddress);
  std::strncpy(peerAddress, text, sizeof peerAddress - 1);
  return 1;
}

int QelTCPClient::ConnectViaProxy(const char* host, const char* port, const char* proxyHost,
                                  const char* proxyPort, const char* proxyUser,
                                  const char* proxyPassword, FILE* traceFile) {
  // Checked before the proxy is reached; worded as the resolver words such names.
  if (!FitsRequestLine(host) || !FitsRequestLine(port)) {
    Close();
    resolverError = FitsRequestLine(host) ? EAI_SERVICE : EAI_NONAME;
    return 0;
  }
  if (!Connect(proxyHost, proxyPort)) return 0;
  std::string target = std::string(host) + ":" + port;
  std::string request = "CONNECT " + target + " HTTP/1.0\r\n";
  std::string traced = request;
  if (proxyUser && *proxyUser) {
    std::string credentials = std::string(proxyUser) + ":" + (proxyPassword ? proxyPassword : "");
    request += "Proxy-Authorization: Basic " +
               QELTCP_Encode_Base64(reinterpret_cast<const uint8_t*>(credentials.data()),
                                    credentials.size()) +
               "\r\n";
  }
  std::string hostLine = "host: " + target + "\r\n\r\n";
  request += hostLine;
  traced += hostLine;
  if (traceFile) {
    std::fprintf(traceFile, "%s: %s\n", kProxyTraceName, traced.c_str());
    std::fflush(traceFile);
  }
  if (!QELTCP_SendAll(socket, request.data(), request.size())) {
    Shutdown();
    return 0;
  }

  char line[kProxyLineSize];
  int rc = QELTCP_ReceiveUntil(socket, line, sizeof line, '\n');
  if (traceFile) {
    std::fprintf(traceFile, "%s: %s\n", kProxyTraceName, line);
    std::fflush(traceFile);
  }
  if (rc != 1 || fnmatch("HTTP* 200 *", line, 0) != 0) {
    Shutdown();
    return 0;
  }
  // Skip the header lines up to the empty line; the tunnel carries the protocol from there.
  // The rest of a line longer than the buffer is no empty line, however little of it is left.
  bool continued = false;
  do {
    rc = QELTCP_ReceiveUntil(socket, line, sizeof line, '\n');
    if (rc == 1 && line[0] == '\0' && !continued) break;
    continued = rc == 3;
  } while (rc == 1 || rc == 3);
  return 1;
}
