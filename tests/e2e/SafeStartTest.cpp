// A mistyped command line or a broken configuration ends a changing program with 1 before it
// sends a single request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MoveSupport.h"

using movetest::Standin;

namespace {

// Each refusal must come before the logon. If the stray V were skipped, for instance, the run
// would go on without the volume filter that was meant to limit it.
TEST(SafeStart, RefusalsEndWithOneBeforeAnyRequest) {
  vtest::TempDir dir;
  const std::string broken = dir.File("broken.cfg");
  vtest::WriteFile(broken, "traversal = {\n  skip = ( \"C1\" \n};\n");
  // 6 + 507 + 13 = 526 characters, above the limit of 512. The part "-secret" serves as a marker
  // for the check that no message repeats the logon string.
  const std::string longLogon = "batch@" + std::string(507, 'h') + ":-secret:5000";
  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args;  // after -S logon
    std::string message;
  } cases[] = {
      {"forgotten dash",
       "KRVO10VolumeDelete",
       {"-l", "-r", "*", "V", "C1.M3.NOPE"},
       "Argument V is not an option"},
      {"after --",
       "KRVO10VolumeDelete",
       {"-l", "-r", "*", "--", "-V", "C1.M3.NOPE"},
       "Argument -V is not an option"},
      {"broken configuration",
       "KRVO10VolumeDelete",
       {"-V", "C1.*.*", "-r", "*", "-l", "-c", broken},
       "Load of config file failed: Line(3) - Error(syntax error)"},
      {"configuration is a directory",
       "KRVO10VolumeDelete",
       {"-V", "C1.*.*", "-r", "*", "-l", "-c", dir.path()},
       "Load of config file failed: Line(0)"},
      {"logon string too long",
       "KRVO10VolumeDelete",
       {"-r", "*", "-l", "-S", longLogon},
       "Argument -S is longer than 512 characters"},
      {"unknown volume flag",
       "KRVO10VolumeDelete",
       {"-V", "C1.*.*+q", "-r", "*", "-l"},
       "Argument -V has an unknown volume flag 'q'"},
      {"hours not a number",
       "KRVO10ListMoveHistory",
       {"-a", "-H", "abc"},
       "Argument -H must be a decimal number from 0 to 878400"},
      {"negative hours",
       "KRVO10ListMoveHistory",
       {"-a", "-H", "-5"},
       "Argument -H must be a decimal number from 0 to 878400"},
      {"range beyond its room",
       "KRVO10MoveDateList",
       {"-r", "-9223372036854775808"},
       "Argument -r must be a decimal number from -2147483647 to 2147483647"},
      {"attribute list item",
       "KRVO10ZoneList",
       {"-f", "3", "-A", "1,x"},
       "Argument -A must be a decimal number from 0 to 199"},
      {"password file is a directory",
       "KRVO10VolumeDelete",
       {"-r", "*", "-l", "-S", "batch:" + dir.path() + "@127.0.0.1:1"},
       "Failed to open Password File: Is a directory"},
  };
  for (const Case& c : cases) {
    Standin standin;
    ASSERT_TRUE(standin.Start("move-vault.cfg"));
    vtest::RunResult r = standin.Run(c.program, c.args);
    EXPECT_EQ(r.exitCode, 1) << c.name << " " << r.Describe() << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    // Not even a logon may have been sent; the volumes are then checked directly as well.
    EXPECT_TRUE(standin.Functions().empty()) << c.name << "\n" << standin.RequestLog();
    for (const char* v : {"X001", "X002", "X003"})
      EXPECT_TRUE(standin.Volume("C1", "M3", v)) << c.name << " " << v;
    // The refusal of the long logon string must name the argument without printing its value.
    EXPECT_EQ(r.err.find("secret"), std::string::npos) << c.name;
  }
}

}  // namespace

namespace {

// Started with a standard descriptor closed, the program must not let a socket or file take its
// place: the log or the report would go into the wire.
TEST(SafeStart, ClosedStandardDescriptorsAreNotReused) {
  // A new descriptor gets the lowest free number, so with 2 closed the first socket would become
  // standard error. The cases close standard error, standard output, and all three at once.
  for (const char* closing : {"2>&-", ">&-", "<&- >&- 2>&-"}) {
    Standin standin;
    ASSERT_TRUE(standin.Start("move-vault.cfg"));
    vtest::RunOptions o;
    o.args = {"-c",
              std::string("exec \"$0\" \"$@\" ") + closing,
              vtest::BinPath("KRVO10MoveList"),
              "-S",
              standin.Logon(),
              "-V",
              "C1.*.*",
              "-r"};
    // The CSV report has a column heading with the word Barcode, which the check below looks for
    // in the requests.
    o.env = {{"KRVOREPORTFORMAT", "CSV"}};
    o.unsetEnv = {"KRVOSERVERPROXY", "KRVOSTDERRDIR", "KRVOSLACKURL"};
    vtest::RunResult r = vtest::RunProgram("/bin/sh", o);
    EXPECT_EQ(r.exitCode, 0) << closing << " " << r.Describe();
    const std::string requests = standin.RequestLog();
    // Shows that the program did reach the server; otherwise the two checks for absent text would
    // pass on a run that did nothing.
    EXPECT_NE(requests.find("function=2"), std::string::npos) << closing << requests;
    // QVM begins the program's log messages. Finding it, or the report heading, among the requests
    // would mean that output went into the socket.
    EXPECT_EQ(requests.find("QVM"), std::string::npos) << closing;
    EXPECT_EQ(requests.find("Barcode"), std::string::npos) << closing;
  }
}

}  // namespace
