// The traversal over 200,000 volumes in 20 media types served by the stand-in, against its
// floor: the same list requests written on the session's socket by hand and the same reply
// bytes received and expanded, nothing else. Prints volumes per second of both, their paired
// ratio (BM_TraversalVsFloor), and the traversal's peak memory growth against the largest list
// reply.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10TraverseVolumes.h"
#include "Paired.h"

// posix_spawn takes the child's environment as an argument; passing this one hands on the
// parent's.
extern char** environ;

namespace {

constexpr int kMedia = 20;
constexpr int kVolumesPerMedia = 10000;
// Volumes are listed one media type at a time, so the largest list holds 10,000 entries, not
// 200,000. The reply header is not counted.
constexpr double kLargestReply = double{kVolumesPerMedia} * sizeof(KRVO10VolumeListEntry);

// Points at a local of main and is valid only while the benchmarks run. The benchmark functions
// receive nothing but their state, so the session reaches them this way.
KRVO10API* gSession = nullptr;
// Stays 0 when BM_Traversal is filtered out, and main then leaves out the summary line.
double gPeakGrowth = 0;

// VELLA_BUILD wins if set. Otherwise the last two parts of the program's own path are dropped:
// /x/build/bench/BenchTraversal gives /x/build. readlink adds no terminator, so the string is
// built from the returned length.
std::string BuildDirectory() {
  if (const char* build = std::getenv("VELLA_BUILD")) return build;
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string path(exe, n > 0 ? static_cast<size_t>(n) : 0);
  path = path.substr(0, path.rfind('/'));  // .../build/bench
  return path.substr(0, path.rfind('/'));
}

void WriteFixture(const std::string& path) {
  std::ofstream out(path);
  out << "users = ( { id = \"batch\"; password = \"secret\"; } );\n"
         "customers = ( { id = \"B1\"; description = \"Bench\"; } );\nmedia = (\n";
  for (int m = 1; m <= kMedia; ++m) {
    char line[96];
    std::snprintf(line, sizeof line, "%s{ customer = \"B1\"; id = \"M%02d\"; }\n", m > 1 ? "," : "",
                  m);
    out << line;
  }
  out << ");\nvolumes = (\n";
  for (int m = 1; m <= kMedia; ++m) {
    for (int v = 0; v < kVolumesPerMedia; ++v) {
      char line[224];
      // The volume numbers start again at 0 for each media type, so only media and volume together
      // identify an entry. Two of three volumes carry the flag M; those with v divisible by 3 have
      // none.
      std::snprintf(
          line, sizeof line,
          "%s{ customer = \"B1\"; media = \"M%02d\"; volume = \"V%09d\"; flags = \"%s\"; "
          "currentRepository = \"LIB1\"; targetRepository = \"VLT1\"; currentSlot = %d; }\n",
          (m > 1 || v > 0) ? "," : "", m, v, v % 3 ? "M" : "", v);
      out << line;
    }
  }
  out << ");\n";
}

// The stand-in as a child process; its first output line is the port.
struct Standin {
  pid_t pid = -1;
  int port = 0;

  // Connects the child's standard output to a pipe and passes port 0, so the port actually in use
  // is learned from the first line the child prints.
  bool Start(const std::string& program, const std::string& fixture) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> args = {program, "--fixture", fixture, "--port", "0", "--quiet"};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until the spawn call
    // is done.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go before reading; with it open, a child that
    // exits without printing would leave the read below waiting forever.
    close(pipeFds[1]);
    if (rc != 0) return false;
    std::string line;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(pipeFds[0]);
    // End of file before any digit leaves nothing to convert, so the port becomes 0 and Start
    // reports failure.
    port = std::atoi(line.c_str());
    return port > 0;
  }
  ~Standin() {
    if (pid > 0) {
      // Waiting after the signal reaps the child, and also ensures it is gone before main deletes
      // the fixture.
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// The field name includes its colon and must begin the line. atol skips the blanks after it and
// stops at the unit; a field that is not found gives 0.
long ProcStatusKB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return 0;
}

// One traversal of every volume; false when it fails.
bool Traverse(uint64_t& volumes) {
  KRVO10TraverseControl trav;
  if (!KRVO10TraveseVolumes_Init(&trav, gSession)) return false;
  trav.options |=
      KRVO10TRAVERSE_QUIETCUSTOMERS | KRVO10TRAVERSE_QUIETMEDIA | KRVO10TRAVERSE_QUIETVOLUMES;
  trav.filterText = "*.*.*";
  // Adds to the caller's counter without resetting it, so the total grows over repeated
  // traversals.
  trav.VolumeProc = [&volumes](KRVO10TraverseControl&) {
    ++volumes;
    return 1;
  };
  const bool done = trav.Run() == 1;
  trav.Term();
  return done;
}

void BM_Traversal(benchmark::State& state) {
  const long baseline = ProcStatusKB("VmRSS:");
  {  // resets the peak (VmHWM) to the current size
    // Leaving this block closes the stream, which writes out the buffered value before the
    // traversal starts.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
  }
  uint64_t volumes = 0;
  for (auto _ : state) {
    if (!Traverse(volumes)) state.SkipWithError("traversal failed");
  }
  // The peak since the reset less the resident size before it, in bytes: a growth of 3,000 kB
  // becomes 3,072,000.
  gPeakGrowth = double(ProcStatusKB("VmHWM:") - baseline) * 1024;
  state.counters["volumes/s"] = benchmark::Counter(double(volumes), benchmark::Counter::kIsRate);
  state.counters["peak/largest-reply"] = gPeakGrowth / kLargestReply;
}

// One exchange on the raw socket: the request framed by hand, the reply received and expanded.
std::vector<uint8_t> RawExchange(int fd, uint8_t function, const void* data, uint32_t length,
                                 uint32_t* recordLength, uint32_t* count) {
  uint8_t header[28] = {};
  auto put = [&header](size_t at, uint32_t v) {
    const uint32_t be = htonl(v);
    std::memcpy(header + at, &be, 4);
  };
  // Numbers go out in big-endian order, and the total includes the header itself: a request with
  // an 8-byte key announces 36 bytes.
  put(0, 28 + length);
  header[4] = function;
  header[6] = 1;
  header[7] = 3;
  put(8, 0x6004);
  put(16, length);
  std::vector<uint8_t> wire(header, header + 28);
  // With length 0, as for the customer list, the data pointer is null and the range is empty.
  wire.insert(wire.end(), static_cast<const uint8_t*>(data),
              static_cast<const uint8_t*>(data) + length);
  if (!QELTCP_SendAll(fd, wire.data(), wire.size())) return {};
  uint8_t reply[44];
  if (QELTCP_Receive(fd, reply, sizeof reply) != 44) return {};
  auto get = [&reply](size_t at) {
    uint32_t be;
    std::memcpy(&be, reply + at, 4);
    return ntohl(be);
  };
  // The first word of the reply counts the 44-byte header too, so a total of 1,044 leaves a body
  // of 1,000. The body must be read completely, or its rest would be taken for the next reply on
  // this socket.
  std::vector<uint8_t> body(get(0) - 44);
  if (!body.empty() && QELTCP_Receive(fd, body.data(), body.size()) != long(body.size())) return {};
  *recordLength = get(12);
  *count = get(20);
  // A saving of 0 marks a body that was sent uncompressed. Otherwise the two add up to the
  // expanded size: 1,000 bytes with a saving of 9,000 need a buffer of 10,000.
  const uint32_t dataLength = get(32), saving = get(36);
  if (saving == 0) return body;
  std::vector<uint8_t> expanded(dataLength + saving);
  uLongf size = expanded.size();
  if (uncompress(expanded.data(), &size, body.data(), dataLength) != Z_OK) return {};
  expanded.resize(size);
  return expanded;
}

// The floor's lists, walked as the traversal walks them.
void RawLists(uint64_t& volumes) {
  // Uses the connection that is already logged on, so no traversal may be in progress on it at the
  // same time.
  const int fd = gSession->transport.socket;
  uint32_t recordLength = 0, count = 0;
  const std::vector<uint8_t> customers = RawExchange(fd, 3, nullptr, 0, &recordLength, &count);
  for (uint32_t c = 0; c < count; ++c) {
    uint8_t customer[4];
    // The step between records is the length given in the reply, not the size of a struct.
    std::memcpy(customer, customers.data() + size_t{c} * recordLength, 4);
    uint32_t mediaLength = 0, mediaCount = 0;
    const std::vector<uint8_t> media = RawExchange(fd, 8, customer, 4, &mediaLength, &mediaCount);
    for (uint32_t m = 0; m < mediaCount; ++m) {
      uint8_t key[8];
      std::memcpy(key, customer, 4);
      // The media id follows the 4-byte customer in its record; the request key joins the two
      // again as 8 bytes.
      std::memcpy(key + 4, media.data() + size_t{m} * mediaLength + 4, 4);
      uint32_t volumeLength = 0, volumeCount = 0;
      const std::vector<uint8_t> list = RawExchange(fd, 13, key, 8, &volumeLength, &volumeCount);
      benchmark::DoNotOptimize(list.data());
      volumes += volumeCount;
    }
  }
}

void BM_RawSocketFloor(benchmark::State& state) {
  uint64_t volumes = 0;
  for (auto _ : state) RawLists(volumes);
  state.counters["volumes/s"] = benchmark::Counter(double(volumes), benchmark::Counter::kIsRate);
}

// The traversal and its floor in turn; the median of the pair ratios, target 2x.
void BM_TraversalVsFloor(benchmark::State& state) {
  uint64_t volumes = 0;
  bench::ReportPaired(
      state, 5, 2.0, [&] { Traverse(volumes); }, [&] { RawLists(volumes); });
}

}  // namespace

BENCHMARK(BM_Traversal)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSocketFloor)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TraversalVsFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A writable array, since mkdtemp replaces the X characters in place.
  char directory[] = "/tmp/bench-traversal-XXXXXX";
  if (mkdtemp(directory) == nullptr) return 1;
  const std::string fixture = std::string(directory) + "/vault.cfg";
  WriteFixture(fixture);
  int result = 1;
  {
    Standin standin;
    if (standin.Start(BuildDirectory() + "/bin/vellamorn-standin", fixture)) {
      KRVO10API session;
      KRVO10API_Init(&session);
      const std::string port = std::to_string(standin.port);
      if (session.Connect("127.0.0.1", port.c_str()) == 0 &&
          session.Logon("batch", "secret", 0, nullptr) == 0) {
        gSession = &session;
        benchmark::RunSpecifiedBenchmarks();
        if (gPeakGrowth > 0) {
          std::printf(
              "traversal peak memory growth / largest list reply (%.0f bytes): %.2f "
              "(target at most 2.00)\n",
              kLargestReply, gPeakGrowth / kLargestReply);
        }
        result = 0;
      } else {
        std::fprintf(stderr, "BenchTraversal: no session with the stand-in\n");
      }
      session.Term();
    } else {
      std::fprintf(stderr, "BenchTraversal: the stand-in did not start\n");
    }
  }
  std::remove(fixture.c_str());
  // rmdir removes only an empty directory, so the fixture has to be deleted before it.
  rmdir(directory);
  benchmark::Shutdown();
  return result;
}
