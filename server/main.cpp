// vellamorn-standin: a stand-in Vellamorn Server for tests and the demo.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "StandinFixture.h"
#include "StandinLog.h"
#include "StandinOptions.h"
#include "StandinServer.h"

namespace {

int gStopPipe[2] = {-1, -1};
// Shared with the signal handler, hence volatile sig_atomic_t; Server::Run gets its address.
volatile std::sig_atomic_t gBusy = 0;

// Between requests the server loop stops and writes the dump. During a request it ends at
// once: the request gets no reply, and the dump already holds the last change.
void OnStop(int) {
  // The handler keeps to _exit and write, which are async-signal-safe; exit and stdio are not.
  if (gBusy) ::_exit(0);
  char c = 1;
  ssize_t ignored = ::write(gStopPipe[1], &c, 1);
  (void)ignored;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace standin;
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "vellamorn-standin: %s\n%s", error.c_str(), kUsage);
    return 1;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.verbose) SetLogLevel(LogLevel::kDebug);
  if (options.quiet) SetLogLevel(LogLevel::kError);

  State state;
  if (!LoadFixture(options.fixture, state, error)) {
    Log(LogLevel::kError, "fixture %s: %s", options.fixture.c_str(), error.c_str());
    return 1;
  }
  // Zero keeps the level of the fixture. This has to be settled before the key check below, which
  // reads the final level.
  if (options.level) state.server.level = options.level;
  if (options.closeAfter) state.server.closeAfterRequests = options.closeAfter;
  state.faults.insert(state.faults.end(), options.faults.begin(), options.faults.end());

  std::string keyError;
  // A missing key is fatal only from level 4 up; below that the server is given the empty optional
  // and keyError is not reported.
  std::optional<LinkKey> key = LoadLinkKey(keyError);
  if (!key && state.server.level >= 4) {
    Log(LogLevel::kError, "level 4 needs the link key: %s", keyError.c_str());
    return 1;
  }

  // state is moved from here, so the log line further down asks service for the level.
  Service service(std::move(state), ServiceOptions{options.dumpPath, options.requestLogPath});
  if (!service.Open(error)) {
    Log(LogLevel::kError, "%s", error.c_str());
    return 1;
  }
  Server server(service, key);
  if (!server.Listen(options.port, error)) {
    Log(LogLevel::kError, "%s", error.c_str());
    return 1;
  }
  // The pipe must exist before the handlers are installed, or an early signal would write to
  // descriptor -1.
  if (::pipe2(gStopPipe, O_CLOEXEC) != 0) return 1;
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  // Printed once the socket listens and the handlers are in place, so a parent process that reads
  // the port can connect or send SIGTERM at once. The flush matters when stdout is a pipe, which
  // is fully buffered.
  std::printf("%d\n", server.port());
  std::fflush(stdout);
  Log(LogLevel::kInfo, "listening on 127.0.0.1 port %d, level %u", server.port(), service.level());
  server.Run(gStopPipe[0], &gBusy);
  if (!service.Dump(error)) {
    Log(LogLevel::kError, "%s", error.c_str());
    return 1;
  }
  return 0;
}
