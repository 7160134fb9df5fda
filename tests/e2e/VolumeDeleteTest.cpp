// KRVO10VolumeDelete against the stand-in: report-only by default, deletes in live mode, ends
// without the closing lines of the run frame.
#include <gtest/gtest.h>

#include "MoveSupport.h"

using movetest::CountOf;
using movetest::Has;
using movetest::Standin;

TEST(KRVO10VolumeDelete, SelectsByTargetRepositoryAndDeletesOnlyLive) {
  // In each case gone and kept together name the three volumes X001 to X003. The repository
  // pattern must match the whole name: VLT1 selects X002, while VLT selects nothing.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> gone, kept;
    // Number of selected volumes that are reported but not deleted; it is above zero just in the
    // case without -l.
    size_t notLive;
  } cases[] = {
      {"default filter: only volumes without a target, not live",
       {"-V", "C1.M3.*"},
       {},
       {"X001", "X002", "X003"},
       1},
      {"default filter, live", {"-V", "C1.M3.*", "-l"}, {"X001"}, {"X002", "X003"}, 0},
      {"one repository, live",
       {"-V", "C1.M3.*", "-r", "VLT1", "-l"},
       {"X002"},
       {"X001", "X003"},
       0},
      {"all, live", {"-V", "C1.M3.*", "-r", "*", "-l"}, {"X001", "X002", "X003"}, {}, 0},
      {"a mistyped pattern selects nothing",
       {"-V", "C1.M3.*", "-r", "VLT", "-l"},
       {},
       {"X001", "X002", "X003"},
       0},
  };
  for (const Case& c : cases) {
    // Deletions change the server's state, so each case needs its own server with all three
    // volumes present.
    Standin standin;
    ASSERT_TRUE(standin.Start("move-vault.cfg"));
    vtest::RunResult r = standin.Run("KRVO10VolumeDelete", c.args);
    EXPECT_EQ(r.exitCode, 0) << c.name << r.Describe() << r.err;
    for (const std::string& v : c.gone) EXPECT_FALSE(standin.Volume("C1", "M3", v)) << c.name << v;
    for (const std::string& v : c.kept) EXPECT_TRUE(standin.Volume("C1", "M3", v)) << c.name << v;
    // Function 14 is the deletion request. Counting requests as well as volumes shows that none
    // was sent for a volume that is kept.
    EXPECT_EQ(standin.Count(14), c.gone.size()) << c.name;
    EXPECT_EQ(CountOf(r.err, "Volume deleted OK"), c.gone.size()) << c.name;
    EXPECT_EQ(CountOf(r.err, "Volume not deleted as not running in live mode"), c.notLive)
        << c.name;
    // No closing lines, no CRC line.
    EXPECT_FALSE(Has(r.err, "Program Complete")) << c.name;
    EXPECT_FALSE(Has(r.err, "CRC values")) << c.name;
  }
}

TEST(KRVO10VolumeDelete, FailedDeletionIsLoggedTheRunGoesOnAndEndsWithOne) {
  Standin standin;
  // The fault hits X002 alone. With all three volumes selected, X003 must still be deleted, which
  // shows that one refusal does not stop the run.
  ASSERT_TRUE(standin.Start("move-vault.cfg",
                            "faults = ( { function = 14; code = 4; volume = \"X002\"; } );"));
  vtest::RunResult r = standin.Run("KRVO10VolumeDelete", {"-V", "C1.M3.*", "-r", "*", "-l"});
  EXPECT_EQ(r.exitCode, 1) << r.Describe() << r.err;
  // The refused deletion counts as an update, not as a failed list, and it is what turns the exit
  // code to 1.
  EXPECT_TRUE(Has(r.err, "Run incomplete: Lists Failed(0) Updates Refused(1)"));
  EXPECT_FALSE(Has(r.err, "Program ended with"));
  EXPECT_TRUE(Has(r.err, "Delete of Volume failed (C1.M3.X002): "));
  EXPECT_FALSE(standin.Volume("C1", "M3", "X003"));
  EXPECT_TRUE(standin.Volume("C1", "M3", "X002"));
}

TEST(KRVO10VolumeDelete, StartUpFailuresEndWithoutClosingLines) {
  // One server serves all cases here, since none of them may change it. The request count at the
  // end therefore covers every run of the test.
  Standin standin;
  ASSERT_TRUE(standin.Start("move-vault.cfg"));
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{"-x"}},                                // unknown option
      {{"-V", "C1.M3.*+q", "-r", "*", "-l"}},  // a mistyped flag would select all
      {{"-S", "batch:-wrong@127.0.0.1:" + std::to_string(0), "-r", "*"}},  // no connection
  };
  for (const Case& c : cases) {
    vtest::RunOptions o;
    o.args = c.args;
    vtest::RunAs as;
    // The case that brings its own -S must not get the usual logon as well. The test looks at the
    // first argument, so -S has to come first and no case may be empty.
    as.logon = c.args[0] != "-S";
    // The qualified name picks the base class Run, which takes the logon settings that the plain
    // argument list used above has no place for.
    vtest::RunResult r = standin.vtest::Standin::Run("KRVO10VolumeDelete", o, as);
    EXPECT_EQ(r.exitCode, 1) << r.Describe() << r.err;
    EXPECT_FALSE(Has(r.err, "Program Complete"));
    EXPECT_FALSE(Has(r.err, "Program ended with"));
  }
  // A refused logon ends the same way.
  vtest::RunOptions o;
  // Live mode with every repository selected: if the run got past the logon, it would send
  // deletions and the count below would not be 0.
  o.args = {"-r", "*", "-l"};
  vtest::RunAs wrong;
  wrong.password = "wrong";
  vtest::RunResult r = standin.vtest::Standin::Run("KRVO10VolumeDelete", o, wrong);
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  EXPECT_FALSE(Has(r.err, "Program ended with"));
  EXPECT_EQ(standin.Count(14), 0u);
}
