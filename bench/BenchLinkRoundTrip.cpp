// Round trips through the session against the stand-in, next to a raw loopback floor.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Request.h"

namespace {

constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";

std::string BinDirectory() {
  if (const char* build = std::getenv("VELLA_BUILD")) return std::string(build) + "/bin";
  char self[4096] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  path = path.substr(0, path.rfind('/'));  // .../bench
  return path.substr(0, path.rfind('/')) + "/bin";
}

// The stand-in as a child process on a free port, with a small fixture of its own.
class Standin {
 public:
  explicit Standin(int level) {
    fixture_ = "/tmp/bench-link-" + std::to_string(getpid()) + "-" + std::to_string(level) + ".cfg";
    std::ofstream(fixture_) << "server = { name = \"Bench\"; level = " << level << "; };\n"
                            << "users = ( { id = \"batch\"; password = \"secret\"; } );\n"
                            << "customers = ( { id = \"C001\"; } );\n"
                            << "media = ( { customer = \"C001\"; id = \"LTO5\"; } );\n"
                            << "repositories = ( { id = \"LIB1\"; slots = 100; } );\n"
                            << "volumes = ( { customer = \"C001\"; media = \"LTO5\"; volume = "
                               "\"VOL001\"; currentRepository = \"LIB1\"; currentSlot = 12; "
                               "moveTime = 1700000000; } );\n";
    int out[2];
    if (pipe(out) != 0) return;
    std::string program = BinDirectory() + "/vellamorn-standin";
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      setenv("KRVOLINKKEY", kKey, 1);
      execl(program.c_str(), program.c_str(), "--fixture", fixture_.c_str(), "--port", "0",
            "--quiet", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    char line[64] = {};
    if (in && std::fgets(line, sizeof line, in)) port_ = std::atoi(line);
    if (in) std::fclose(in);
  }
  ~Standin() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::remove(fixture_.c_str());
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string fixture_;
};

struct Session {
  KRVO10API api;
  bool ready = false;
  explicit Session(int port) {
    setenv("KRVOLINKKEY", kKey, 1);
    KRVO10API_Init(&api);
    ready = port > 0 && api.Connect("127.0.0.1", std::to_string(port).c_str()) == 0 &&
            api.Logon("batch", "secret", 0, nullptr) == 0;
  }
};

uint8_t* VolumeKey() {
  static uint8_t key[18] = {};
  KRVO10PutText(key, 4, "C001");
  KRVO10PutText(key + 4, 4, "LTO5");
  KRVO10PutText(key + 8, 10, "VOL001");
  return key;
}

int GetVolume(KRVO10API& api) {
  QelTCPRequest request = KRVO10Request(12, VolumeKey(), 18);
  return KRVO10API::FreeReply(api.Send(request));
}

// A loopback listener on a free port; address receives where it listens.
int Listen(sockaddr_in& address) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  address = sockaddr_in{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  return listener;
}

int NoDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Raw floor: a loopback TCP pair moving the same byte counts, one write and one read each way.
double FloorMicros(size_t requestBytes, size_t replyBytes, int rounds) {
  sockaddr_in address{};
  int listener = Listen(address);
  std::thread server([&] {
    int fd = NoDelay(accept(listener, nullptr, nullptr));
    std::vector<uint8_t> in(requestBytes), out(replyBytes, 1);
    while (QELTCP_Receive(fd, in.data(), in.size()) == static_cast<long>(in.size()))
      QELTCP_SendAll(fd, out.data(), out.size());
    close(fd);
  });
  int fd = NoDelay(socket(AF_INET, SOCK_STREAM, 0));
  connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  std::vector<uint8_t> out(requestBytes, 2), in(replyBytes);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    QELTCP_SendAll(fd, out.data(), out.size());
    QELTCP_Receive(fd, in.data(), in.size());
  }
  std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
  close(fd);
  server.join();
  close(listener);
  return elapsed.count() / rounds;
}

void RoundTrips(benchmark::State& state, int level) {
  Standin standin(level);
  Session session(standin.port());
  if (!session.ready) {
    state.SkipWithError("stand-in not reachable (build vellamorn-standin)");
    return;
  }
  GetVolume(session.api);
  auto& t = session.api.transport;
  size_t requestBytes = t.bytesSent, replyBytes = t.bytesReceived;
  GetVolume(session.api);
  requestBytes = t.bytesSent - requestBytes;
  replyBytes = t.bytesReceived - replyBytes;

  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (GetVolume(session.api) != 0) state.SkipWithError("Get-Volume failed");
  }
  std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
  double perTrip = elapsed.count() / static_cast<double>(state.iterations());
  double floor = FloorMicros(requestBytes, replyBytes, 20000);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["request_bytes"] = static_cast<double>(requestBytes);
  state.counters["reply_bytes"] = static_cast<double>(replyBytes);
  state.counters["floor_us"] = floor;
  state.counters["trip_us"] = perTrip;
  state.counters["x_floor"] = perTrip / floor;
  session.api.Term();
}

void BM_GetVolumePlain(benchmark::State& state) { RoundTrips(state, 3); }
void BM_GetVolumeEncrypted(benchmark::State& state) { RoundTrips(state, 4); }

void PutBE(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A Get-Volume reply as a server at the level sends it: the 300-byte body compressed and, at
// level 4, encrypted.
std::vector<uint8_t> CannedReply(int level, QELAES& aes) {
  std::vector<uint8_t> body(300, 0);
  std::memcpy(body.data(), "C001LTO5VOL001", 14);
  body[40] = 12;
  uLongf length = compressBound(body.size());
  std::vector<uint8_t> data(length);
  compress2(data.data(), &length, body.data(), body.size(), Z_BEST_COMPRESSION);
  data.resize(length);
  uint32_t dataLength = static_cast<uint32_t>(length), saving = 300 - dataLength;
  if (level >= 4) {
    std::vector<uint8_t> sealed;
    aes.Encrypt(data.data(), data.size(), sealed);
    data = sealed;
  }
  std::vector<uint8_t> reply;
  PutBE(reply, static_cast<uint32_t>(44 + data.size()));
  reply.insert(reply.end(), {0, 0, static_cast<uint8_t>(data.size() - dataLength),
                             static_cast<uint8_t>(level)});
  for (uint32_t v : {0u, 0u, 0u, 0u, 0u, 0u, dataLength, saving}) PutBE(reply, v);
  reply.insert(reply.end(), 4, 0);
  reply.insert(reply.end(), data.begin(), data.end());
  return reply;
}

// The session's own cost: the same exchange against a loopback peer that answers at once
// with a ready reply, next to the raw floor of the same byte counts.
void CannedRoundTrips(benchmark::State& state, int level) {
  setenv("KRVOLINKKEY", kKey, 1);
  KRVO10API api;
  KRVO10API_Init(&api);
  std::vector<uint8_t> reply = CannedReply(level, api.transport.aes);
  sockaddr_in address{};
  int listener = Listen(address);
  std::thread server([&] {
    int fd = NoDelay(accept(listener, nullptr, nullptr));
    uint8_t buffer[512];
    while (QELTCP_Receive(fd, buffer, 4) == 4) {
      uint32_t total = QelGetBE32(buffer);
      if (total < 4 || total > sizeof buffer || QELTCP_Receive(fd, buffer + 4, total - 4) != total - 4) break;
      QELTCP_SendAll(fd, reply.data(), reply.size());
    }
    close(fd);
  });
  api.Connect("127.0.0.1", std::to_string(ntohs(address.sin_port)).c_str());
  GetVolume(api);  // the first reply sets the level
  auto& t = api.transport;
  size_t requestBytes = t.bytesSent;
  GetVolume(api);
  requestBytes = t.bytesSent - requestBytes;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (GetVolume(api) != 0) state.SkipWithError("Get-Volume failed");
  }
  std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
  double perTrip = elapsed.count() / static_cast<double>(state.iterations());
  api.Term();
  server.join();
  close(listener);
  double floor = FloorMicros(requestBytes, reply.size(), 20000);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["floor_us"] = floor;
  state.counters["trip_us"] = perTrip;
  state.counters["x_floor"] = perTrip / floor;
}

void BM_GetVolumeSessionOnlyPlain(benchmark::State& state) { CannedRoundTrips(state, 3); }
void BM_GetVolumeSessionOnlyEncrypted(benchmark::State& state) { CannedRoundTrips(state, 4); }

// Update-Volume with a 320-byte record, and the share of its time that compress2 level 9 takes.
void BM_UpdateVolume320(benchmark::State& state) {
  Standin standin(3);
  Session session(standin.port());
  if (!session.ready) {
    state.SkipWithError("stand-in not reachable (build vellamorn-standin)");
    return;
  }
  QelTCPRequest get = KRVO10Request(12, VolumeKey(), 18);
  QelTCPReply body = session.api.Send(get);
  std::vector<uint8_t> update(320, 0);
  std::memcpy(update.data(), VolumeKey(), 18);
  if (body.dataLength >= 300) std::memcpy(update.data() + 20, body.data(), 300);
  QelTCPRequest put = KRVO10Request(15, update.data(), update.size());

  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (KRVO10API::FreeReply(session.api.Send(put)) != 0) state.SkipWithError("Update failed");
  }
  std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
  double perTrip = elapsed.count() / static_cast<double>(state.iterations());

  // compress2 at level 9 as such (stream set up and torn down per call), and the kept stream
  // the transport uses, which gives the same bytes.
  std::vector<uint8_t> packed(update.size());
  const int rounds = 20000;
  auto c0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    uLongf length = packed.size();
    compress2(packed.data(), &length, update.data(), update.size(), Z_BEST_COMPRESSION);
    benchmark::DoNotOptimize(length);
  }
  auto c1 = std::chrono::steady_clock::now();
  QelTCPDeflater deflater;
  for (int i = 0; i < rounds; ++i) {
    size_t length = packed.size();
    deflater.Compress(update.data(), update.size(), packed.data(), &length);
    benchmark::DoNotOptimize(length);
  }
  auto c2 = std::chrono::steady_clock::now();
  double fresh = std::chrono::duration<double, std::micro>(c1 - c0).count() / rounds;
  double kept = std::chrono::duration<double, std::micro>(c2 - c1).count() / rounds;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["trip_us"] = perTrip;
  state.counters["compress2_us"] = fresh;
  state.counters["kept_stream_us"] = kept;
  // Share of an update's round trip spent compressing, as sent and with compress2 per call.
  state.counters["share_kept"] = kept / perTrip;
  state.counters["share_compress2"] = fresh / (perTrip - kept + fresh);
  session.api.Term();
}

BENCHMARK(BM_GetVolumePlain)->UseRealTime();
BENCHMARK(BM_GetVolumeEncrypted)->UseRealTime();
BENCHMARK(BM_UpdateVolume320)->UseRealTime();
BENCHMARK(BM_GetVolumeSessionOnlyPlain)->UseRealTime();
BENCHMARK(BM_GetVolumeSessionOnlyEncrypted)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
