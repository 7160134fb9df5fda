// The logon password had before the session opens: owned by the run's frame, cleansed once the
// logon was tried and when the run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Harness.h"
#include "KRVO10API.h"
#include "KRVO10Function.h"
#include "KRVO10Program.h"
#include "KRVO10Session.h"
#include "QelBatchFrame.h"
#include "QelServerArgs.h"
#include "Standin.h"

namespace {

struct Options {
  QelServerArgs server;
  const char* serverText = "";
  std::vector<QelBatchArg> Table() {
    return {{'S', "Server", &serverText, QELBATCHARG_SERVER, {}, &server}};
  }
};

using Args = vtest::CommandLine;

bool Cleansed(const KRVO10SessionPassword& password) {
  return std::all_of(std::begin(password.text), std::end(password.text),
                     [](char c) { return c == '\0'; });
}

// Had before the logon, cleansed when the run ends; a source that gives none ends the run.
TEST(SessionPassword, HadFirstAndCleansedWhenTheRunEnds) {
  Options options;
  Args args({"-S", "batch:-secret@127.0.0.1"});
  QelBatchFrame frame(args.argc(), args.argv.data(), options, "KRVO10Test", "session password");
  KRVO10SessionPassword& password = KRVO10Session_Password(frame, options.server);
  EXPECT_STREQ(password.text, "secret");
  EXPECT_EQ(frame.End(0), 0);
  EXPECT_TRUE(Cleansed(password));

  vtest::TempDir dir;
  const std::string missing = "batch:" + dir.File("absent") + "@127.0.0.1";
  EXPECT_EXIT(
      {
        Options failing;
        Args more({"-S", missing});
        QelBatchFrame run(more.argc(), more.argv.data(), failing, "KRVO10Test", "no password");
        KRVO10Session_Password(run, failing.server);
        std::exit(run.End(0));
      },
      ::testing::ExitedWithCode(1), "Failed to open Password File.*Program ended with \\(RC=1\\)");
}

// The session logs on with the password had before and cleanses it; a refused logon ends the
// run with 1.
TEST(SessionPassword, LogsOnWithThePasswordHadBefore) {
  vtest::Standin standin;
  ASSERT_TRUE(standin.Start("standin-basic.cfg"));

  Options options;
  Args args({"-S", standin.Logon()});
  QelBatchFrame frame(args.argc(), args.argv.data(), options, "KRVO10Test", "session password");
  KRVO10SessionPassword& password = KRVO10Session_Password(frame, options.server);
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramUploadFile, password);
  EXPECT_TRUE(Cleansed(password));
  EXPECT_EQ(api.batch, frame.ctl);
  EXPECT_EQ(frame.End(0), 0);
  // The logon carried the program's identifier.
  const std::vector<vtest::LoggedRequest> logons = standin.Sent(KRVO10Fn::Logon);
  ASSERT_EQ(logons.size(), 1u);
  ASSERT_GE(logons[0].data.size(), 6u);
  EXPECT_EQ(static_cast<uint8_t>(logons[0].data[4]), kKRVO10ProgramUploadFile);

  EXPECT_EXIT(
      {
        Options refused;
        Args wrong({"-S", standin.Logon("batch", "wrong")});
        QelBatchFrame run(wrong.argc(), wrong.argv.data(), refused, "KRVO10Test", "refused");
        KRVO10SessionPassword& had = KRVO10Session_Password(run, refused.server);
        KRVO10Session_Start(run, refused.server, kKRVO10ProgramUploadFile, had);
        std::exit(run.End(0));
      },
      ::testing::ExitedWithCode(1), "Program ended with \\(RC=1\\)");
}

}  // namespace
