// Settings of the SFTP helper taken from the environment, and the names a listing may yield.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "KRVO10SFTP_Transfer.h"
#include "QelBatch.h"
#include "QelSFTP_Helper.h"

namespace {

TEST(QelSFTPHelper, VerbosityAndPortFromEnvironment) {
  QelBatchControl ctl;
  QelBatch_Init(&ctl);
  ctl.flags |= QELBATCH_QUIET;
  // Verbosity is 0 when unset, but any set value below 4 is raised to 4, even "0", while 5 is
  // kept. The port defaults to 22 and must be a whole number up to 65535: 0, trailing letters and
  // an empty value all fail, so an empty variable is not the same as an unset one.
  struct Case {
    const char* verbosity;  // nullptr: unset
    const char* port;
    bool ok;
    int wantVerbosity;
    int wantPort;
  } cases[] = {
      {nullptr, nullptr, true, 0, 22}, {"2", "2222", true, 4, 2222},
      {"0", nullptr, true, 4, 22},     {"3", nullptr, true, 4, 22},
      {"5", nullptr, true, 5, 22},     {nullptr, "65535", true, 0, 65535},
      {nullptr, "0", false, 0, 22},    {nullptr, "22x", false, 0, 22},
      {nullptr, "", false, 0, 22},
  };
  for (const Case& c : cases) {
    c.verbosity ? setenv("QELSFTPVERBOSITY", c.verbosity, 1) : unsetenv("QELSFTPVERBOSITY");
    c.port ? setenv("QELSFTPPORT", c.port, 1) : unsetenv("QELSFTPPORT");
    // A new helper for each case, so no setting from the case before can pass for a default.
    QelSFTPHelper helper;
    EXPECT_EQ(QELSFTP_Helper_Init(&helper, &ctl), c.ok) << (c.port ? c.port : "-");
    if (!c.ok) continue;
    EXPECT_EQ(helper.verbosity, c.wantVerbosity) << (c.verbosity ? c.verbosity : "-");
    EXPECT_EQ(helper.port, c.wantPort);
    EXPECT_EQ(helper.connectStatus, -1);
  }
  // The environment belongs to the whole process, so values left here would reach later tests.
  unsetenv("QELSFTPVERBOSITY");
  unsetenv("QELSFTPPORT");
}

}  // namespace

namespace {

TEST(FTPPlainName, OnlyNamesInsideTheFolder) {
  const std::string longName(4097, 'a');
  // A slash anywhere disqualifies a name, as do the exact names "." and "..", empty text and an
  // overlong name. Leading dots alone are harmless: "..inventory" is an ordinary file name and
  // must be accepted.
  struct Case {
    std::string name;
    bool plain;
  } cases[] = {
      {"inventory_20210918.txt", true},
      {"..inventory", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../inventory_1", false},
      {"/etc/passwd", false},
      {"sub/inventory", false},
      {longName, false},
  };
  for (const Case& c : cases) EXPECT_EQ(FTPPlainName(c.name.c_str()), c.plain) << c.name;
}

}  // namespace
