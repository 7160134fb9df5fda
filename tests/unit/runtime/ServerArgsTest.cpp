/*
 * Checks how a logon string of the form user:password@host:port is taken apart and laid over the
 * values a record already holds. QelServerArgs_Init sets the defaults, and Parse then replaces the
 * parts the text gives. Parsing the same record again therefore builds on the earlier result.
 * Other tests cover the length limit, the log line that masks the password and the two helpers
 * that look at plain strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "BatchTestSupport.h"
#include "QelServerArgs.h"

namespace {

// Holds copies of the record's fields, so a result stays as it was when the same record is parsed
// again.
struct Parsed {
  std::string user, password, host, port;
  int hidden;
};

// The record is not set up here: callers run QelServerArgs_Init first, and what an earlier parse
// left in it shows through.
Parsed ParseOver(QelServerArgs& rec, const char* text) {
  EXPECT_EQ(rec.Parse(text, nullptr), 1) << text;
  return {rec.user, rec.password, rec.host, rec.port, rec.passwordHidden};
}

TEST(ServerArgs, LogonStringForms) {
  struct Case {
    const char* text;
    Parsed expected;
  } cases[] = {
      {"ops:-s3cret@10.1.2.3:5100", {"ops", "-s3cret", "10.1.2.3", "5100", 1}},
      {"ops@10.1.2.3", {"ops", "", "10.1.2.3", "5000", 0}},
      {"10.1.2.3:5100", {"batch", "", "10.1.2.3", "5100", 0}},
      {"10.1.2.3", {"batch", "", "10.1.2.3", "5000", 0}},
      {"ops:-a:b:c@host", {"ops", "-a:b:c", "host", "5000", 1}},
      {"@host:6000", {"batch", "", "host", "6000", 0}},
      {"", {"batch", "", "batch", "5000", 0}},
      {":6000", {"batch", "", "batch", "6000", 0}},
      {"ops:/etc/pw/ops@h:1:2", {"ops", "/etc/pw/ops", "h", "2", 0}},
      {"ops:+@h", {"ops", "+", "h", "5000", 0}},
      {"u@h1@h2:7", {"u", "", "h2", "7", 0}},
  };
  for (const Case& c : cases) {
    // A fresh record for each case is needed because parts missing from the text keep their old
    // values.
    QelServerArgs rec;
    QelServerArgs_Init(&rec, "batch", "", "127.0.0.1", "5000");
    Parsed got = ParseOver(rec, c.text);
    EXPECT_EQ(got.user, c.expected.user) << c.text;
    EXPECT_EQ(got.password, c.expected.password) << c.text;
    EXPECT_EQ(got.host, c.expected.host) << c.text;
    EXPECT_EQ(got.port, c.expected.port) << c.text;
    EXPECT_EQ(got.hidden, c.expected.hidden) << c.text;
  }
}

TEST(ServerArgs, SecondParseKeepsFirstPartsIntact) {
  QelServerArgs rec;
  QelServerArgs_Init(&rec, "batch", "", "127.0.0.1", "5000");
  ParseOver(rec, "alice:-pw1@first.example:7001");
  // Only a host this time: user, password and port come from the first parse.
  Parsed second = ParseOver(rec, "second.example");
  EXPECT_EQ(second.user, "alice");
  EXPECT_EQ(second.password, "-pw1");
  EXPECT_EQ(second.host, "second.example");
  EXPECT_EQ(second.port, "7001");
  Parsed third = ParseOver(rec, "bob@third.example");
  EXPECT_EQ(third.user, "bob");
  EXPECT_EQ(third.password, "-pw1");
  EXPECT_EQ(third.host, "third.example");
  EXPECT_EQ(third.port, "7001");
  EXPECT_EQ(third.hidden, 1);  // never cleared
}

TEST(ServerArgs, StringLongerThanItsRoomIsRefusedWhole) {
  batchtest::LoggedBatch b;
  QelServerArgs rec;
  QelServerArgs_Init(&rec, "batch", "", "127.0.0.1", "5000");
  // 2 + 510 = 512 characters, which is still accepted.
  const std::string fits = "u@" + std::string(510, 'h');
  EXPECT_EQ(rec.Parse(fits.c_str(), nullptr), 1);
  EXPECT_EQ(std::string(rec.host).size(), 510u);

  // Cut at 512, this one would read "...:Secret" as the port.
  const std::string tooLong = "ops@" + std::string(507, 'h') + ":-Secret:5000";
  // Defaults are put back so that the checks below can show that a refused string changed no
  // field.
  QelServerArgs_Init(&rec, "batch", "", "127.0.0.1", "5000");
  EXPECT_EQ(rec.Parse(tooLong.c_str(), &b.ctl), 0);
  EXPECT_STREQ(rec.user, "batch");
  EXPECT_STREQ(rec.host, "127.0.0.1");
  EXPECT_STREQ(rec.port, "5000");
  // The refusal writes nothing to the log, so the password in the string does not appear there.
  EXPECT_EQ(b.Log(), "");
  EXPECT_TRUE(QelServerArgs_HasHiddenPassword(tooLong.c_str()));
}

// A password file's path is masked like a password, and the mask has the same six asterisks for
// both, so it does not give away the length.
TEST(ServerArgs, InterpretationLineHidesThePassword) {
  batchtest::LoggedBatch b;
  QelServerArgs rec;
  QelServerArgs_Init(&rec, "batch", "", "127.0.0.1", "5000");
  EXPECT_EQ(rec.Parse("ops:-topsecret@h:1", &b.ctl), 1);
  EXPECT_EQ(rec.Parse("ops:/path/file@h:1", &b.ctl), 1);
  std::vector<std::string> texts = b.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Server Interpreted as: Server(h) Port(1) User(ops) Password(******)");
  EXPECT_EQ(texts[1], "Server Interpreted as: Server(h) Port(1) User(ops) Password(******)");
  EXPECT_EQ(b.Log().find("topsecret"), std::string::npos);
  EXPECT_EQ(b.Log().substr(0, 7), "QVM001N");
}

TEST(ServerArgs, HiddenPasswordProbeAndSafeUser) {
  EXPECT_TRUE(QelServerArgs_HasHiddenPassword("u:-x@h"));
  EXPECT_FALSE(QelServerArgs_HasHiddenPassword("u:file@h"));
  EXPECT_FALSE(QelServerArgs_HasHiddenPassword("h:-1"));  // no at sign: host and port
  EXPECT_TRUE(QelServerArgs_SafeUser("batch"));
  // The refused names contain a slash, begin with a dot, or both.
  EXPECT_FALSE(QelServerArgs_SafeUser("../etc/passwd"));
  EXPECT_FALSE(QelServerArgs_SafeUser(".hidden"));
  EXPECT_FALSE(QelServerArgs_SafeUser("a/b"));
}

}  // namespace
