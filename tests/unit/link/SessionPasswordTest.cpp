// The logon password had before the session opens: owned by the run's frame, cleansed once the
// logon was tried and when the run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Harness.h"
#include "KRVO10API.h"
#include "KRVO10Program.h"
#include "KRVO10Session.h"
#include "QelBatchFrame.h"
#include "QelServerArgs.h"

namespace {

struct Options {
  QelServerArgs server;
  const char* serverText = "";
  std::vector<QelBatchArg> Table() {
    return {{'S', "Server", &serverText, QELBATCHARG_SERVER, {}, &server}};
  }
};

struct Args {
  explicit Args(std::vector<std::string> args) : strings(std::move(args)) {
    strings.insert(strings.begin(), "KRVO10Test");
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(strings.size()); }
  std::vector<std::string> strings;
  std::vector<char*> argv;
};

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
        run.End(0);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "Failed to open Password File.*Program ended with \\(RC=1\\)");
}

// The session logs on with the password had before and cleanses it; a refused logon ends the
// run with 1.
TEST(SessionPassword, LogsOnWithThePasswordHadBefore) {
  vtest::ServerProcess server;
  vtest::RunOptions standin;
  standin.args = {"--fixture", vtest::FixturePath("standin-basic.cfg"), "--port", "0", "--quiet"};
  standin.unsetEnv = {"KRVOLINKKEY", "KRVOLINKKEYFILE"};
  ASSERT_TRUE(server.Start(vtest::BinPath("vellamorn-standin"), standin));
  const std::string port = std::to_string(server.port());

  Options options;
  Args args({"-S", "batch:-secret@127.0.0.1:" + port});
  QelBatchFrame frame(args.argc(), args.argv.data(), options, "KRVO10Test", "session password");
  KRVO10SessionPassword& password = KRVO10Session_Password(frame, options.server);
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramUploadFile, password);
  EXPECT_TRUE(Cleansed(password));
  EXPECT_EQ(api.batch, frame.ctl);
  EXPECT_EQ(frame.End(0), 0);

  EXPECT_EXIT(
      {
        Options refused;
        Args wrong({"-S", "batch:-wrong@127.0.0.1:" + port});
        QelBatchFrame run(wrong.argc(), wrong.argv.data(), refused, "KRVO10Test", "refused");
        KRVO10SessionPassword& had = KRVO10Session_Password(run, refused.server);
        KRVO10Session_Start(run, refused.server, kKRVO10ProgramUploadFile, had);
        run.End(0);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "Program ended with \\(RC=1\\)");
}

}  // namespace
