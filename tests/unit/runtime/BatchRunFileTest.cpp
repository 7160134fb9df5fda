/*
 * Checks where messages go once Set finds KRVOSTDERRDIR: into a new file named after program and
 * start time, with a numbered suffix if the name is taken, or still to standard error if the
 * directory or the name fails. The fixture provides a temporary directory and works out the
 * expected name from the control block's own startTime, so no second clock reading can disagree. A
 * separate test puts a TCP connection on descriptor 0 in a child process and checks the peer that
 * Set logs.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <regex>
#include <string>

#include "BatchTestSupport.h"
#include "QelFormat.h"

namespace {

mode_t CurrentUmask() {
  // The mask can be read only by setting it, so it is zero for a moment and then put back. It
  // belongs to the process, so a file created by another thread in between would miss the mask.
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

class BatchRunFile : public ::testing::Test {
 protected:
  void SetUp() override { setenv("KRVOSTDERRDIR", dir.path().c_str(), 1); }
  void TearDown() override { unsetenv("KRVOSTDERRDIR"); }

  std::string ExpectedName(const QelBatchControl& ctl) {
    struct tm local;
    // The tests call this before Set, so startTime must be filled on construction and Set must not
    // change it.
    localtime_r(&ctl.startTime, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    return dir.File(std::string("KRVO10Test-") + stamp);
  }
  // Runs Set and returns what it wrote to standard error.
  std::string SetCapturingStderr(QelBatchControl& ctl) {
    ::testing::internal::CaptureStderr();
    // The line about the variable is written while standard error is still the message stream, so
    // it lands in the capture and not in the new file.
    ctl.Set("Sep 18 2021", "20:09:32", "V1", "KRVO10Test", "QVM", "Test program");
    return ::testing::internal::GetCapturedStderr();
  }
  vtest::TempDir dir;
};

TEST_F(BatchRunFile, MessagesGoToAFileNamedAfterProgramAndStartTime) {
  QelBatchControl ctl;
  std::string expected = ExpectedName(ctl);
  std::string err = SetCapturingStderr(ctl);
  EXPECT_EQ(err, "Variable KRVOSTDERRDIR set. Writing to '" + expected + "'\n");
  EXPECT_TRUE(ctl.flags & QELBATCH_RUNFILE);
  EXPECT_EQ(ctl.runFileName, expected);
  ctl.Print(QEL_NOTICE, 7, "into the file");
  // The line may still be in the stdio buffer, and the check below reads the file by name.
  std::fflush(ctl.messageStream);
  EXPECT_EQ(batchtest::LoggedBatch::TextsOf(vtest::ReadFile(expected)),
            std::vector<std::string>{"into the file"});
}

// Whatever stands under the coming name (another user can plant it: the name is predictable)
// is never opened: the log takes a fresh name, private to the run, and a FIFO never blocks it.
TEST_F(BatchRunFile, PlantedNameIsNeverReusedTheLogTakesAFreshName) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"link",
       [&](const std::string& name) {
         vtest::WriteFile(dir.File("victim"), "keep me\n");
         // Opening the expected name would follow this link and write into the victim file, whose
         // content is compared later.
         ASSERT_EQ(symlink(dir.File("victim").c_str(), name.c_str()), 0);
       }},
      {"file",
       [&](const std::string& name) {
         vtest::WriteFile(name, "keep me\n");
         ASSERT_EQ(chmod(name.c_str(), 0666), 0);
       }},
      {"fifo", [&](const std::string& name) { ASSERT_EQ(mkfifo(name.c_str(), 0666), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QelBatchControl ctl;
    const std::string expected = ExpectedName(ctl);
    c.plant(expected);
    SetCapturingStderr(ctl);
    EXPECT_EQ(ctl.runFileName, expected + "-1");
    ctl.Print(QEL_NOTICE, 0, "safe");
    std::fflush(ctl.messageStream);
    struct stat info;
    // lstat looks at the name itself; stat would follow a link and report its target as a regular
    // file.
    ASSERT_EQ(lstat((expected + "-1").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The mode asked for is 0640 and the process mask can only take bits away: a mask of 022
    // leaves 0640, and 077 leaves 0600.
    EXPECT_EQ(info.st_mode & 0777, 0640u & ~CurrentUmask());
    EXPECT_NE(vtest::ReadFile(expected + "-1").find("safe"), std::string::npos);
    // The FIFO is left out because opening it for reading would wait for a writer that never
    // comes.
    if (std::string(c.what) != "fifo") {
      EXPECT_EQ(vtest::ReadFile(std::string(c.what) == "link" ? dir.File("victim") : expected),
                "keep me\n");
    }
    // The log is closed first, then both names are removed. The cases share one directory and can
    // start within the same second, so a name left behind would change the suffix of the next
    // case.
    ctl.runFile.reset();
    unlink((expected + "-1").c_str());
    unlink(expected.c_str());
  }
}

TEST_F(BatchRunFile, EveryTakenNameIsKeptTheNextFreshOneIsUsed) {
  QelBatchControl ctl;
  std::string expected = ExpectedName(ctl);
  vtest::WriteFile(expected, "old run\n");
  vtest::WriteFile(expected + "-1", "older run\n");
  SetCapturingStderr(ctl);
  // The plain name and suffix 1 are both taken, so the search must go on to 2 without touching
  // either file.
  EXPECT_EQ(ctl.runFileName, expected + "-2");
  EXPECT_EQ(vtest::ReadFile(expected), "old run\n");
  EXPECT_EQ(vtest::ReadFile(expected + "-1"), "older run\n");
}

TEST_F(BatchRunFile, NameThatCannotBeCreatedKeepsStandardErrorAndLogsTheFailure) {
  QelBatchControl ctl;
  const std::string program(300, 'p');  // longer than a file name may be
  ::testing::internal::CaptureStderr();
  ctl.Set("Sep 18 2021", "20:09:32", "V1", program.c_str(), "QVM", "Test program");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The failure is not fatal: the run keeps standard error and the run file flag stays clear.
  EXPECT_EQ(ctl.messageStream, stderr);
  EXPECT_FALSE(ctl.flags & QELBATCH_RUNFILE);
  EXPECT_NE(err.find("000E-"), std::string::npos) << err;
  // The comparison stops at the dash because the time stamp after it differs from run to run.
  EXPECT_NE(err.find("Variable KRVOSTDERRDIR set. Unable to open '" + dir.File(program + "-")),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("' for stderr (File name too long)"), std::string::npos) << err;
}

TEST_F(BatchRunFile, DirectoryProblemsAreLoggedWithThePrefix) {
  struct Case {
    std::string directory;
    std::string message;
  } cases[] = {
      {dir.File("missing"), "Variable KRVOSTDERRDIR set. Directory error '" + dir.File("missing") +
                                "' (No such file or directory)"},
      {dir.File("plain"),
       "Variable KRVOSTDERRDIR set. '" + dir.File("plain") + "' is not a directory"},
  };
  // Only this path is created, so "missing" really is absent when its case runs.
  vtest::WriteFile(dir.File("plain"), "");
  for (const Case& c : cases) {
    setenv("KRVOSTDERRDIR", c.directory.c_str(), 1);
    QelBatchControl ctl;
    std::string err = SetCapturingStderr(ctl);
    EXPECT_EQ(ctl.messageStream, stderr);
    // The head takes 17 characters: 8 for QVM000E-, 8 for the time and 1 blank. Checking the size
    // first keeps the substr calls in range.
    ASSERT_GE(err.size(), 17u);
    EXPECT_EQ(err.substr(0, 8), "QVM000E-") << err;  // a log line like every other
    EXPECT_EQ(err.substr(17), c.message + "\n");
    EXPECT_STREQ(ctl.messagePrefix, "QVM");
  }
}

}  // namespace

namespace {

// Under inetd descriptor 0 is the client's connection; Set logs its peer.
void SetWithConnectionOnStdin(const std::string& logPath) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in the address is still zero, so bind lets the system pick a free one and getsockname
  // reads it back for the connect below.
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    std::_Exit(90);
  // One thread can play both sides because the listen queue completes the connection before accept
  // is called.
  int client = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::_Exit(91);
  int served = accept(listener, nullptr, nullptr);
  // Descriptor 0 now is the accepted side, so its peer is the client socket on loopback. Codes 90
  // to 92 tell a failed setup from the expected 0.
  if (served < 0 || dup2(served, 0) != 0) std::_Exit(92);
  setenv("KRVOINETD", "1", 1);
  // With a log directory set, Set would move the messages away from the stream given below.
  unsetenv("KRVOSTDERRDIR");
  {
    // Declared before the control block and so destroyed after it, which keeps the stream open as
    // long as the block exists. Closing it here also writes out its buffer, which _Exit would not
    // do.
    std::unique_ptr<FILE, int (*)(FILE*)> log(std::fopen(logPath.c_str(), "w"), &std::fclose);
    QelBatchControl ctl;
    ctl.messageStream = log.get();
    ctl.Set("Sep 18 2021", "20:09:32", "V1", "KRVO10Test", "QVM", "Test program");
  }
  std::_Exit(0);
}

TEST(BatchInetd, SetLogsThePeerOfStandardInput) {
  vtest::TempDir dir;
  std::string logPath = dir.File("log");
  EXPECT_EXIT(SetWithConnectionOnStdin(logPath), ::testing::ExitedWithCode(0), "");
  std::string log = vtest::ReadFile(logPath);
  std::regex line(
      "QVM000I-[0-9:]{8} Running under inetd\\. Connection from 127\\.0\\.0\\.1:[0-9]+\n");
  // The whole log must match, so Set may write no other line.
  EXPECT_TRUE(std::regex_match(log, line)) << log;
}

}  // namespace
