#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "Standin.h"

namespace {

// Server and client must get the same value, so both Start and Run take it from here.
const char* kLinkKey = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";

class Ping : public ::testing::Test {
 protected:
  // Returns void because ASSERT_TRUE needs that. A failed start ends only this helper, and the
  // calling test carries on with its next line.
  void Start(const std::vector<std::string>& extra) {
    vtest::StandinOptions options;
    options.arguments = extra;
    options.env["KRVOLINKKEY"] = kLinkKey;
    ASSERT_TRUE(server.Start("link-basic.cfg", options));
  }
  // Ping names the server by its own options, without a logon.
  vtest::RunResult Run(const std::vector<std::string>& args) {
    vtest::RunOptions options;
    options.args = args;
    options.env["KRVOLINKKEY"] = kLinkKey;
    vtest::RunAs as;
    as.logon = false;
    return server.Run("KRVO10Ping", options, as);
  }
  std::string Port() const { return std::to_string(server.port()); }
  vtest::Standin server;
};

TEST_F(Ping, AnswersAndSummary) {
  // The report must look the same at either level, so both go through identical checks, each with
  // a newly started server.
  for (const char* level : {"3", "4"}) {
    Start({"--level", level});
    auto result = Run({"-P", Port(), "-c", "3", "127.0.0.1"});
    EXPECT_EQ(result.exitCode, 0) << result.Describe();
    // regex_match has to cover the whole output, so an extra, missing or reordered line fails;
    // only the times are left open, always with two decimals.
    EXPECT_TRUE(std::regex_match(
        result.out,
        std::regex(
            "44 bytes from 127\\.0\\.0\\.1: seq=1 time=[0-9]+\\.[0-9]{2} ms\n"
            "44 bytes from 127\\.0\\.0\\.1: seq=2 time=[0-9]+\\.[0-9]{2} ms\n"
            "44 bytes from 127\\.0\\.0\\.1: seq=3 time=[0-9]+\\.[0-9]{2} ms\n"
            "\n--- 127\\.0\\.0\\.1 KRVO10Ping statistics ---\n"
            "3 packets transmitted\n"
            "round-trip min/avg/max = [0-9]+\\.[0-9]{2}/[0-9]+\\.[0-9]{2}/[0-9]+\\.[0-9]{2} ms\n")))
        << result.out;
    EXPECT_EQ(result.err, "");
    std::smatch m;
    // The blank after "=" makes the search skip "seq=1" and "time=" and land on the min/avg/max
    // figures of the summary.
    ASSERT_TRUE(std::regex_search(result.out, m, std::regex("= ([0-9.]+)/([0-9.]+)/([0-9.]+) ms")));
    EXPECT_LE(std::stod(m[1]), std::stod(m[2]));
    EXPECT_LE(std::stod(m[2]), std::stod(m[3]));
    server.Stop();
  }
}

// No request sent is no request answered: the check has not shown that the server is fine.
TEST_F(Ping, CountZero) {
  // The server is running here, so the exit code 1 comes from the count and not from a failed
  // connection.
  Start({});
  auto result = Run({"-P", Port(), "-c", "0", "127.0.0.1"});
  EXPECT_EQ(result.exitCode, 1) << result.Describe();
  EXPECT_EQ(result.out,
            "\n--- 127.0.0.1 KRVO10Ping statistics ---\n0 packets transmitted\n"
            "round-trip min/avg/max = 0.00/0.00/0.00 ms\n");
}

// A count that is not a decimal number in range sends nothing: before, "-c abc" pinged 0 times
// and "-c 65536" once.
TEST_F(Ping, CountMustBeADecimalNumber) {
  // One value per way to be wrong: no digits, one above the limit, a sign, and digits followed by
  // a letter. No server is started, and the exact error text shows that the count is refused
  // without any connection error being reported.
  for (const char* count : {"abc", "65536", "-1", "4x"}) {
    auto result = Run({"-P", "1", "-c", count, "127.0.0.1"});
    EXPECT_EQ(result.exitCode, 1) << count << result.Describe();
    EXPECT_EQ(result.out, "") << count;
    EXPECT_EQ(result.err, "KRVO10Ping: Argument -c must be a decimal number from 0 to 65535\n")
        << count;
  }
}

TEST_F(Ping, ServerClosing) {
  // Every Ping unanswered: a failed check.
  Start({"--close", "40"});
  auto result = Run({"-P", Port(), "-c", "2", "127.0.0.1"});
  EXPECT_EQ(result.exitCode, 1) << result.Describe();
  // One line for each of the two requests: the first failure does not end the run, and failed
  // requests still count as transmitted.
  EXPECT_EQ(result.err, "send() failed\nsend() failed\n");
  EXPECT_NE(result.out.find("2 packets transmitted\n"), std::string::npos);
  server.Stop();

  // The first answered, then the server goes away: a lost connection fails the check.
  Start({"--close", "40:1"});
  result = Run({"-P", Port(), "-c", "3", "127.0.0.1"});
  EXPECT_EQ(result.exitCode, 1) << result.Describe();
  EXPECT_NE(result.out.find("seq=1 "), std::string::npos);
  EXPECT_EQ(result.out.find("seq=2 "), std::string::npos);
  // Three requests less the one answered leave two failures.
  EXPECT_EQ(result.err, "send() failed\nsend() failed\n");
}

TEST_F(Ping, ConnectionFailures) {
  // The .invalid top-level domain is reserved and never resolves. The comparison covers only the
  // start of the message, because the reason after it depends on the system's resolver.
  auto unknown = Run({"-c", "1", "nosuch.invalid"});
  EXPECT_EQ(unknown.exitCode, 1) << unknown.Describe();
  EXPECT_EQ(unknown.err.rfind("KRVO10Ping: Resolution of hostname failed: ", 0), 0u) << unknown.err;
  EXPECT_EQ(unknown.out, "");

  auto refused = Run({"-P", std::to_string(vtest::FreePort()), "-c", "1", "127.0.0.1"});
  EXPECT_EQ(refused.exitCode, 1) << refused.Describe();
  EXPECT_EQ(refused.err, "KRVO10Ping: Connect to Vellamorn Server failed\n");
  EXPECT_EQ(refused.out, "");
}

// The usage line replaces the check, so no request was answered: 1, as for "KRVO10Ping $HOST"
// with an empty variable.
TEST_F(Ping, UsageAndVersion) {
  const char* usage = "usage: KRVO10Ping [-P port] [-c count] host\n";
  // No host, two hosts, two unknown options, and a valid option with the host left out.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"a", "b"}, {"-?", "host"}, {"-x", "host"}, {"-P", "5000"}}) {
    auto result = Run(args);
    EXPECT_EQ(result.exitCode, 1) << result.Describe();
    EXPECT_EQ(result.err, usage);
    EXPECT_EQ(result.out, "");
  }
  // The host can't be resolved, so exit code 0 shows that -v prints its line without looking it
  // up.
  auto version = Run({"-v", "nosuch.invalid"});
  EXPECT_EQ(version.exitCode, 0);
  // The day may start with a blank, since the compiler's date pads single digits that way.
  EXPECT_TRUE(std::regex_match(
      version.out, std::regex("Program compiled on [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} at "
                              "[0-9]{2}:[0-9]{2}:[0-9]{2}\n")))
      << version.out;
  EXPECT_EQ(version.err, "");
}

}  // namespace
