// Helpers of the server link's end-to-end tests: the stand-in and a logged session.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../unit/link/LinkLog.h"
#include "KRVO10API.h"
#include "KRVO10Request.h"
#include "Standin.h"

namespace linke2e {

// The link key both sides use in these tests.
inline const char* kLinkKey = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";

// Starts the stand-in with the link key on the link fixture and extra options.
inline void StartStandin(vtest::Standin& server, const std::vector<std::string>& extra,
                         const std::string& fixture = "link-basic.cfg") {
  vtest::StandinOptions options;
  options.arguments = extra;
  options.env["KRVOLINKKEY"] = kLinkKey;
  ASSERT_TRUE(server.Start(fixture, options)) << server.process().StandardError();
}

// The environment the session reads, set for one test and restored after it.
class LinkEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) unsetenv(name);
    setenv("KRVOLINKKEY", kLinkKey, 1);
  }
  void TearDown() override {
    for (const char* name : kNames) unsetenv(name);
  }
  static constexpr const char* kNames[] = {"KRVOLINKKEY",     "KRVOLINKKEYFILE", "KRVOAPILOGDIR",
                                           "KRVOSERVERPROXY", "KRVONOMD5",       "KRVOUSERINHERIT",
                                           "KRVOPWPATH"};
};

// A session with a captured log, connected to the stand-in.
struct LoggedSession {
  linktest::Log log;
  KRVO10API api;
  LoggedSession() {
    KRVO10API_Init(&api);
    api.batch = &log.batch;
  }
  int Connect(int port) { return api.Connect("127.0.0.1", std::to_string(port).c_str()); }
};

// Sends Get-Volume for a key and returns the reply.
inline QelTCPReply GetVolume(KRVO10API& api, const char* customer = "C001",
                             const char* media = "LTO5", const char* volume = "VOL001") {
  uint8_t key[18] = {};
  KRVO10PutText(key, 4, customer);
  KRVO10PutText(key + 4, 4, media);
  KRVO10PutText(key + 8, 10, volume);
  QelTCPRequest request = KRVO10Request(12, key, sizeof key);
  return api.Send(request);
}

inline bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

}  // namespace linke2e
