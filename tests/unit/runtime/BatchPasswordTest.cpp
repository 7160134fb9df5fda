/*
 * Tests how GetPassword chooses its source. Text after a leading dash is the password itself,
 * other text names a file, and an empty source leads to a file named after the user, in the
 * KRVOPWPATH directory or a default one. The fixture hands the same buffer to each call and
 * captures the log, so a test can check the result and also what was logged on the way.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "BatchTestSupport.h"

namespace {

class BatchPassword : public ::testing::Test {
 protected:
  // Cleared on both sides of a test, so neither the caller's environment nor an earlier test can
  // redirect the lookup.
  void SetUp() override { unsetenv("KRVOPWPATH"); }
  void TearDown() override { unsetenv("KRVOPWPATH"); }
  const char* Get(const char* user, const char* source) {
    return b.ctl.GetPassword(user, source, "krvo", buffer);
  }
  batchtest::LoggedBatch b;
  char buffer[1024];
};

TEST_F(BatchPassword, InlinePasswordIsTakenAsItIsAndNotLogged) {
  EXPECT_STREQ(Get("ops", "-in line:pw"), "in line:pw");
  EXPECT_EQ(b.Log(), "");
  // Of 1500 characters 1023 are kept, which leaves room for the terminating null in the 1024-byte
  // buffer.
  std::string longText = "-" + std::string(1500, 'p');
  EXPECT_EQ(std::string(Get("ops", longText.c_str())), std::string(1023, 'p'));
}

TEST_F(BatchPassword, FileNamedAfterTheUserInThePasswordDirectory) {
  // Only the first line counts. Its outer blanks, the carriage return and the control byte inside
  // the word are dropped, which leaves s3cret. The literal is split so that the e is not read as
  // part of the hex escape.
  vtest::WriteFile(b.dir.File("ops"),
                   " \t s3cr\x01"
                   "et \r\nsecond\n");
  setenv("KRVOPWPATH", b.dir.path().c_str(), 1);
  EXPECT_STREQ(Get("ops", ""), "s3cret");
  const std::string file = b.dir.File("ops");
  EXPECT_EQ(b.Texts(),
            (std::vector<std::string>{
                "Password value is empty so checking for environment variable (KRVOPWPATH)",
                "Password value set from environment to: " + file,
                "Getting password from Password File: " + file,
                "Password obtained OK",
            }));
  EXPECT_EQ(b.Log().find("s3cret"), std::string::npos);
  EXPECT_EQ(b.Log().substr(0, 8), "QVM001N-");
}

TEST_F(BatchPassword, NamedFileEmptyFileAndMissingFile) {
  const std::string named = b.dir.File("named.pw");
  vtest::WriteFile(named, "fromNamed\n");
  EXPECT_STREQ(Get("ops", named.c_str()), "fromNamed");
  const std::string empty = b.dir.File("empty.pw");
  vtest::WriteFile(empty, "");
  // An empty file gives an empty string, whereas null is the result for a file that cannot be
  // opened or read.
  EXPECT_STREQ(Get("ops", empty.c_str()), "");
  EXPECT_EQ(Get("ops", b.dir.File("absent.pw").c_str()), nullptr);
  std::vector<std::string> texts = b.Texts();
  EXPECT_EQ(texts.back(), "Failed to open Password File: No such file or directory");
  // A directory opens but cannot be read: no password, not an empty one.
  EXPECT_EQ(Get("ops", b.dir.path().c_str()), nullptr);
  texts = b.Texts();
  EXPECT_EQ(texts.back(), "Failed to open Password File: Is a directory");
  // Only the last two texts are searched, because the successful calls above logged the same line.
  EXPECT_FALSE(batchtest::Contains({texts.end() - 2, texts.end()}, "Password obtained OK"));
  EXPECT_NE(b.Log().find("QVM001E-"), std::string::npos);
}

TEST_F(BatchPassword, DefaultDirectoryWithoutSetting) {
  EXPECT_EQ(Get("nobody-here", ""), nullptr);
  std::vector<std::string> texts = b.Texts();
  ASSERT_GE(texts.size(), 2u);
  // With no source and no variable, the path is the default directory followed by the user name.
  EXPECT_EQ(texts[1], "No password file passed, defaulting to: /etc/vellamorn/pw/nobody-here");
  EXPECT_NE(b.Log().find("QVM001W-"), std::string::npos);
}

}  // namespace
