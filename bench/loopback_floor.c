/* The floor of a program's link traffic: as many round trips over a raw TCP loopback
 * connection as the program made, with its request and reply bytes spread evenly over them,
 * the same socket options as the link, both ends in one process pair. Prints the seconds.
 * Usage: loopback_floor REQUESTS BYTES_SENT BYTES_RECEIVED */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static void full(int fd, char* b, size_t n, int writing) {
  while (n) {
    ssize_t k = writing ? write(fd, b, n) : read(fd, b, n);
    if (k <= 0) exit(1);
    b += k;
    n -= (size_t)k;
  }
}

/* Bytes of exchange i when total bytes are spread over count exchanges. */
static size_t share(unsigned long long total, unsigned long long count, unsigned long long i) {
  return (size_t)((total * (i + 1)) / count - (total * i) / count);
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  unsigned long long count = strtoull(argv[1], 0, 10), sent = strtoull(argv[2], 0, 10),
                     received = strtoull(argv[3], 0, 10);
  if (count == 0) return 2;
  static char buf[64 << 20];
  int l = socket(AF_INET, SOCK_STREAM, 0), one = 1;
  struct sockaddr_in a = {0};
  socklen_t al = sizeof a;
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(l, (struct sockaddr*)&a, sizeof a) || listen(l, 1) ||
      getsockname(l, (struct sockaddr*)&a, &al))
    return 1;
  double start = now();
  pid_t child = fork();
  if (child == 0) {
    int s = accept(l, 0, 0);
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    for (unsigned long long i = 0; i < count; i++) {
      full(s, buf, share(sent, count, i), 0);
      full(s, buf, share(received, count, i), 1);
    }
    _exit(0);
  }
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(s, (struct sockaddr*)&a, sizeof a)) return 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  for (unsigned long long i = 0; i < count; i++) {
    full(s, buf, share(sent, count, i), 1);
    full(s, buf, share(received, count, i), 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  printf("%.6f\n", now() - start);
  return status == 0 ? 0 : 1;
}
