#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "BatchTestSupport.h"
#include "QelFormat.h"

namespace {

class BatchRunFile : public ::testing::Test {
 protected:
  void SetUp() override { setenv("KRVOSTDERRDIR", dir.path().c_str(), 1); }
  void TearDown() override { unsetenv("KRVOSTDERRDIR"); }

  std::string ExpectedName(const QelBatchControl& ctl) {
    struct tm local;
    localtime_r(&ctl.startTime, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    return dir.File(std::string("KRVO10Test-") + stamp);
  }
  // Runs Set and returns what it wrote to standard error.
  std::string SetCapturingStderr(QelBatchControl& ctl) {
    ::testing::internal::CaptureStderr();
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
  std::fflush(ctl.messageStream);
  EXPECT_EQ(batchtest::LoggedBatch::TextsOf(vtest::ReadFile(expected)),
            std::vector<std::string>{"into the file"});
}

TEST_F(BatchRunFile, ExistingNameOrSymlinkGetsThePidAppended) {
  QelBatchControl ctl;
  std::string expected = ExpectedName(ctl);
  std::string target = dir.File("victim");
  vtest::WriteFile(target, "keep me\n");
  ASSERT_EQ(symlink(target.c_str(), expected.c_str()), 0);
  SetCapturingStderr(ctl);
  std::string withPid = expected + "-" + std::to_string(getpid());
  EXPECT_EQ(ctl.runFileName, withPid);
  ctl.Print(QEL_NOTICE, 0, "safe");
  std::fflush(ctl.messageStream);
  EXPECT_EQ(vtest::ReadFile(target), "keep me\n");
  EXPECT_NE(vtest::ReadFile(withPid).find("safe"), std::string::npos);
}

TEST_F(BatchRunFile, BothNamesTakenKeepsStandardErrorAndLogsTheFailure) {
  QelBatchControl ctl;
  std::string expected = ExpectedName(ctl);
  vtest::WriteFile(expected, "old run\n");
  vtest::WriteFile(expected + "-" + std::to_string(getpid()), "older run\n");
  std::string err = SetCapturingStderr(ctl);
  EXPECT_EQ(ctl.messageStream, stderr);
  EXPECT_FALSE(ctl.flags & QELBATCH_RUNFILE);
  EXPECT_NE(err.find("000E-"), std::string::npos) << err;
  EXPECT_NE(err.find("Variable KRVOSTDERRDIR set. Unable to open '" + expected + "-" +
                     std::to_string(getpid()) + "' for stderr (File exists)"),
            std::string::npos)
      << err;
  EXPECT_EQ(vtest::ReadFile(expected), "old run\n");
}

TEST_F(BatchRunFile, DirectoryProblemsAreLoggedWithoutPrefix) {
  struct Case {
    std::string directory;
    std::string message;
  } cases[] = {
      {dir.File("missing"), "Variable KRVOSTDERRDIR set. Directory error '" + dir.File("missing") +
                                "' (No such file or directory)"},
      {dir.File("plain"), "Variable KRVOSTDERRDIR set. '" + dir.File("plain") +
                              "' is not a directory"},
  };
  vtest::WriteFile(dir.File("plain"), "");
  for (const Case& c : cases) {
    setenv("KRVOSTDERRDIR", c.directory.c_str(), 1);
    QelBatchControl ctl;
    std::string err = SetCapturingStderr(ctl);
    EXPECT_EQ(ctl.messageStream, stderr);
    ASSERT_GE(err.size(), 14u);
    EXPECT_EQ(err.substr(0, 5), "000E-") << err;  // the prefix is not stored yet
    EXPECT_EQ(err.substr(14), c.message + "\n");
    EXPECT_STREQ(ctl.messagePrefix, "QVM");
  }
}

}  // namespace
