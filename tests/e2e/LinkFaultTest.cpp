#include <gtest/gtest.h>

#include <cstring>

#include "KRVO10Error.h"
#include "LinkSupport.h"

namespace {

using linke2e::GetVolume;
using linke2e::LoggedSession;
using linke2e::StartStandin;

class LinkFaults : public linke2e::LinkEnvironment {};

// Every broken reply gives "Received failed", is not counted, and ends the connection, so
// the next request is not sent; a session at level 4 behaves the same.
TEST_F(LinkFaults, BrokenRepliesGive15) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"short reply", {"--short-reply", "12"}},
      {"bad length", {"--bad-length", "12"}},
      {"cut in the length word", {"--cut-reply", "12:2"}},
      {"cut in the header", {"--cut-reply", "12:30"}},
      {"cut in the data", {"--cut-reply", "12:60"}},
      {"closed without reply", {"--close", "12"}},
  };
  for (const char* level : {"3", "4"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at level " + level);
      std::vector<std::string> options = c.options;
      options.insert(options.end(), {"--level", level});
      vtest::Standin server;
      StartStandin(server, options);
      LoggedSession session;
      session.api.flags |= kKRVO10APILogErrors;
      ASSERT_EQ(session.Connect(server.port()), 0);
      ASSERT_EQ(session.api.Logon("batch", "secret", 45, nullptr), 0);
      uint64_t exchanges = session.api.transport.exchanges;
      QelTCPReply reply = GetVolume(session.api);
      EXPECT_EQ(reply.returnCode, kKRVO10ReceiveFailed);
      EXPECT_EQ(reply.dataLength, 0u);
      EXPECT_EQ(session.api.transport.exchanges, exchanges);
      EXPECT_EQ(session.api.replyCounters[kKRVO10ReceiveFailed], 0u);
      EXPECT_TRUE(linke2e::Has(session.log.Lines(),
                               "E Function Get-Volume returned (15:0) Received failed"));
      EXPECT_EQ(GetVolume(session.api).returnCode, kKRVO10SendFailed);
      session.api.Term();
    }
  }
}

TEST_F(LinkFaults, ServerCodesAreCountedAndPassedOn) {
  vtest::Standin server;
  StartStandin(server, {"--fault", "12:44:1"});
  LoggedSession session;
  ASSERT_EQ(session.Connect(server.port()), 0);
  ASSERT_EQ(session.api.Logon("batch", "secret", 45, nullptr), 0);
  EXPECT_EQ(GetVolume(session.api).returnCode, 0);
  EXPECT_EQ(GetVolume(session.api).returnCode, 44);
  EXPECT_EQ(session.api.replyCounters[44], 1u);
  // Without flag bit 0 a failed request is not logged by the session.
  EXPECT_FALSE(linke2e::Has(session.log.Lines(),
                            "E Function Get-Volume returned (44:0) Database Read Failed"));
  // A code the server sent is no lost connection.
  EXPECT_EQ(session.log.batch.failures[QELBATCH_CONNECTION_LOST], 0u);
}

TEST_F(LinkFaults, ConnectionClosedAfterSomeReplies) {
  vtest::Standin server;
  StartStandin(server, {"--close-after", "5"});
  LoggedSession session;
  ASSERT_EQ(session.Connect(server.port()), 0);
  ASSERT_EQ(session.api.Logon("batch", "secret", 45, nullptr), 0);
  std::vector<int> codes;
  for (int i = 0; i < 6; ++i) codes.push_back(GetVolume(session.api).returnCode);
  // Some requests pass; once the server has closed, every request fails without a crash.
  EXPECT_EQ(codes.front(), 0);
  EXPECT_NE(codes.back(), 0);
  for (size_t i = 1; i < codes.size(); ++i) {
    if (codes[i - 1] != 0) {
      EXPECT_NE(codes[i], 0);
    }
  }
  // The loss is recorded once for the run's exit code, however many requests it failed.
  EXPECT_EQ(session.log.batch.failures[QELBATCH_CONNECTION_LOST], 1u);
}

}  // namespace
