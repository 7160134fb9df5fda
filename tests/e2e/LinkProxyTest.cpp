#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <thread>

#include "KRVO10Error.h"
#include "LinkSupport.h"
#include "QelFormat.h"

namespace {

using linke2e::Has;
using linke2e::Joined;
using linke2e::LoggedSession;
using linke2e::StartStandin;

// Opens a TCP connection to the loopback port and drops it at once, so true means that something
// is listening there. A socket that could not be created makes connect fail too and gives false.
bool Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// tinyproxy on loopback with its own configuration, optionally with Basic authorisation.
class Tinyproxy {
 public:
  // Returns once the proxy accepts connections, or after 100 waits of 50 ms, about 5 seconds. A
  // failed start is not reported here, so a test has to check Ready() before it uses the port.
  Tinyproxy(const vtest::TempDir& dir, const std::string& user, const std::string& password) {
    port_ = vtest::FreePort();
    std::string config =
        QelFormat("Port %d\nListen 127.0.0.1\nTimeout 30\nLogFile \"%s\"\nPidFile \"%s\"\n", port_,
                  dir.File("tinyproxy.log").c_str(), dir.File("tinyproxy.pid").c_str());
    if (!user.empty()) config += "BasicAuth " + user + " " + password + "\n";
    vtest::WriteFile(dir.File("tp.conf"), config);
    vtest::RunOptions options;
    // -d keeps tinyproxy in the foreground; as a daemon it would detach from process_, and the
    // destructor could not stop it.
    options.args = {"-d", "-c", dir.File("tp.conf")};
    started_ = process_.Start("tinyproxy", options);
    for (int i = 0; started_ && i < 100 && !Accepts(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~Tinyproxy() { process_.Stop(std::chrono::milliseconds(200)); }
  bool Ready() const { return started_ && Accepts(port_); }
  int port() const { return port_; }

 private:
  vtest::BackgroundProcess process_;
  int port_ = 0;
  bool started_ = false;
};

class LinkProxy : public linke2e::LinkEnvironment {
 protected:
  // The trace of the session just ended; taken away, as every session creates its trace new.
  std::string Trace() {
    // %6.6u pads the process id with zeros, so 1234 gives KRVOAPILOG-001234.txt. The session runs
    // inside the test process, which is why getpid() leads to its file.
    const std::string name =
        QelFormat("%s/KRVOAPILOG-%6.6u.txt", dir.path().c_str(), static_cast<unsigned>(getpid()));
    std::string trace = vtest::ReadFile(name);
    unlink(name.c_str());
    return trace;
  }
  vtest::TempDir dir;
};

TEST_F(LinkProxy, TunnelWithoutAuthorisation) {
  vtest::Standin server;
  StartStandin(server, {"--level", "4"});
  Tinyproxy proxy(dir, "", "");
  ASSERT_TRUE(proxy.Ready());
  setenv("KRVOSERVERPROXY", QelFormat("127.0.0.1:%d", proxy.port()).c_str(), 1);
  setenv("KRVOAPILOGDIR", dir.path().c_str(), 1);
  LoggedSession session;
  ASSERT_EQ(session.Connect(server.port()), 0) << Joined(session.log.Lines());
  ASSERT_EQ(session.api.Logon("batch", "secret", 45, nullptr), 0);
  EXPECT_EQ(KRVO10API::FreeReply(linke2e::GetVolume(session.api)), 0);
  EXPECT_TRUE(session.api.transport.state & kQelTCPStateEncrypt);
  auto lines = session.log.Lines();
  EXPECT_TRUE(Has(lines, "N Checking for environment variable KRVOSERVERPROXY"));
  EXPECT_TRUE(Has(lines, "N Connection to server (127.0.0.1) successful")) << Joined(lines);
  session.api.Term();

  std::string target = QelFormat("127.0.0.1:%d", server.port());
  std::string trace = Trace();
  // The request itself ends with the blank line \r\n\r\n; the last \n ends the trace entry.
  EXPECT_NE(trace.find("QelTCPClient_ConnectViaProxy: CONNECT " + target +
                       " HTTP/1.0\r\nhost: " + target + "\r\n\r\n\n"),
            std::string::npos)
      << trace;
  EXPECT_TRUE(std::regex_search(
      trace, std::regex("\nQelTCPClient_ConnectViaProxy: HTTP/1\\.[01] 200 [^\r\n]*\n")))
      << trace;
  EXPECT_NE(trace.find(": KRVO10API_ConnectViaProxy\n"), std::string::npos);
  EXPECT_NE(
      trace.find(": KRVO10API_ConnectViaProxy: Connection to server (127.0.0.1) successful\n"),
      std::string::npos);
  EXPECT_EQ(trace.find("Proxy-Authorization"), std::string::npos);
}

TEST_F(LinkProxy, BasicAuthorisation) {
  vtest::Standin server;
  StartStandin(server, {});
  Tinyproxy proxy(dir, "puser", "ppass");
  ASSERT_TRUE(proxy.Ready());
  setenv("KRVOAPILOGDIR", dir.path().c_str(), 1);
  struct Case {
    const char* name;
    std::string proxySetting;
    int expected;
    const char* status;  // the proxy's answer as traced
  };
  std::string at = QelFormat("@127.0.0.1:%d", proxy.port());
  // With KRVOPWPATH set to this directory, a proxy setting that names a user without a password is
  // resolved from the file called like the user. There is no file for "nouser", so that case fails
  // with an authorisation error and has no proxy status to look for.
  vtest::WriteFile(dir.File("puser"), "ppass\n");
  const Case cases[] = {
      {"password given", "puser:-ppass" + at, 0, "200"},
      {"password from the user's file", "puser" + at, 0, "200"},
      {"wrong password", "puser:-wrong" + at, kKRVO10ConnectionFailed, "401"},
      {"no credentials", QelFormat("127.0.0.1:%d", proxy.port()), kKRVO10ConnectionFailed, "407"},
      {"password file missing", "nouser" + at, kKRVO10AuthorizationFailure, nullptr},
  };
  setenv("KRVOPWPATH", dir.path().c_str(), 1);
  for (const auto& c : cases) {
    setenv("KRVOSERVERPROXY", c.proxySetting.c_str(), 1);
    LoggedSession session;
    EXPECT_EQ(session.Connect(server.port()), c.expected) << c.name << Joined(session.log.Lines());
    if (c.expected == 0) {
      EXPECT_EQ(session.api.Logon("batch", "secret", 45, nullptr), 0) << c.name;
      EXPECT_EQ(KRVO10API::FreeReply(linke2e::GetVolume(session.api)), 0) << c.name;
    } else if (c.expected == kKRVO10ConnectionFailed) {
      EXPECT_TRUE(Has(session.log.Lines(), "E Connection to server failed")) << c.name;
    }
    // Term is called after a failed Connect as well, and before Trace() reads and removes the file
    // for the next case.
    session.api.Term();
    std::string log = session.log.Text();
    EXPECT_EQ(log.find("ppass"), std::string::npos) << c.name;
    std::string trace = Trace();
    EXPECT_EQ(trace.find("Proxy-Authorization"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("ppass"), std::string::npos) << c.name;
    // The Base64 text is searched without its closing "=", so it is found whether or not the
    // padding was written.
    EXPECT_EQ(trace.find("cHVzZXI6cHBhc3M"), std::string::npos) << c.name;  // nor its Base64
    if (c.status) {
      EXPECT_TRUE(std::regex_search(
          trace, std::regex(std::string("ConnectViaProxy: HTTP/1\\.[01] ") + c.status + " ")))
          << c.name << trace;
    }
  }
}

// The web request restricts the logon string it supplies, not the proxy the administrator set.
TEST_F(LinkProxy, WebRequestMayUseTheProxyPassword) {
  vtest::Standin server;
  StartStandin(server, {});
  Tinyproxy proxy(dir, "puser", "ppass");
  ASSERT_TRUE(proxy.Ready());
  setenv("KRVOSERVERPROXY", QelFormat("puser:-ppass@127.0.0.1:%d", proxy.port()).c_str(), 1);
  LoggedSession session;
  // The flag has to be set before Connect, where the proxy setting and its password are used. It
  // stays set for the GetPassword call below, which shows both sides of the rule under the same
  // flag.
  session.log.batch.flags |= QELBATCH_CGI;
  EXPECT_EQ(session.Connect(server.port()), 0) << Joined(session.log.Lines());
  EXPECT_EQ(session.api.Logon("batch", "secret", 45, nullptr), 0);
  session.api.Term();
  EXPECT_EQ(session.log.Text().find("not allowed"), std::string::npos);
  // A password source of the request itself is still refused.
  char buffer[1024];
  EXPECT_EQ(session.log.batch.GetPassword("ops", "-given", "krvo", buffer), nullptr);
}

}  // namespace
