// The demo as `make demo` runs it: the stand-in on the demo vault, the programs, ./demo-out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Harness.h"
#include "VaultSupport.h"

TEST(Demo, WritesItsReportsAndStopsTheServer) {
  vtest::TempDir cwd;
  vtest::RunOptions options;
  options.args = {vtest::SourcePath("scripts/demo"),
                  std::string(VELLA_BIN_DIR).substr(0, std::string(VELLA_BIN_DIR).size() - 4)};
  options.cwd = cwd.path();
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") +
                                (asan != nullptr && *asan ? ":" : "") + "verify_asan_link_order=0";
  options.timeout = std::chrono::milliseconds(240000);
  vtest::RunResult r = vtest::RunProgram("/bin/bash", options);
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.out << r.err;
  const std::string out = cwd.File("demo-out");
  EXPECT_TRUE(vault::Mentions(r.out, "demo: reports in " + out)) << r.out;
  EXPECT_TRUE(vault::Mentions(r.out, "reconcile-errors.csv     51 volumes")) << r.out;
  for (const char* name : {"ping.txt", "movelist.txt", "movelist.pdf", "reconcile.txt",
                           "reconcile-errors.csv", "vault-after.cfg", "reconcile.log"}) {
    EXPECT_TRUE(vtest::FileExists(out + "/" + name)) << name;
  }
  EXPECT_TRUE(
      vault::Mentions(vtest::ReadFile(out + "/movelist.txt"), "Movement Directions Report"));
  EXPECT_TRUE(
      vault::Mentions(vtest::ReadFile(out + "/reconcile.txt"), "Phase 4: Movement Aging Report"));
  vtest::RunOptions info;
  info.args = {out + "/movelist.pdf"};
  EXPECT_TRUE(vault::Mentions(vtest::RunProgram("pdfinfo", info).out, "Pages:"));
}
