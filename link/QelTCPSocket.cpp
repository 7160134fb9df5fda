/*
 * Moves bytes over a connected socket and hides partial transfers and signals from the callers.
 * The two single-receive functions differ in where they wait, in poll or in recv itself; the
 * exact-count and line readers are built on the poll one.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "QelBatch.h"
#include "QelTCPClient.h"

long QELTCP_RecvSome(int socket, void* buffer, size_t n) {
  for (;;) {
    // Tried before any poll, so bytes already queued cost one call; MSG_DONTWAIT keeps a blocking
    // socket from waiting here.
    const ssize_t r = ::recv(socket, buffer, n, MSG_DONTWAIT);
    if (r >= 0) return r;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd wait = {socket, POLLIN, 0};
      if (::poll(&wait, 1, -1) < 0 && errno != EINTR) return -1;
    } else if (errno != EINTR) {
      return -1;
    }
    // Asked after a completed poll too, not only after a signal. Refusal reaches the caller as -1
    // with errno EINTR.
    if (!QelBatch_AwaitReply()) return errno = EINTR, -1;
  }
}

bool QELTCP_SetReceiveTimeout(int socket) {
  const int flags = ::fcntl(socket, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK)) return false;
  // One second: the longest a silent server delays the next QelBatch_AwaitReply call.
  timeval wake{1, 0};
  return ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake) == 0;
}

long QELTCP_RecvTimed(int socket, void* buffer, size_t n) {
  for (;;) {
    const ssize_t r = ::recv(socket, buffer, n, 0);
    if (r >= 0) return r;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
    if (!QelBatch_AwaitReply()) return errno = EINTR, -1;
  }
}

long QELTCP_Receive(int socket, void* buffer, size_t n) {
  size_t got = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (got < n) {
    const long r = QELTCP_RecvSome(socket, p + got, n - got);
    if (r > 0) {
      got += static_cast<size_t>(r);
    } else if (r == 0) {
      break;
    } else {
      return -1;
    }
  }
  return static_cast<long>(got);
}

bool QELTCP_SendAll(int socket, const void* data, size_t n) {
  size_t sent = 0;
  const auto* p = static_cast<const uint8_t*>(data);
  while (sent < n) {
    ssize_t w = ::send(socket, p + sent, n - sent, MSG_NOSIGNAL);
    if (w > 0)
      sent += static_cast<size_t>(w);
    else if (w < 0 && errno == EINTR)
      continue;
    else
      return false;
  }
  return true;
}

int QELTCP_ReceiveUntil(int socket, char* buffer, size_t size, char terminator) {
  if (size == 0) return 0;
  std::memset(buffer, 0, size);
  size_t used = 0;
  // The last byte stays zero. With size 4, "abc" and a newline return 3, and the newline is left
  // for the next call.
  while (used < size - 1) {
    char c = 0;
    // Single-byte reads leave whatever follows the terminator in the socket for the next reader.
    if (QELTCP_RecvSome(socket, &c, 1) <= 0) return 2;
    if (c == terminator) {
      // A carriage return (or any unprintable byte) before the terminator goes too.
      if (used > 0 && !std::isprint(static_cast<unsigned char>(buffer[used - 1])))
        buffer[used - 1] = '\0';
      return 1;
    }
    buffer[used++] = c;
  }
  return 3;
}
