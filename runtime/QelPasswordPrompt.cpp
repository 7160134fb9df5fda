/*
 * Reads one line from the controlling terminal with echo off, or from standard input when no
 * terminal opens. Both ways share one line reader, which is handed a function giving the next
 * character. The terminal's settings are saved before the prompt goes out and put back once the
 * line is read.
 */
#include "QelPasswordPrompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Reads up to the end of the line; the part beyond size - 1 bytes is dropped.
template <class Next>
bool ReadLine(Next next, char* buffer, size_t size) {
  size_t length = 0;
  bool any = false;
  for (int c; (c = next()) != EOF;) {
    any = true;
    if (c == '\n') break;
    // One byte stays free for the terminator: with size 4, "abcdef" is kept as "abc" and the rest
    // is still consumed.
    if (length + 1 < size) buffer[length++] = static_cast<char>(c);
  }
  buffer[length] = '\0';
  // An empty line counts as read, because its newline has set any.
  return any;
}

void WriteAll(int fd, const char* text) {
  for (size_t left = std::strlen(text); left > 0;) {
    const ssize_t n = write(fd, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

bool QelReadPassword(const char* prompt, char* buffer, size_t size) {
  if (size == 0) return false;
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return ReadLine([] { return std::getchar(); }, buffer, size);

  termios saved{};
  const bool quiet = tcgetattr(tty, &saved) == 0;
  if (quiet) {
    termios noEcho = saved;
    noEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    tcsetattr(tty, TCSANOW, &noEcho);  // what was typed ahead is kept
  }
  WriteAll(tty, prompt);
  const bool read = ReadLine(
      [tty] {
        unsigned char c;
        ssize_t n;
        while ((n = ::read(tty, &c, 1)) < 0 && errno == EINTR) {
        }
        return n == 1 ? static_cast<int>(c) : EOF;
      },
      buffer, size);
  if (quiet) tcsetattr(tty, TCSANOW, &saved);
  WriteAll(tty, "\n");  // the line's own newline was not echoed
  close(tty);
  return read;
}
