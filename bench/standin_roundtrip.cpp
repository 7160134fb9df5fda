// Get-Volume round trips against vellamorn-standin (plain, compressed, encrypted reply data),
// each next to a raw loopback echo that moves the same bytes: the floor. The counter "ratio"
// is the stand-in's time per round trip over the echo's.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Both ends share this key: Encrypt turns each pair of hex digits into one of 32 bytes, and an
// encrypted StandinProcess hands the same text to its child through the environment.
const char kKey[] = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

// Frame lengths travel high byte first whatever the host's order, so a 46-byte frame starts 00 00
// 00 2E.
void PutBig(uint8_t* p, uint32_t v) { p[0] = v >> 24, p[1] = v >> 16, p[2] = v >> 8, p[3] = v; }
uint32_t GetBig(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// TCP may deliver a frame in pieces, so this loops until exactly n bytes are in. An orderly close
// by the peer and an error both give false, and the echo server's loop ends on that. With n zero
// it succeeds without touching the socket.
bool ReadAll(int fd, uint8_t* p, size_t n) {
  while (n) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}
// MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising SIGPIPE,
// which would kill the benchmark.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  // Without TCP_NODELAY, small frames could be held back to be merged, and the wait would swamp
  // the trip being timed. The echo connection comes through here too, so both sides run with the
  // same option.
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// Zero-fills the data to a multiple of 32 bytes and encrypts it with AES-256 in ECB mode. The
// 18-byte volume key becomes 32 bytes, and the 620-byte logon record becomes 640. Cipher padding
// is off and the input is whole blocks, so the update call yields all the output and no final call
// is needed.
Bytes Encrypt(const Bytes& data) {
  uint8_t key[32];
  for (int i = 0; i < 32; ++i)
    key[i] = static_cast<uint8_t>(std::stoi(std::string(kKey + 2 * i, 2), nullptr, 16));
  Bytes in = data;
  in.resize((in.size() + 31) / 32 * 32, 0);
  Bytes out(in.size());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

// Builds a frame of a 28-byte header and the payload. The first word counts the whole frame, byte
// 5 the fill bytes added by encryption, and the word at 16 the data before filling. An encrypted
// 18-byte key gives a frame of 60, a fill of 14 and a data length of 18. Empty data is sent in the
// clear with the plain flags even when encryption is asked for.
Bytes Request(uint8_t function, const Bytes& data, bool encrypt) {
  Bytes payload = encrypt && !data.empty() ? Encrypt(data) : data;
  Bytes wire(28 + payload.size(), 0);
  PutBig(wire.data(), static_cast<uint32_t>(wire.size()));
  wire[4] = function;
  wire[5] = static_cast<uint8_t>(payload.size() - data.size());
  wire[6] = 1;
  wire[7] = 3;
  PutBig(wire.data() + 8, encrypt && !data.empty() ? 0xE000 : 0x6000);
  PutBig(wire.data() + 16, static_cast<uint32_t>(data.size()));
  if (!payload.empty()) std::memcpy(wire.data() + 28, payload.data(), payload.size());
  return wire;
}

// One exchange; the reply's wire bytes (header and data, as sent).
bool Exchange(int fd, const Bytes& request, Bytes& reply) {
  if (!WriteAll(fd, request.data(), request.size())) return false;
  reply.resize(44);
  if (!ReadAll(fd, reply.data(), 44)) return false;
  // The length in the header includes the 44 header bytes already read, and resizing keeps them,
  // so only the remainder is fetched.
  uint32_t total = GetBig(reply.data());
  reply.resize(total);
  return ReadAll(fd, reply.data() + 44, total - 44);
}

// Fixed fields, filled with zeros: customer at 0, media at 4, volume at 8. The volume name may
// have at most 10 characters.
Bytes Key(const char* volume) {
  Bytes k(18, 0);
  std::memcpy(k.data(), "C001", 4);
  std::memcpy(k.data() + 4, "LTO5", 4);
  std::memcpy(k.data() + 8, volume, std::strlen(volume));
  return k;
}

// Starts the server as a child and learns its port from the first thing it prints. The port stays
// 0 if the pipe, the start or the read fails, and callers test for that. The destructor stops the
// child and reaps it.
struct StandinProcess {
  pid_t pid = -1;
  int port = 0;
  StandinProcess(const std::string& fixture, bool encrypted) {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink adds no terminator; one byte was held back for it.
    self[n > 0 ? n : 0] = 0;
    std::string bin = std::string(self);
    bin = bin.substr(0, bin.rfind('/')) + "/../bin/vellamorn-standin";
    int out[2];
    if (::pipe(out) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      if (encrypted) ::setenv("KRVOLINKKEY", kKey, 1);
      ::execl(bin.c_str(), bin.c_str(), "--fixture", fixture.c_str(), "--port", "0", "--quiet",
              "--level", encrypted ? "4" : "3", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent has closed its write end, so a child that dies without printing ends this read
    // instead of blocking it for ever. The zeroed spare byte terminates the text for atoi.
    char line[32] = {};
    ssize_t got = ::read(out[0], line, sizeof line - 1);
    ::close(out[0]);
    port = got > 0 ? std::atoi(line) : 0;
  }
  ~StandinProcess() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// The fixed seed gives the same 300 noise bytes, as 600 hex digits, in every run, so results stay
// comparable. The process id in the name keeps concurrent runs apart. The caller removes the file.
std::string WriteFixture() {
  std::mt19937 random(42);
  std::string noise;
  for (int i = 0; i < 300; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(random() & 0xFF));
    noise += hex;
  }
  std::string path = "/tmp/standin-bench-" + std::to_string(::getpid()) + ".cfg";
  FILE* f = std::fopen(path.c_str(), "w");
  std::fprintf(f,
               "users = ( { id = \"bench\"; password = \"bench\"; } );\n"
               "customers = ( { id = \"C001\"; } );\n"
               "media = ( { customer = \"C001\"; id = \"LTO5\"; } );\n"
               "volumes = (\n"
               "  { customer = \"C001\"; media = \"LTO5\"; volume = \"ZEROS\"; flags = \"M\"; "
               "currentRepository = \"LIB1\"; },\n"
               "  { customer = \"C001\"; media = \"LTO5\"; volume = \"NOISE\"; reserved = ( { at = "
               "0; hex = \"%s\"; } ); }\n"
               ");\n",
               noise.c_str());
  std::fclose(f);
  return path;
}

// A loopback echo server in a process of its own, as the stand-in is: reads one request frame,
// writes back a reply of a fixed size.
struct Echo {
  int port = 0;
  pid_t pid = -1;
  explicit Echo(size_t replySize) {
    int listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listenFd, 1);
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
    // Binding to port 0 let the system choose; getsockname reported the choice. Listening began
    // before the fork, so a client can connect before the child reaches accept.
    port = ntohs(a.sin_port);
    pid = ::fork();
    if (pid == 0) {
      int fd = ::accept(listenFd, nullptr, nullptr);
      int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      Bytes head(28), body, reply(replySize, 0);
      // Exchange takes the reply's length from its first word, so the echo must carry it too, and
      // replySize must be at least the 44 header bytes.
      PutBig(reply.data(), static_cast<uint32_t>(replySize));
      while (ReadAll(fd, head.data(), 28)) {
        body.resize(GetBig(head.data()) - 28);
        if (!ReadAll(fd, body.data(), body.size()) || !WriteAll(fd, reply.data(), reply.size()))
          break;
      }
      ::_exit(0);
    }
    ::close(listenFd);
  }
  ~Echo() {
    // No signal is sent: the child leaves once its client disconnects, so the connection must be
    // closed before this runs or the wait never ends.
    if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
};

double TimePerTrip(int fd, const Bytes& request, int trips) {
  Bytes reply;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < trips; ++i) Exchange(fd, request, reply);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
             .count() /
         trips;
}

void RoundTrip(benchmark::State& state, const char* volume, bool encrypted) {
  std::string fixture = WriteFixture();
  StandinProcess server(fixture, encrypted);
  std::remove(fixture.c_str());
  int fd = server.port ? Connect(server.port) : -1;
  if (fd < 0) {
    state.SkipWithError("vellamorn-standin did not start");
    return;
  }
  Bytes reply;
  Exchange(fd, Request(40, {}, false), reply);  // the first reply sets the level
  Bytes logon(620, 0);
  std::memcpy(logon.data() + 8, "bench", 5);
  unsigned n = 0;
  // The record carries the MD5 digest of the password, 16 bytes at 24, beside the user name at 8;
  // both match the fixture's user.
  EVP_Digest("bench", 5, logon.data() + 24, &n, EVP_md5(), nullptr);
  if (!Exchange(fd, Request(33, logon, encrypted), reply) || reply[4] != 0) {
    state.SkipWithError("logon failed");
    ::close(fd);
    return;
  }
  Bytes request = Request(12, Key(volume), encrypted);
  TimePerTrip(fd, request, 2000);  // warm the new process up
  if (reply[4] != 0) {
    state.SkipWithError("Get-Volume failed");
    ::close(fd);
    return;
  }
  for (auto _ : state) {
    Exchange(fd, request, reply);
    benchmark::DoNotOptimize(reply.data());
  }
  state.SetItemsProcessed(state.iterations());

  // The floor: the same request and reply sizes through a bare loopback echo. Batches of the
  // two alternate and the median of the pair ratios counts, so a busy machine weighs on both
  // alike.
  Echo echo(reply.size());
  int efd = Connect(echo.port);
  std::vector<double> standinTimes, echoTimes, ratios;
  // Fifteen is odd, so after sorting, index 7 is the true median.
  for (int round = 0; round < 15; ++round) {
    standinTimes.push_back(TimePerTrip(fd, request, 400));
    echoTimes.push_back(TimePerTrip(efd, request, 400));
    ratios.push_back(standinTimes.back() / echoTimes.back());
  }
  ::close(efd);
  ::close(fd);
  // Sorting waits until the ratios are taken, since it breaks the pairing by position.
  std::sort(standinTimes.begin(), standinTimes.end());
  std::sort(echoTimes.begin(), echoTimes.end());
  std::sort(ratios.begin(), ratios.end());
  state.counters["reply_bytes"] = static_cast<double>(reply.size());
  state.counters["standin_us"] = standinTimes[standinTimes.size() / 2];
  state.counters["echo_us"] = echoTimes[echoTimes.size() / 2];
  // This can differ from standin_us over echo_us: pairs 20/10, 30/20 and 60/25 have a median ratio
  // of 2, while their median times give 30/20 = 1.5.
  state.counters["ratio"] = ratios[ratios.size() / 2];  // median of the pair ratios
}

// Client, stand-in and echo share four processors: where a busy (or virtual) machine happens
// to wake a process otherwise swamps a round trip of twenty microseconds.
void KeepToFourProcessors() {
  cpu_set_t allowed, chosen;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  CPU_ZERO(&chosen);
  int taken = 0;
  // Takes the lowest-numbered processors the process may already use: from 2, 3, 5, 8 and 9 it
  // keeps the first four. With fewer than four it keeps them all.
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < 4; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &chosen);
      ++taken;
    }
  }
  sched_setaffinity(0, sizeof chosen, &chosen);
}

void BM_GetVolumePlain(benchmark::State& s) { RoundTrip(s, "NOISE", false); }
// Same level and request as the plain run; only the volume differs, one without the noise data.
void BM_GetVolumeCompressed(benchmark::State& s) { RoundTrip(s, "ZEROS", false); }
void BM_GetVolumeEncrypted(benchmark::State& s) { RoundTrip(s, "NOISE", true); }

// Real time is needed because the client mostly sleeps while the other process works, and its own
// processor time would miss that.
BENCHMARK(BM_GetVolumePlain)->UseRealTime();
BENCHMARK(BM_GetVolumeCompressed)->UseRealTime();
BENCHMARK(BM_GetVolumeEncrypted)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Must come before any benchmark forks, as children inherit the processor set.
  KeepToFourProcessors();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
