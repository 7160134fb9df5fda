// KRVO10Ping: checks that the server answers Ping requests, without logging on.
#include <getopt.h>
#include <netdb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "KRVO10API.h"
#include "KRVO10Function.h"
#include "QelBatch.h"
#include "QelUtilities.h"

namespace {

QelBatchControl oQelBatchControl;

void Help() { std::fprintf(stderr, "usage: KRVO10Ping [-P port] [-c count] host\n"); }

int Ping(const char* host, const char* port, uint16_t count) {
  QelBatch_Init(&oQelBatchControl);
  oQelBatchControl.flags |= QELBATCH_QUIET;
  KRVO10API api;
  KRVO10API_Init(&api);
  api.batch = &oQelBatchControl;
  if (api.Connect(host, port) != 0) {
    if (api.transport.resolverError)
      std::fprintf(stderr, "KRVO10Ping: Resolution of hostname failed: %s\n",
                   gai_strerror(api.transport.resolverError));
    else
      std::fprintf(stderr, "KRVO10Ping: Connect to Vellamorn Server failed\n");
    api.Term();
    return 1;
  }

  float smallest = 0, largest = 0, sum = 0;
  int answered = 0;
  for (int sequence = 1; sequence <= count; ++sequence) {
    QelTCPRequest request;
    request.functionCode = KRVO10Fn::Ping;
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
  api.Term();

  std::printf("\n--- %s KRVO10Ping statistics ---\n", host);
  std::printf("%d packets transmitted\n", static_cast<int>(count));
  double average = count ? static_cast<double>(sum) / count : 0.0;
  std::printf("round-trip min/avg/max = %.2f/%.2f/%.2f ms\n", static_cast<double>(smallest),
              average, static_cast<double>(largest));
  // A check in which not one request was answered has failed, also one that sent none.
  return oQelBatchControl.ExitCode(answered == 0 ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
  const char* port = "5000";
  uint16_t count = 4;
  bool version = false, help = false;
  opterr = 0;  // an unknown option gets the usage line only
  int option;
  while ((option = getopt(argc, argv, "v?P:c:")) != -1) {
    switch (option) {
      case 'v':
        version = true;
        break;
      case 'P':
        port = optarg;
        break;
      case 'c': {
        int64_t number;
        if (!QelParseDecimal(optarg, 0, UINT16_MAX, number)) {
          std::fprintf(stderr, "KRVO10Ping: Argument -c must be a decimal number from 0 to %u\n",
                       static_cast<unsigned>(UINT16_MAX));
          return 1;
        }
        count = static_cast<uint16_t>(number);
        break;
      }
      default:
        help = true;
        break;
    }
  }
  int operands = argc - optind;
  // Usage instead of a check: nothing was answered, so a caller must not read it as success.
  if (help || (operands != 1 && !version)) {
    Help();
    return 1;
  }
  if (version) {
    std::printf("Program compiled on %s at %s\n", __DATE__, __TIME__);
    return 0;
  }
  return Ping(argv[optind], port, count);
}
