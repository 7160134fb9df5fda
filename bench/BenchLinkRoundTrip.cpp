// Get-Volume round trips through the session, against the stand-in and against a loopback
// peer with a ready reply, each next to a raw loopback floor that moves the same bytes. The
// session and its floor run in alternating batches and the best batch of each is compared,
// so that load on the machine touches both alike.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Request.h"

namespace {

constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
constexpr int kBatches = 15, kBatchTrips = 400;

using Clock = std::chrono::steady_clock;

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

int NoDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// A loopback peer in a thread: for every request (a 28-byte header and the data its total
// length names) it writes `answer(request)` back.
class LoopbackPeer {
 public:
  using Answer = std::function<const std::vector<uint8_t>&()>;
  explicit LoopbackPeer(Answer answer, size_t fixedRequest = 0) : answer_(std::move(answer)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    address_.sin_family = AF_INET;
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address_;
    bind(listener_, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
    listen(listener_, 1);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &length);
    thread_ = std::thread([this, fixedRequest] {
      int fd = NoDelay(accept(listener_, nullptr, nullptr));
      std::vector<uint8_t> in(1 << 16);
      for (;;) {
        size_t size = fixedRequest;
        if (size == 0) {
          if (QELTCP_Receive(fd, in.data(), 4) != 4) break;
          size = QelGetBE32(in.data());
          if (size < 4 || size > in.size() ||
              QELTCP_Receive(fd, in.data() + 4, size - 4) != static_cast<long>(size - 4))
            break;
        } else if (QELTCP_Receive(fd, in.data(), size) != static_cast<long>(size)) {
          break;
        }
        const auto& out = answer_();
        if (!QELTCP_SendAll(fd, out.data(), out.size())) break;
      }
      close(fd);
    });
  }
  ~LoopbackPeer() {
    if (thread_.joinable()) {
      // Unblocks the peer if nobody connected.
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      connect(fd, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
      close(fd);
    }
    thread_.join();
    close(listener_);
  }
  std::string port() const { return std::to_string(ntohs(address_.sin_port)); }
  const sockaddr_in& address() const { return address_; }

 private:
  Answer answer_;
  int listener_ = -1;
  sockaddr_in address_{};
  std::thread thread_;
};

// The floor: the same byte counts over a raw loopback pair, one write and one read each way.
class RawPair {
 public:
  RawPair(size_t requestBytes, size_t replyBytes)
      : reply_(replyBytes, 1),
        request_(requestBytes, 2),
        in_(replyBytes),
        peer_([this]() -> const std::vector<uint8_t>& { return reply_; }, requestBytes) {
    fd_ = NoDelay(socket(AF_INET, SOCK_STREAM, 0));
    connect(fd_, reinterpret_cast<const sockaddr*>(&peer_.address()), sizeof(sockaddr_in));
  }
  ~RawPair() { close(fd_); }
  void Trip() {
    if (!QELTCP_SendAll(fd_, request_.data(), request_.size()) ||
        QELTCP_Receive(fd_, in_.data(), in_.size()) != long(in_.size()))
      std::abort();  // a broken pair would measure nothing
  }

 private:
  std::vector<uint8_t> reply_, request_, in_;
  LoopbackPeer peer_;
  int fd_ = -1;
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

double BatchMicros(const std::function<void()>& trip) {
  auto start = Clock::now();
  for (int i = 0; i < kBatchTrips; ++i) trip();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kBatchTrips;
}

// Runs the session in the benchmark loop, then alternates batches of session and floor trips
// and reports the median of the pair ratios.
void MeasureAgainstFloor(benchmark::State& state, KRVO10API& api) {
  GetVolume(api);  // the first reply sets the level
  auto& t = api.transport;
  size_t requestBytes = t.bytesSent, replyBytes = t.bytesReceived;
  if (GetVolume(api) != 0) {
    state.SkipWithError("Get-Volume failed");
    return;
  }
  requestBytes = t.bytesSent - requestBytes;
  replyBytes = t.bytesReceived - replyBytes;
  for (auto _ : state) {
    if (GetVolume(api) != 0) state.SkipWithError("Get-Volume failed");
  }
  RawPair floor(requestBytes, replyBytes);
  std::vector<double> ratios;
  for (int batch = 0; batch < kBatches; ++batch) {
    const double trip = BatchMicros([&] { GetVolume(api); });
    ratios.push_back(trip / BatchMicros([&] { floor.Trip(); }));
  }
  std::sort(ratios.begin(), ratios.end());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["request_bytes"] = static_cast<double>(requestBytes);
  state.counters["reply_bytes"] = static_cast<double>(replyBytes);
  state.counters["x_floor"] = ratios[ratios.size() / 2];  // median of the pair ratios
}

void AgainstStandin(benchmark::State& state, int level) {
  Standin standin(level);
  setenv("KRVOLINKKEY", kKey, 1);
  KRVO10API api;
  KRVO10API_Init(&api);
  if (standin.port() <= 0 || api.Connect("127.0.0.1", std::to_string(standin.port()).c_str()) ||
      api.Logon("batch", "secret", 0, nullptr)) {
    state.SkipWithError("stand-in not reachable (build vellamorn-standin)");
    return;
  }
  MeasureAgainstFloor(state, api);
  api.Term();
}

void BM_GetVolumeStandinPlain(benchmark::State& state) { AgainstStandin(state, 3); }
void BM_GetVolumeStandinEncrypted(benchmark::State& state) { AgainstStandin(state, 4); }

// A Get-Volume reply as a server at the level sends it: the 300-byte body compressed and, at
// level 4, encrypted.
std::vector<uint8_t> ReadyReply(int level, QELAES& aes) {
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
    if (!aes.Encrypt(data.data(), data.size(), sealed)) std::abort();
    data = sealed;
  }
  std::vector<uint8_t> reply(44 + data.size(), 0);
  QelPutBE32(reply.data(), static_cast<uint32_t>(reply.size()));
  reply[6] = static_cast<uint8_t>(data.size() - dataLength);
  reply[7] = static_cast<uint8_t>(level);
  QelPutBE32(reply.data() + 32, dataLength);
  QelPutBE32(reply.data() + 36, saving);
  std::memcpy(reply.data() + 44, data.data(), data.size());
  return reply;
}

// The session's own cost: a loopback peer that answers at once with a ready reply.
void AgainstReadyPeer(benchmark::State& state, int level) {
  setenv("KRVOLINKKEY", kKey, 1);
  KRVO10API api;
  KRVO10API_Init(&api);
  std::vector<uint8_t> reply = ReadyReply(level, api.transport.aes);
  {
    LoopbackPeer peer([&]() -> const std::vector<uint8_t>& { return reply; });
    if (api.Connect("127.0.0.1", peer.port().c_str()) != 0) {
      state.SkipWithError("loopback peer not reachable");
      return;
    }
    MeasureAgainstFloor(state, api);
    api.Term();
  }
}

void BM_GetVolumeSessionOnlyPlain(benchmark::State& state) { AgainstReadyPeer(state, 3); }
void BM_GetVolumeSessionOnlyEncrypted(benchmark::State& state) { AgainstReadyPeer(state, 4); }

// Update-Volume with a 320-byte record against the stand-in, and the share of its time that
// compressing the record takes: compress2 at level 9 as such (stream set up per call), and
// the kept stream of the transport, which gives the same bytes.
void BM_UpdateVolume320(benchmark::State& state) {
  Standin standin(3);
  setenv("KRVOLINKKEY", kKey, 1);
  KRVO10API api;
  KRVO10API_Init(&api);
  if (standin.port() <= 0 || api.Connect("127.0.0.1", std::to_string(standin.port()).c_str()) ||
      api.Logon("batch", "secret", 0, nullptr)) {
    state.SkipWithError("stand-in not reachable (build vellamorn-standin)");
    return;
  }
  QelTCPRequest get = KRVO10Request(12, VolumeKey(), 18);
  QelTCPReply body = api.Send(get);
  std::vector<uint8_t> update(320, 0);
  std::memcpy(update.data(), VolumeKey(), 18);
  if (body.dataLength >= 300) std::memcpy(update.data() + 20, body.data(), 300);
  QelTCPRequest put = KRVO10Request(15, update.data(), update.size());
  // The first update stamps the stored record anew, so the stand-in refuses the same record
  // from then on (16, nothing stored): the same request and reply on the link.
  auto trip = [&] {
    const int rc = KRVO10API::FreeReply(api.Send(put));
    if (rc != 0 && rc != 16) state.SkipWithError("Update-Volume failed");
  };
  for (auto _ : state) trip();

  std::vector<uint8_t> packed(update.size());
  QelTCPDeflater deflater;
  auto fresh = [&] {
    uLongf length = packed.size();
    compress2(packed.data(), &length, update.data(), update.size(), Z_BEST_COMPRESSION);
    benchmark::DoNotOptimize(length);
  };
  auto kept = [&] {
    size_t length = packed.size();
    if (!deflater.Compress(update.data(), update.size(), packed.data(), &length)) std::abort();
    benchmark::DoNotOptimize(length);
  };
  double bestTrip = 1e9, bestFresh = 1e9, bestKept = 1e9;
  for (int batch = 0; batch < kBatches; ++batch) {
    bestTrip = std::min(bestTrip, BatchMicros(trip));
    bestFresh = std::min(bestFresh, BatchMicros(fresh));
    bestKept = std::min(bestKept, BatchMicros(kept));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["best_trip_us"] = bestTrip;
  state.counters["compress2_us"] = bestFresh;
  state.counters["kept_stream_us"] = bestKept;
  state.counters["share_kept"] = bestKept / bestTrip;
  state.counters["share_compress2"] = bestFresh / (bestTrip - bestKept + bestFresh);
  api.Term();
}

BENCHMARK(BM_GetVolumeStandinPlain)->UseRealTime();
BENCHMARK(BM_GetVolumeStandinEncrypted)->UseRealTime();
BENCHMARK(BM_GetVolumeSessionOnlyPlain)->UseRealTime();
BENCHMARK(BM_GetVolumeSessionOnlyEncrypted)->UseRealTime();
BENCHMARK(BM_UpdateVolume320)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
