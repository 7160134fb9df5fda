// The demo as `make demo` runs it: the stand-in on the demo vault, the programs, ./demo-out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Harness.h"
#include "VaultSupport.h"

namespace {

// Runs scripts/demo on a build folder (the one holding bin/) in a fresh working directory.
vtest::RunResult RunDemo(const vtest::TempDir& cwd, const std::string& buildFolder) {
  vtest::RunOptions options;
  options.args = {vtest::SourcePath("scripts/demo"), buildFolder};
  options.cwd = cwd.path();
  // AddressSanitizer takes options separated by colons, so the caller's own value comes first and
  // a colon is added only if that value is not empty: detect_leaks=0 becomes
  // detect_leaks=0:verify_asan_link_order=0, while an unset variable gives just the last part.
  // That option turns off the check that the sanitizer's library is loaded first.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") +
                                (asan != nullptr && *asan ? ":" : "") + "verify_asan_link_order=0";
  options.timeout = std::chrono::milliseconds(240000);
  return vtest::RunProgram("/bin/bash", options);
}

// Drops the last four characters, so /x/build/bin gives /x/build. VELLA_BIN_DIR therefore has to
// end in /bin, without a closing slash.
std::string BuildFolder() {
  const std::string bin = VELLA_BIN_DIR;
  return bin.substr(0, bin.size() - 4);
}

// The reports hold what the programs wrote, never the demo's own status lines.
void ExpectNoStatusLines(const std::string& out, const char* name) {
  const std::string path = out + "/" + name;
  // A report that was not written passes here; a test that needs the file must check for it
  // separately, as the first test below does.
  if (!vtest::FileExists(path)) return;
  EXPECT_FALSE(vault::Mentions(vtest::ReadFile(path), " exit ")) << name;
}

}  // namespace

TEST(Demo, WritesItsReportsAndStopsTheServer) {
  vtest::TempDir cwd;
  vtest::RunResult r = RunDemo(cwd, BuildFolder());
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.out << r.err;
  const std::string out = cwd.File("demo-out");
  EXPECT_TRUE(vault::Mentions(r.out, "demo: reports in " + out)) << r.out;
  EXPECT_TRUE(vault::Mentions(r.out, "reconcile-errors.csv     51 volumes")) << r.out;
  EXPECT_TRUE(vault::Mentions(r.out, "reconcile                    exit 0")) << r.out;
  for (const char* name : {"ping.txt", "movelist.txt", "movelist.pdf", "reconcile.txt",
                           "reconcile-errors.csv", "vault-after.cfg", "reconcile.log"}) {
    EXPECT_TRUE(vtest::FileExists(out + "/" + name)) << name;
  }
  for (const char* name : {"ping.txt", "movelist.txt", "reconcile.txt"}) {
    ExpectNoStatusLines(out, name);
  }
  EXPECT_TRUE(
      vault::Mentions(vtest::ReadFile(out + "/movelist.txt"), "Movement Directions Report"));
  EXPECT_TRUE(
      vault::Mentions(vtest::ReadFile(out + "/reconcile.txt"), "Phase 4: Movement Aging Report"));
  // pdfinfo prints a Pages: line only for a file it can read as a PDF, so this checks more than
  // that the file exists.
  vtest::RunOptions info;
  info.args = {out + "/movelist.pdf"};
  EXPECT_TRUE(vault::Mentions(vtest::RunProgram("pdfinfo", info).out, "Pages:"));
}

// A build whose reconciliation fails: the demo ends with 1, names the step, and prints no
// summary of reports that were not written.
TEST(Demo, AFailedStepEndsTheDemoAndSaysWhich) {
  vtest::TempDir build;
  ASSERT_EQ(::mkdir(build.File("bin").c_str(), 0755), 0);
  // The server and the steps before the reconciliation are links to the real programs, so the demo
  // gets as far as the step that is to fail.
  for (const char* program : {"vellamorn-standin", "KRVO10Ping", "KRVO10MoveList"}) {
    ASSERT_EQ(::symlink(vtest::BinPath(program).c_str(),
                        build.File(std::string("bin/") + program).c_str()),
              0);
  }
  const std::string reconcile = build.File("bin/KRVO10Reconcile");
  // The script writes to both outputs before it fails. The report is later compared with the
  // standard output line alone, so text from standard error must not get into it.
  vtest::WriteFile(reconcile,
                   "#!/bin/sh\necho 'partial report'\necho 'QVM000E failed' >&2\nexit 1\n");
  ASSERT_EQ(::chmod(reconcile.c_str(), 0755), 0);

  vtest::TempDir cwd;
  vtest::RunResult r = RunDemo(cwd, build.path());
  EXPECT_EQ(r.exitCode, 1) << r.Describe() << r.out << r.err;
  const std::string out = cwd.File("demo-out");
  EXPECT_TRUE(vault::Mentions(r.out, "reconcile                    exit 1")) << r.out;
  EXPECT_TRUE(vault::Mentions(
      r.err, "demo: step reconcile failed with exit 1; see " + out + "/reconcile.log"))
      << r.err;
  EXPECT_FALSE(vault::Mentions(r.out, "demo: reports in")) << r.out;
  EXPECT_EQ(vtest::ReadFile(out + "/reconcile.txt"), "partial report\n");
  for (const char* name : {"ping.txt", "movelist.txt", "reconcile.txt"}) {
    ExpectNoStatusLines(out, name);
  }
}
