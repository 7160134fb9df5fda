/*
 * Exercises the parser and its helpers as they behave inside a web request, which the tests signal
 * through the REQUEST_URI variable. A parsing test goes through Run, which starts a child process;
 * the child sets its environment, parses, writes a text report and exits with the error count, and
 * the parent then reads the report back. The last two tests use the same child-process pattern to
 * check that commands are not started and existing files are not overwritten. Because the
 * variables are set in the child, the parent's environment stays as it was.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>

#include "BatchArgsProgram.h"
#include "QelCommand.h"
#include "QelFile.h"

namespace {

// The form is parsed once per process, so every request is parsed in a child of its own.
// The child writes what it found to `outPath` and ends with the argument-error count.
void ParseRequest(const std::string& outPath, const std::map<std::string, std::string>& env,
                  const std::string& bodyPath) {
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  // Exit code 99 cannot be mistaken for an error count, as the cases expect 0 or 1.
  if (!bodyPath.empty() && std::freopen(bodyPath.c_str(), "r", stdin) == nullptr) std::_Exit(99);
  int errors;
  {
    // The inner block makes the program's destructor run before _Exit, which would skip it and
    // leave its temporary directory behind.
    batchtest::ArgsProgram p;
    // The command line carries a value of its own so that a test can tell whether it was ignored
    // in favour of the form.
    errors = static_cast<int>(p.Parse({"-V", "FROMARGV.*.*"}));
    char password[1024];
    // Asked for after parsing, since it depends on the user and password that the parser stored. A
    // null result is reported as "(none)".
    const char* got =
        p.b.ctl.GetPassword(p.serverArgs.user, p.serverArgs.password, "krvo", password);
    // One name and value per line, in fixed order, so a test can match several neighbouring lines
    // as a single string. The log follows its own marker because it may repeat the same values.
    std::string report =
        std::string("V=") + p.volumes + "\nuser=" + p.serverArgs.user +
        "\nhost=" + p.serverArgs.host + "\nport=" + p.serverArgs.port +
        "\nverbose=" + std::to_string(p.verbose) +
        "\ncgi=" + std::to_string((p.b.ctl.flags & QELBATCH_CGI) != 0) +
        "\ncgivalue=" + std::to_string((p.Entry('V').flags & QELBATCHARG_CGIVALUE) != 0) +
        "\npassword=" + (got ? got : "(none)") + "\n--- log\n" + p.b.Log();
    vtest::WriteFile(outPath, report);
  }
  // Leaves at once, without exit handlers or static destructors, which belong to the parent test
  // run.
  std::_Exit(errors);
}

class BatchCgi : public ::testing::Test {
 protected:
  // Returns the child's report. An empty body leaves standard input alone, so GET cases need not
  // supply one.
  std::string Run(const std::map<std::string, std::string>& env, int expectedErrors,
                  const std::string& body = "") {
    std::string bodyPath;
    if (!body.empty()) {
      bodyPath = dir.File("body");
      vtest::WriteFile(bodyPath, body);
    }
    std::string out = dir.File("out");
    // KRVOPWPATH points password lookup at the test's own directory, where a file named after the
    // user holds the password. Inserting into a map keeps existing keys, so a test's env can add
    // variables but not replace these two.
    std::map<std::string, std::string> all = {{"REQUEST_URI", "/cgi-bin/KRVO10Test"},
                                              {"KRVOPWPATH", dir.path()}};
    all.insert(env.begin(), env.end());
    EXPECT_EXIT(ParseRequest(out, all, bodyPath), ::testing::ExitedWithCode(expectedErrors), "");
    return vtest::ReadFile(out);
  }
  static bool Has(const std::string& report, const std::string& needle) {
    return report.find(needle) != std::string::npos;
  }
  vtest::TempDir dir;
};

TEST_F(BatchCgi, GetParametersReplaceTheCommandLine) {
  vtest::WriteFile(dir.File("ops"), "opsPassword\n");
  std::string r = Run({{"REQUEST_METHOD", "GET"},
                       {"QUERY_STRING", "V=ABC%2A.%2A.%2A&S=ops%40vault.local%3A6000&v=on&V2=x"},
                       {"KRVOCGISERVERS", "vault.local:6000"}},
                      0);
  EXPECT_TRUE(Has(r, "V=ABC*.*.*\n")) << r;
  EXPECT_TRUE(Has(r, "user=ops\nhost=vault.local\nport=6000\nverbose=1\ncgi=1\ncgivalue=1\n")) << r;
  EXPECT_TRUE(Has(r, "password=opsPassword\n")) << r;
  EXPECT_TRUE(Has(r, "Parsing and validating CGI arguments")) << r;
  // Covers the log as well, so the command line is neither used nor listed.
  EXPECT_FALSE(Has(r, "FROMARGV")) << r;
}

TEST_F(BatchCgi, PostBodyAndNoFileLoading) {
  // V decodes to "*FI:/etc/hostname". On a command line this would load the file; here the text
  // has to arrive unchanged and without an error.
  std::string body = "V=%2AFI%3A%2Fetc%2Fhostname&S=batch%40h";
  std::string r = Run({{"REQUEST_METHOD", "POST"},
                       {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
                       {"CONTENT_LENGTH", std::to_string(body.size())},
                       {"KRVOCGISERVERS", "h:5000"}},
                      0, body);
  EXPECT_TRUE(Has(r, "V=*FI:/etc/hostname\n")) << r;
  EXPECT_TRUE(Has(r, "user=batch\nhost=h\n")) << r;
}

TEST_F(BatchCgi, UnsafeUsersAndPasswordSourcesAreRefused) {
  // Each query counts exactly one error, even the last, whose user and password are both
  // unacceptable: the password is the one reported. The host h is in no allowed list either, but
  // that adds nothing to the count.
  struct Case {
    const char* query;
    int errors;
    const char* message;
  } cases[] = {
      {"S=..%2Fsecrets%40h", 1, "Argument -S names a user that is not allowed here"},
      {"S=.profile%40h", 1, "Argument -S names a user that is not allowed here"},
      {"S=ops%3A-Secret123%40h", 1, "Argument -S gives a password, which is not allowed here"},
      {"S=ops%3A%2B%40h", 1, "Argument -S gives a password, which is not allowed here"},
      {"S=ops%3A%2Fetc%2Fshadow%40h", 1, "Argument -S gives a password, which is not allowed here"},
      {"S=a%2Fb%3A-Secret123%40h", 1, "Argument -S gives a password, which is not allowed here"},
  };
  for (const Case& c : cases) {
    std::string r = Run({{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", c.query}}, c.errors);
    EXPECT_TRUE(Has(r, c.message)) << c.query << "\n" << r;
    // The refusal at parsing is backed by a second one: a program that went on and asked for the
    // password would still get none.
    EXPECT_TRUE(Has(r, "password=(none)\n")) << r;
    EXPECT_TRUE(Has(r, "Password source not allowed for a web request")) << r;
    EXPECT_FALSE(Has(r, "Secret123")) << r;
  }
}

// Stored credentials go only to the program's own server or a pair of KRVOCGISERVERS; the
// refusal names host and port, never a password.
TEST_F(BatchCgi, ServerOutsideTheAllowedPairsIsRefused) {
  vtest::WriteFile(dir.File("batch"), "pw\n");
  const char* refused = "Argument -S names a server that web requests may not reach: ";
  struct Case {
    const char* query;
    const char* allowed;  // KRVOCGISERVERS, nullptr for unset
    int errors;
    const char* shown;  // the refused pair, or nullptr when allowed
  } cases[] = {
      {"S=batch%40127.0.0.1%3A5000", nullptr, 0, nullptr},
      {"S=batch%40", nullptr, 0, nullptr},  // host and port stay the program's own
      {"S=127.0.0.1%3A05000", nullptr, 0, nullptr},
      {"S=batch%40attacker.example%3A5000", nullptr, 1, "attacker.example:5000"},
      {"S=batch%40127.0.0.1%3A5001", nullptr, 1, "127.0.0.1:5001"},
      {"S=admin%40attacker.example", nullptr, 1, "attacker.example:5000"},
      {"S=batch%40localhost%3A5000", nullptr, 1, "localhost:5000"},
      {"S=batch%40Vault.Local%3A6000", " other:1 , vault.local:6000", 0, nullptr},
      {"S=batch%40vault.local%3A6001", "vault.local:6000", 1, "vault.local:6001"},
      {"S=batch%40vault.local%3A6000", "vault.local", 1, "vault.local:6000"},
      {"S=batch%40evil%1B%5B0m%3A1", "", 1, "evil\\x1b[0m:1"},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> env = {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", c.query}};
    // Unset and empty are separate cases; neither adds a server to the program's own.
    if (c.allowed) env["KRVOCGISERVERS"] = c.allowed;
    std::string r = Run(env, c.errors);
    if (c.shown) {
      // The line end after the pair makes the match exact, so extra text after the port, such as a
      // password, would fail the test.
      EXPECT_TRUE(Has(r, std::string(refused) + c.shown + "\n")) << c.query << "\n" << r;
    } else {
      EXPECT_FALSE(Has(r, refused)) << c.query << "\n" << r;
    }
  }
}

// A file or directory option of a web request names only a plain file of the working directory
// and is not examined otherwise.
TEST_F(BatchCgi, PathOutsideTheWorkingDirectoryIsRefused) {
  vtest::WriteFile(dir.File("batch"), "pw\n");
  // "sTdIn" is refused because standard input is recognised in any letter case. The "." is refused
  // although it is the default of -o, so the rule applies to what the request supplies and not to
  // the program's defaults.
  const char* cases[][2] = {
      {"c=%2Fetc%2Fpasswd",
       "Argument -c names a file that web requests may not reach: /etc/passwd"},
      {"c=..%2Fx", "Argument -c names a file that web requests may not reach: ../x"},
      {"c=.profile", "Argument -c names a file that web requests may not reach: .profile"},
      {"c=sTdIn", "Argument -c names a file that web requests may not reach: sTdIn"},
      {"o=sub%2Fdir", "Argument -o names a file that web requests may not reach: sub/dir"},
      {"o=.", "Argument -o names a file that web requests may not reach: ."},
  };
  for (const auto& c : cases) {
    std::string r = Run({{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", c[0]}}, 1);
    EXPECT_TRUE(Has(r, std::string(c[1]) + "\n")) << c[0] << "\n" << r;
    // The usual validity message would tell the requester whether the path exists, so it must not
    // appear beside the refusal.
    EXPECT_FALSE(Has(r, "is not a valid")) << c[0] << "\n" << r;
  }
}

// A parameter value can never add a line of its own to the signed log.
TEST_F(BatchCgi, ParameterCannotAddALogLine) {
  vtest::WriteFile(dir.File("batch"), "pw\n");
  std::string r = Run({{"REQUEST_METHOD", "GET"},
                       {"QUERY_STRING",
                        "V=X%0AQVM999N-00%3A00%3A00%20Program%20ended%20with%20(RC%3D0)%1B%5B0m"
                        "&S=batch%40127.0.0.1"}},
                      0);
  EXPECT_TRUE(
      Has(r, "\t(V) Volume Filter=X\\nQVM999N-00:00:00 Program ended with (RC=0)\\x1b[0m\n"))
      << r;
  // The search starts at the log marker because the report's own "V=" line prints the raw value,
  // line end included, and would match.
  EXPECT_FALSE(Has(r.substr(r.find("--- log")), "\nQVM999N")) << r;
}

}  // namespace

namespace {

// The one way the suite starts a command starts none in a web request.
TEST(WebCommand, NoCommandRunsInAWebRequest) {
  vtest::TempDir dir;
  const std::string marker = dir.File("ran");
  const std::string command = "touch " + marker;
  // The child exits with 0 only if the call returned -1 and errno is EPERM, so a command that
  // merely failed to run does not pass.
  EXPECT_EXIT(
      {
        setenv("REQUEST_URI", "/cgi-bin/KRVO10Test", 1);
        const int status = QelRunCommand(nullptr, command.c_str());
        std::_Exit(status == -1 && errno == EPERM ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(vtest::FileExists(marker));
  // The same command now has to succeed outside a web request. This shows that the missing marker
  // above was due to the refusal and not to a faulty command.
  unsetenv("REQUEST_URI");
  EXPECT_EQ(QelRunCommand(nullptr, command.c_str()), 0);
  EXPECT_TRUE(vtest::FileExists(marker));
}

}  // namespace

namespace {

// What a web request writes is created new: an existing file is never opened for writing,
// also when it appears after the options were checked.
TEST(WebFile, OutputIsCreatedNewUnderItsOwnName) {
  vtest::TempDir dir;
  const std::string existing = dir.File("index.html");
  const std::string fresh = dir.File("errors.csv");
  vtest::WriteFile(existing, "<p>page</p>\n");
  // Both halves must hold for exit code 0: opening the existing name fails, and the new name can
  // be opened, written and closed. Checking the close matters because buffered output may first
  // fail there.
  EXPECT_EXIT(
      {
        setenv("REQUEST_URI", "/cgi-bin/KRVO10Test", 1);
        QelFile taken;
        QELFILE_Init(taken, nullptr);
        const bool refused = taken.fopen(existing.c_str(), "w", "Output") == nullptr;
        QelFile made;
        QELFILE_Init(made, nullptr);
        const bool opened = made.fopen(fresh.c_str(), "w", "Output") != nullptr &&
                            std::fputs("record\n", made.stream) >= 0 && made.fclose() == 0;
        std::_Exit(refused && opened ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The full content is compared, since an open with "w" would already have emptied the file even
  // if nothing was written.
  EXPECT_EQ(vtest::ReadFile(existing), "<p>page</p>\n");
  EXPECT_EQ(vtest::ReadFile(fresh), "record\n");
  // The refusal is final: the output must not move to a numbered name instead.
  EXPECT_FALSE(vtest::FileExists(dir.File("index-1.html")));
}

}  // namespace
