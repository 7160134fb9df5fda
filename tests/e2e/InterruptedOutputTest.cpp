// A run interrupted while it writes its output files: every file it names keeps what it held
// before, and no file of its own (a temporary copy, the workbook's scratch file) stays behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "VaultSupport.h"

namespace {

// KRVO10Reconcile reads its scan list from a FIFO the test holds open; the signal comes while
// the run waits for more (it ends after the grace period) or just before the next line (it ends
// at that line's safe point). The run's standard error goes to err.txt; the result is the
// shell's output, "rc=" and the run's exit code.
vtest::RunResult Interrupted(vault::Server& server, const vtest::TempDir& dir, const char* signal,
                             const char* after, const std::string& errors) {
  vtest::RunOptions o;
  o.args = {"-c",
            std::string("\"$0\" \"$@\" 2> err.txt & p=$!; exec 3> scan; "
                        "printf 'C1,L5,R0\\nnot a barcode\\n' >&3; sleep 0.7; kill -") +
                signal +
                " $p; sleep 0.2; "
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
            errors};
  o.cwd = dir.path();
  o.env = {{"TMPDIR", dir.path()},
           {"KRVOREPORTFORMAT", "EXCEL"},
           {"KRVOEXCELOUTPUTPATH", dir.File("book.xlsx")},
           {"AFTER", after},
           {"TZ", "UTC"}};
  o.unsetEnv = {"KRVOSTDERRDIR", "KRVOSLACKURL", "KRVOAPILOGDIR", "KRVOSERVERPROXY"};
  o.timeout = std::chrono::milliseconds(20000);
  return vtest::RunProgram("/bin/sh", o);
}

}  // namespace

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
    const vtest::RunResult r = Interrupted(server, dir, "INT", c.after, dir.File("errors.csv"));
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

// An error file named through a link ("current" report links) is its file: every way the run is
// interrupted leaves that file as it was and the link as it is; a completed run replaces the
// file whole, beside it, and the link still leads to it.
TEST(InterruptedOutput, ErrorFileReachedThroughALink) {
  vault::Server server;
  ASSERT_TRUE(server.Start("vault-reconcile.cfg"));
  for (const char* signal : {"INT", "TERM", "HUP"}) {
    SCOPED_TRACE(signal);
    vtest::TempDir dir;
    const std::string reports = dir.File("reports");
    ASSERT_EQ(mkdir(reports.c_str(), 0755), 0);
    vtest::WriteFile(reports + "/target.csv", "the previous run's errors\n");
    ASSERT_EQ(symlink("reports/target.csv", dir.File("link.csv").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.File("scan").c_str(), 0600), 0);
    const std::set<std::string> before = vtest::Names(dir.path());
    const vtest::RunResult r = Interrupted(server, dir, signal, "", dir.File("link.csv"));
    ASSERT_FALSE(r.timedOut);
    EXPECT_NE(r.out.find("rc=1"), std::string::npos)
        << r.out << vtest::ReadFile(dir.File("err.txt"));
    EXPECT_EQ(vtest::ReadFile(reports + "/target.csv"), "the previous run's errors\n");
    struct stat info;
    ASSERT_EQ(lstat(dir.File("link.csv").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    std::set<std::string> after = vtest::Names(dir.path());
    after.erase("err.txt");
    EXPECT_EQ(after, before);
    EXPECT_EQ(vtest::Names(reports), std::set<std::string>{"target.csv"});
  }

  vtest::TempDir dir;
  ASSERT_EQ(mkdir(dir.File("reports").c_str(), 0755), 0);
  vtest::WriteFile(dir.File("reports/target.csv"), "the previous run's errors\n");
  ASSERT_EQ(symlink("reports/target.csv", dir.File("link.csv").c_str()), 0);
  vtest::WriteFile(dir.File("scan"), "C1,L5,R0\nnot a barcode\n");
  const vtest::RunResult r =
      vault::Run("KRVO10Reconcile", server,
                 {"-R", "LIB1", "-l", dir.File("scan"), "-V", "C1.*.*", "-e", dir.File("link.csv")},
                 {{"TMPDIR", dir.path()}});
  EXPECT_EQ(vtest::ReadFile(dir.File("link.csv")).rfind("phase,sequence,barcode,", 0), 0u) << r.err;
  struct stat info;
  ASSERT_EQ(lstat(dir.File("link.csv").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(vtest::Names(dir.File("reports")), std::set<std::string>{"target.csv"});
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
