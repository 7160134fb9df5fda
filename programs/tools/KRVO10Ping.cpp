// KRVO10Ping: checks that the server answers Ping requests, without logging on.
#include <getopt.h>
#include <netdb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "KRVO10API.h"
#include "KRVO10Function.h"
#include "KRVO10Request.h"
#include "QelBatch.h"
#include "QelUtilities.h"

namespace {

// The command line, read with getopt: [-v] [-P port] [-c count] host.
struct Options {
  const char* port = "5000";
  uint16_t count = 4;
  bool version = false;
  bool usage = false;  // an unknown option, or not one host
  const char* host = nullptr;
};

void Help() { std::fprintf(stderr, "usage: KRVO10Ping [-P port] [-c count] host\n"); }

// Reads the command line into options; false, after its message, when -c is not a count.
bool ReadOptions(int argc, char** argv, Options& options) {
  opterr = 0;  // an unknown option gets the usage line only
  int option;
  while ((option = getopt(argc, argv, "v?P:c:")) != -1) {
    switch (option) {
      case 'v':
        options.version = true;
        break;
      case 'P':
        options.port = optarg;
        break;
      case 'c': {
        int64_t number;
        if (!QelParseDecimal(optarg, 0, UINT16_MAX, number)) {
          std::fprintf(stderr, "KRVO10Ping: Argument -c must be a decimal number from 0 to %u\n",
                       static_cast<unsigned>(UINT16_MAX));
          return false;
        }
        options.count = static_cast<uint16_t>(number);
        break;
      }
      default:
        options.usage = true;
        break;
    }
  }
  if (argc - optind == 1) {
    options.host = argv[optind];
  } else if (!options.version) {
    options.usage = true;
  }
  return true;
}

// Connects and sends the Ping requests, then prints the statistics; the run's code.
int Check(KRVO10API& api, const Options& options) {
  if (api.Connect(options.host, options.port) != 0) {
    if (api.transport.resolverError)
      std::fprintf(stderr, "KRVO10Ping: Resolution of hostname failed: %s\n",
                   gai_strerror(api.transport.resolverError));
    else
      std::fprintf(stderr, "KRVO10Ping: Connect to Vellamorn Server failed\n");
    return 1;
  }

  const uint16_t count = options.count;
  float smallest = 0, largest = 0, sum = 0;
  int answered = 0;
  for (int sequence = 1; sequence <= count; ++sequence) {
    QelTCPRequest request = KRVO10Request(KRVO10Fn::Ping, nullptr, 0);
    auto start = std::chrono::steady_clock::now();
    QelTCPReply reply = api.Send(request);
    std::chrono::duration<float, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    float sample = elapsed.count();
    if (sequence == 1 || sample < smallest) smallest = sample;
    if (sample > largest) largest = sample;
    sum += sample;
    if (reply.returnCode == 0) {
      ++answered;
      std::printf("%d bytes from %s: seq=%d time=%.2f ms\n", static_cast<int>(reply.totalLength),
                  api.transport.peerAddress, sequence, static_cast<double>(sample));
    } else {
      std::fprintf(stderr, "send() failed\n");
    }
    std::fflush(stdout);
    KRVO10API::FreeReply(reply);
  }

  std::printf("\n--- %s KRVO10Ping statistics ---\n", options.host);
  std::printf("%d packets transmitted\n", static_cast<int>(count));
  double average = count ? static_cast<double>(sum) / count : 0.0;
  std::printf("round-trip min/avg/max = %.2f/%.2f/%.2f ms\n", static_cast<double>(smallest),
              average, static_cast<double>(largest));
  // A check in which not one request was answered has failed, also one that sent none.
  return api.batch->ExitCode(answered == 0 ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
  // Its options come from the command line, which a web server may fill from the query.
  QelBatchControl batch;
  if (QelBatch_RefuseWebRequest(&batch, "KRVO10Ping")) return 1;
  Options options;
  if (!ReadOptions(argc, argv, options)) return 1;
  // Usage instead of a check: nothing was answered, so a caller must not read it as success.
  if (options.usage) {
    Help();
    return 1;
  }
  if (options.version) {
    std::printf("Program compiled on %s at %s\n", __DATE__, __TIME__);
    return 0;
  }
  // No banner and no message lines: the run's record stays quiet.
  batch.flags |= QELBATCH_QUIET;
  KRVO10API api;
  KRVO10API_Init(&api);
  api.batch = &batch;
  const int code = Check(api, options);
  api.Term();
  return code;
}
