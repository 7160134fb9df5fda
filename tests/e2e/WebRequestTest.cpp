// Programs run by a web server (REQUEST_URI set, options from the form): a request reaches
// only its own report. Refused requests end with 1 before any connection or change; an
// ordinary request still gets its report.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ReportRunSupport.h"

using vtest::Has;

namespace {

// A TCP listener on one loopback address that counts the connections it gets and closes each
// at once (a client waiting for a logon reply then fails instead of hanging).
class CountingListener {
 public:
  explicit CountingListener(const char* address) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    socklen_t length = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(fd_, 16) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
      return;
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) AcceptOne();
      }
    });
  }
  ~CountingListener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }
  // Connections so far, those still waiting in the backlog included.
  int Connections() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    fcntl(fd_, F_SETFL, O_NONBLOCK);
    while (AcceptOne()) {
    }
    return count_;
  }

 private:
  bool AcceptOne() {
    const int client = accept(fd_, nullptr, nullptr);
    if (client < 0) return false;
    ++count_;
    close(client);
    return true;
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> count_{0};
  std::thread thread_;
};

std::string Escaped(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string MakeDirectory(const std::string& path) {
  mkdir(path.c_str(), 0755);
  return path;
}

class WebRequest : public ::testing::Test {
 protected:
  void SetUp() override { vtest::WriteFile(pw_.File("batch"), "secret\n"); }

  // Runs program as a CGI program in the working directory: the form in the query string of a
  // GET, or in the body of a POST.
  vtest::RunResult Run(const std::string& program, const std::string& method,
                       const std::string& form, const std::string& allowed,
                       const std::string& standardInput = "",
                       const std::vector<std::string>& args = {}) {
    vtest::RunOptions o;
    o.args = args;
    o.cwd = work_;
    o.env = {{"REQUEST_URI", "/cgi-bin/" + program},
             {"REQUEST_METHOD", method},
             {"KRVOPWPATH", pw_.path()},
             {"KRVOCGISERVERS", allowed},
             {"TZ", "UTC"}};
    o.unsetEnv = {"KRVOSERVERPROXY",        "KRVOSTDERRDIR",
                  "KRVOSLACKURL",           "KRVOAPILOGDIR",
                  "KRVOREPORTFORMAT",       "QELDATERANGEOFFSETFILE",
                  "KRVOREPORTCOLUMNDELETE", "QUERY_STRING",
                  "CONTENT_LENGTH",         "CONTENT_TYPE"};
    if (method == "POST") {
      o.env["CONTENT_TYPE"] = "application/x-www-form-urlencoded";
      o.env["CONTENT_LENGTH"] = std::to_string(form.size());
      o.stdinData = form;
    } else {
      o.env["QUERY_STRING"] = form;
      o.stdinData = standardInput;
    }
    return vtest::RunProgram(program, o);
  }
  std::string Work(const std::string& name) const { return work_ + "/" + name; }

  vtest::TempDir root_;  // the working directory and, beside it, files a request may not reach
  const std::string work_ = MakeDirectory(root_.File("work"));
  vtest::TempDir pw_;
};

TEST_F(WebRequest, RefusedBeforeAnyConnectionOrChange) {
  CountingListener allowed("127.0.0.1");
  CountingListener otherPort("127.0.0.1");
  CountingListener otherHost("127.0.0.2");
  ASSERT_NE(allowed.port(), 0);
  ASSERT_NE(otherPort.port(), 0);
  ASSERT_NE(otherHost.port(), 0);
  const std::string allowedPair = "127.0.0.1:" + std::to_string(allowed.port());
  const std::string logon = "S=" + Escaped("batch@" + allowedPair);
  const std::string marker = Work("marker");
  const std::string scriptDefinition =
      "SETCSVDELIMITER(\",\");\nEXTRACT(CUSTOMER, 1, 4, 0);\nEXTRACT(MEDIA, 2, 4, 0);\n"
      "EXTRACT(VOLUME, 3, 10, 0);\nSETVOLUMESCRIPT(\"id > " +
      marker + "\");\n";
  vtest::WriteFile(Work("script.vmidef"), scriptDefinition);
  vtest::WriteFile(Work("index.html"), "<p>page</p>\n");
  vtest::TempDir elsewhere;
  const std::string privateFile = elsewhere.File("private");
  vtest::WriteFile(privateFile, "C1.M1.SECRET1\n");
  vtest::WriteFile(root_.File("x"), "options = { stdout = { prefix = \"SECRET1\"; }; };\n");

  struct Case {
    const char* name;
    const char* program;
    const char* method;
    std::string form;
    std::string message;  // in the log
    int connections;      // to the allowed pair
    std::string standardInput = "";
  } cases[] = {
      {"another host", "KRVO10ListRepositories", "GET",
       "S=" + Escaped("batch@127.0.0.2:" + std::to_string(otherHost.port())),
       "Argument -S names a server that web requests may not reach: 127.0.0.2:" +
           std::to_string(otherHost.port()),
       0},
      {"another port", "KRVO10ListRepositories", "POST",
       "S=" + Escaped("admin@127.0.0.1:" + std::to_string(otherPort.port())),
       "Argument -S names a server that web requests may not reach: 127.0.0.1:" +
           std::to_string(otherPort.port()),
       0},
      {"allowed pair", "KRVO10ListRepositories", "GET", logon, "Connection to server", 1},
      {"definition with a volume script", "KRVO10Sync", "POST", logon + "&d=script.vmidef",
       "Volume scripts are not allowed in CGI mode", 0},
      {"definition from the request body", "KRVO10Sync", "GET", logon + "&d=stdin",
       "Argument -d names a file that web requests may not reach: stdin", 0, scriptDefinition},
      {"scan list by absolute path", "KRVO10Reconcile", "POST",
       logon + "&R=LIB1&l=" + Escaped(privateFile),
       "Argument -l names a file that web requests may not reach: " + privateFile, 0},
      {"error file that exists", "KRVO10Sync", "GET", logon + "&d=script.vmidef&e=index.html",
       "Argument -e names an existing file, which a web request may not replace: index.html", 0},
      {"configuration file above the working directory", "KRVO10ZoneList", "GET",
       logon + "&c=" + Escaped("../x"),
       "Argument -c names a file that web requests may not reach: ../x", 0},
  };
  int expectedConnections = 0;
  for (const Case& c : cases) {
    const vtest::RunResult r = Run(c.program, c.method, c.form, allowedPair, c.standardInput);
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.err;
    EXPECT_TRUE(Has(r.err, c.message)) << c.name << "\n" << r.err;
    EXPECT_FALSE(Has(r.err, "secret")) << c.name;
    expectedConnections += c.connections;
    EXPECT_FALSE(vtest::FileExists(marker)) << c.name;
    EXPECT_EQ(vtest::ReadFile(Work("index.html")), "<p>page</p>\n") << c.name;
    EXPECT_FALSE(Has(r.out + r.err, "SECRET1")) << c.name;
  }
  EXPECT_EQ(allowed.Connections(), expectedConnections);
  EXPECT_EQ(otherPort.Connections(), 0);
  EXPECT_EQ(otherHost.Connections(), 0);
}

// A form field sets only the option of its own letter, in its own case: an upper-case field
// whose letter the program has only in lower case (or the reverse) is ignored, and the option
// it would have set sends no update.
TEST_F(WebRequest, FieldSetsOnlyTheOptionOfItsOwnCase) {
  vtest::Standin standin;
  ASSERT_TRUE(standin.Start("move-vault.cfg"));
  const std::string pair = "127.0.0.1:" + std::to_string(standin.port());
  const std::string logon = "S=" + Escaped("batch@" + pair);
  struct Case {
    const char* program;
    std::string form;
    std::vector<std::string> listed;  // option lines as the listing must show them
  } cases[] = {
      {"KRVO10VolumeDelete",
       "L=on&V=" + Escaped("C1.M3.*") + "&r=" + Escaped("*"),
       {"(l) Live Mode (delete)=false", "(r) Target Repository Filter=*"}},
      {"KRVO10ExpireByDate",
       "R=" + Escaped("*-1000:*") + "&t=on&F=on&v=" + Escaped("C9.*.*"),
       {"(R) Expiry Date Range=*-1000:*", "(r) Repository Filter=*\n",
        "(t) Test Mode (no updates)=true", "(f) Force Expiry=false", "(V) Volume Filter=*.*.*"}},
      {"KRVO10MoveList",
       "R=on&V=" + Escaped("C1.M1.K*") + "&t=" + Escaped("VLT9"),
       {"(r) Add Requested flag=false", "(V) Volume Filter=C1.M1.K*",
        "(T) Target Repository Filter=*\n"}},
  };
  for (const Case& c : cases) {
    const vtest::RunResult r = Run(c.program, "GET", logon + "&" + c.form, pair);
    EXPECT_EQ(r.exitCode, 0) << c.program << "\n" << r.err;
    for (const std::string& line : c.listed) {
      EXPECT_TRUE(Has(r.err, "\t" + line)) << c.program << ": " << line << "\n" << r.err;
    }
  }
  for (const unsigned update : {11u, 14u, 15u, 16u}) {  // volume added, deleted, updated, moved
    EXPECT_EQ(standin.Count(update), 0u) << update << "\n" << standin.RequestLog();
  }
}

// A program that reads no form runs from no web request: it ends with 1 before it reads its
// input or connects, and writes nothing.
TEST_F(WebRequest, ProgramsWithoutAFormRefuse) {
  CountingListener listener("127.0.0.1");
  ASSERT_NE(listener.port(), 0);
  const std::string port = std::to_string(listener.port());
  const std::string body = "k=%KRVOLINKKEY";
  struct Case {
    const char* program;
    std::vector<std::string> args;
  } cases[] = {
      {"KRVO10Resolve", {}},
      {"KRVO10SingleSpace", {"-d", ","}},
      {"KRVO10CSV2Fixed", {"0", "5"}},
      {"KRVO10Page2CSV", {"*", "*k*"}},
      {"KRVO10CRC", {}},
      {"KRVO10Ping", {"-P", port, "-c", "1", "127.0.0.1"}},
  };
  for (const Case& c : cases) {
    for (const char* method : {"GET", "POST"}) {
      const vtest::RunResult r = Run(c.program, method, body, "", body, c.args);
      EXPECT_EQ(r.exitCode, 1) << c.program << " " << method << "\n" << r.err;
      EXPECT_EQ(r.out, "") << c.program << " " << method;
      EXPECT_TRUE(
          Has(r.err, std::string(c.program) + " does not serve web requests (REQUEST_URI is set)"))
          << c.program << " " << method << "\n"
          << r.err;
    }
  }
  EXPECT_EQ(listener.Connections(), 0);
}

// The rules do not block the job: a report of the program's own server, as an HTML page.
TEST_F(WebRequest, OrdinaryRequestGetsItsReport) {
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-vault.cfg"));
  const std::string pair = run.Logon().substr(run.Logon().find('@') + 1);
  const vtest::RunResult r =
      Run("KRVO10ListRepositories", "GET",
          "RPT=html&V=" + Escaped("C1.*.*") + "&S=" + Escaped("batch@" + pair), pair);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(HoldsInOrder(r.out, {"Content-Type: text/html", "<html", "Repository Listing",
                                   "First customer", "Main library", "Vault one", "Totals"}))
      << r.out;
  EXPECT_FALSE(Has(r.out, "Second customer")) << r.out;
}

}  // namespace
