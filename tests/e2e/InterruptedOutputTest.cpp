// A run interrupted while it writes its output files: every file it names keeps what it held
// before, and no file of its own (a temporary copy, the workbook's scratch file) stays behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "VaultSupport.h"

// KRVO10Reconcile reads its scan list from a FIFO the test holds open; Ctrl-C comes while the
// run waits for more (it ends after the grace period) or just before the next line (it ends at
// that line's safe point).
TEST(InterruptedOutput, ReconcileErrorFileAndWorkbookScratchFile) {
  vault::Server server;
  ASSERT_TRUE(server.Start("vault-reconcile.cfg"));
  struct Case {
    const char* moment;
    const char* after;  // written to the scan list after the interrupt
  } cases[] = {{"waiting for input", ""}, {"before the next line", "C1,R3A\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    vtest::TempDir dir;
    vtest::WriteFile(dir.File("errors.csv"), "the previous run's errors\n");
    ASSERT_EQ(mkfifo(dir.File("scan").c_str(), 0600), 0);
    const std::set<std::string> before = vtest::Names(dir.path());
    vtest::RunOptions o;
    o.args = {"-c",
              "\"$0\" \"$@\" 2> err.txt & p=$!; exec 3> scan; "
              "printf 'C1,L5,R0\\nnot a barcode\\n' >&3; sleep 0.7; kill -INT $p; sleep 0.2; "
              "printf \"$AFTER\" >&3; wait $p; echo \"rc=$?\"",
              vtest::BinPath("KRVO10Reconcile"),
              "-S",
              server.Logon(),
              "-R",
              "LIB1",
              "-l",
              "scan",
              "-V",
              "C1.*.*",
              "-e",
              dir.File("errors.csv")};
    o.cwd = dir.path();
    o.env = {{"TMPDIR", dir.path()},
             {"KRVOREPORTFORMAT", "EXCEL"},
             {"KRVOEXCELOUTPUTPATH", dir.File("book.xlsx")},
             {"AFTER", c.after},
             {"TZ", "UTC"}};
    o.unsetEnv = {"KRVOSTDERRDIR", "KRVOSLACKURL", "KRVOAPILOGDIR", "KRVOSERVERPROXY"};
    o.timeout = std::chrono::milliseconds(20000);
    const vtest::RunResult r = vtest::RunProgram("/bin/sh", o);
    ASSERT_FALSE(r.timedOut);
    const std::string err = vtest::ReadFile(dir.File("err.txt"));
    EXPECT_NE(r.out.find("rc=1"), std::string::npos) << r.out << err;
    EXPECT_NE(err.find("Control-C Entered Program Terminating"), std::string::npos) << err;
    EXPECT_EQ(vtest::ReadFile(dir.File("errors.csv")), "the previous run's errors\n");
    std::set<std::string> after = vtest::Names(dir.path());
    after.erase("err.txt");
    EXPECT_EQ(after, before);  // no temporary error file, no scratch file, no workbook
  }
}

// The same run completed: the error file is replaced whole.
TEST(InterruptedOutput, CompletedRunReplacesTheErrorFile) {
  vault::Server server;
  ASSERT_TRUE(server.Start("vault-reconcile.cfg"));
  vtest::TempDir dir;
  vtest::WriteFile(dir.File("errors.csv"), "the previous run's errors\n");
  vtest::WriteFile(dir.File("scan"), "C1,L5,R0\nnot a barcode\n");
  const vtest::RunResult r = vault::Run(
      "KRVO10Reconcile", server,
      {"-R", "LIB1", "-l", dir.File("scan"), "-V", "C1.*.*", "-e", dir.File("errors.csv")},
      {{"TMPDIR", dir.path()}});
  EXPECT_EQ(vtest::ReadFile(dir.File("errors.csv"))
                .rfind("phase,sequence,barcode,volume,movedate,moveduration,userid,error\n", 0),
            0u)
      << r.err;
  EXPECT_EQ(vtest::Names(dir.path()), (std::set<std::string>{"errors.csv", "scan"}));
}
