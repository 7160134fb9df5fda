// Runs ended by signals: a scheduler's time-out (SIGTERM, SIGHUP) leaves a log that verifies,
// Ctrl-C keeps its short ending, and an update whose reply is awaited is logged before the end.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MoveSupport.h"

namespace {

using movetest::Has;
using movetest::Standin;

// Exit code of KRVO10CRC over a log.
int Verify(const std::string& log) {
  vtest::RunOptions o;
  o.stdinData = log;
  o.unsetEnv = {"KRVOSTDERRDIR", "KRVOSLACKURL", "KRVOLOGSEAL"};
  return vtest::RunProgram("KRVO10CRC", o).exitCode;
}

std::string LastLine(const std::string& text) {
  const size_t end = text.size() > 0 && text.back() == '\n' ? text.size() - 1 : text.size();
  const size_t start = text.rfind('\n', end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

const char* TextOf(int signal) {
  return signal == SIGINT    ? "Control-C Entered Program Terminating"
         : signal == SIGTERM ? "SIGTERM Received Program Terminating"
                             : "SIGHUP Received Program Terminating";
}

// The volumes of the Update-Volume requests the server carried out (rc 0), from its request log.
std::set<std::string> UpdatedVolumes(const std::string& requestLog) {
  std::set<std::string> volumes;
  std::istringstream lines(requestLog);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("function=15 ", 0) != 0 || !Has(line, " rc=0 ")) continue;
    const std::string hex = line.substr(line.find("data=") + 5, 36);
    std::string key;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      key.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    auto field = [&](size_t at, size_t width) {
      const std::string f = key.substr(at, width);
      return f.substr(0, f.find('\0'));
    };
    volumes.insert(field(0, 4) + "." + field(4, 4) + "." + field(8, 10));
  }
  return volumes;
}

// The volumes a log names as updated.
std::set<std::string> LoggedVolumes(const std::string& log) {
  std::set<std::string> volumes;
  const std::string head = "Volume (", tail = ") updated OK";
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
    const size_t end = log.find(tail, at);
    const size_t line = log.find('\n', at);
    if (end != std::string::npos && end < line)
      volumes.insert(log.substr(at + head.size(), end - at - head.size()));
  }
  return volumes;
}

}  // namespace

// A scheduler's time-out or a closed terminal ends a run where it stands, busy or waiting for a
// server that does not answer: the run ends with 1 and its log ends with the closing lines and
// a CRC line that verifies. Ctrl-C keeps its ending without closing lines.
TEST(SignalEnd, SchedulerSignalsEndWithALogThatVerifies) {
  std::string input;
  for (int n = 0; n < 200000; ++n) input += "line " + std::to_string(n) + " of $HOME\n";
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    {
      SCOPED_TRACE(std::string(strsignal(signal)) + ", busy");
      vtest::RunOptions o;
      o.stdinData = input;
      o.unsetEnv = {"KRVOSTDERRDIR", "KRVOSLACKURL", "KRVOVARFILE"};
      o.signal = signal;
      o.signalWhen = [](const vtest::RunResult& r) { return r.out.size() > 1000; };
      const vtest::RunResult r = vtest::RunProgram("KRVO10Resolve", o);
      EXPECT_EQ(r.exitCode, 1) << r.Describe().substr(0, 2000);
      EXPECT_TRUE(Has(r.err, TextOf(signal))) << r.err;
      if (signal == SIGINT) {
        EXPECT_EQ(LastLine(r.err).substr(17), TextOf(signal));
      } else {
        EXPECT_EQ(LastLine(r.err).substr(17), "Program ended with (RC=1)");
        EXPECT_EQ(Verify(r.err), 0) << r.err;
      }
    }
    {
      SCOPED_TRACE(std::string(strsignal(signal)) + ", waiting for the server");
      Standin standin;
      ASSERT_TRUE(standin.Start("move-vault.cfg",
                                "faults = ( { function = 13; action = \"delay\"; "
                                "milliseconds = 60000; } );"));
      vtest::RunOptions o;
      o.timeout = std::chrono::seconds(30);
      o.signal = signal;
      o.signalWhen = [&](const vtest::RunResult&) {
        return Has(standin.RequestLog(), "function=13 ");
      };
      const auto start = std::chrono::steady_clock::now();
      const vtest::RunResult r = standin.vtest::Standin::Run("KRVO10MoveList", o);
      ASSERT_FALSE(r.timedOut);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
      EXPECT_EQ(r.exitCode, 1) << r.Describe();
      EXPECT_TRUE(Has(r.err, TextOf(signal))) << r.err;
      // What the run opened is closed once, after the signal line, whatever the signal.
      EXPECT_EQ(Count(r.err, "Closing connection to Vellamorn Server"), 1u) << r.err;
      EXPECT_LT(r.err.find(TextOf(signal)), r.err.find("Session Statistics:")) << r.err;
      if (signal != SIGINT) {
        EXPECT_EQ(LastLine(r.err).substr(17), "Program ended with (RC=1)");
        EXPECT_EQ(Verify(r.err), 0) << r.err;
      }
    }
  }
}

// An interrupt while the server is carrying out an update: its reply is read and the volume
// logged as updated before the run ends, so the volumes the server changed are those the log
// names. A server that does not answer at all still sees the run end after the grace period,
// with the update logged as failed.
TEST(SignalEnd, AnUpdateWhoseReplyIsAwaitedIsLoggedBeforeTheEnd) {
  struct Case {
    const char* program;
    const char* fixture;
    std::vector<std::string> args;
  } cases[] = {
      {"KRVO10MoveList", "move-vault.cfg", {"-r"}},
      {"KRVO10Confirm", "move-vault.cfg", {"-V", "C1.M1.K*", "-T", "VLT*", "-C", "LIB1"}},
      {"KRVO10MoveLocation", "move-location.cfg", {"-f", "LIB*", "-t", "VLT1"}},
  };
  for (const int signal : {SIGINT, SIGTERM}) {
    for (const Case& c : cases) {
      for (const int delay : {700, 60000}) {
        SCOPED_TRACE(std::string(c.program) + ", " + strsignal(signal) + ", reply after " +
                     std::to_string(delay) + " ms");
        Standin standin;
        ASSERT_TRUE(standin.Start(c.fixture,
                                  "faults = ( { function = 15; action = \"delay\"; "
                                  "milliseconds = " +
                                      std::to_string(delay) + "; } );"));
        vtest::RunOptions o;
        o.args = c.args;
        o.timeout = std::chrono::seconds(30);
        o.signal = signal;
        o.signalWhen = [&](const vtest::RunResult&) {
          return Has(standin.RequestLog(), "function=15 ");
        };
        const auto start = std::chrono::steady_clock::now();
        const vtest::RunResult r = standin.vtest::Standin::Run(c.program, o);
        ASSERT_FALSE(r.timedOut);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(r.exitCode, 1) << r.Describe();
        EXPECT_TRUE(Has(r.err, TextOf(signal))) << r.err;
        const std::set<std::string> updated = UpdatedVolumes(standin.RequestLog());
        EXPECT_EQ(updated.size(), 1u) << standin.RequestLog();
        if (delay < 2000) {
          EXPECT_EQ(LoggedVolumes(r.err), updated) << r.err;
        } else {
          EXPECT_TRUE(LoggedVolumes(r.err).empty()) << r.err;
          EXPECT_TRUE(Has(r.err, "update failed: Received failed")) << r.err;
        }
      }
    }
  }
}
