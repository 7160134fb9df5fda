// KRVO10MoveScratch against the stand-in: step 1 moves scratch volumes under a per-media
// maximum and a per-run cap; step 2 sets the scratch flag where it is missing.
#include <gtest/gtest.h>

#include <regex>

#include "MoveSupport.h"

using movetest::CountOf;
using movetest::Has;
using movetest::Standin;

namespace {

// The rows of the CSV report with the age column replaced by "AGE" when it is a duration.
std::string Rows(const std::string& out) {
  return std::regex_replace(out, std::regex(",D[0-9]+:[0-9]{2}:[0-9]{2}:[0-9]{2},"), ",AGE,");
}

}  // namespace

TEST(KRVO10MoveScratch, MovesScratchVolumesThenSetsTheFlag) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-vault.cfg"));
  vtest::RunResult r = standin.Run("KRVO10MoveScratch", {"-V", "C2.*.*", "-R", "VLT1"});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_EQ(Rows(r.out),
            "1,C2.M1.Z001,Main library,Vault one,AGE,Request OK,\n"
            "2,C2.M1.Z002,Vault one,Vault one,AGE,No change required,\n"
            "3,C2.M1.Z003,Main library,Vault one,AGE,Request OK,\n"
            "4,C2.M1.Z004,Main library,Vault one,AGE,Request OK,\n"
            "5,C2.M2.Z101,Main library,Vault one,AGE,Request OK,\n"
            "6,C2.M2.Z102,Main library,Vault one,AGE,Request OK,\n\n");
  EXPECT_EQ(standin.Field("C2.M1.Z001", "targetRepository"), "VLT1");
  EXPECT_EQ(standin.Field("C2.M1.Z001", "targetSlot"), "");
  EXPECT_EQ(standin.Field("C2.M1.Z005", "targetRepository"), "LIB1");
  for (const char* key : {"C2.M1.Z001", "C2.M1.Z005", "C2.M2.Z102"})
    EXPECT_EQ(standin.Field(key, "flags"), "Z") << key;
  // Five moves in step 1, one flag in step 2.
  EXPECT_EQ(standin.Count(15), 6u);
}

TEST(KRVO10MoveScratch, MaximumAndCapLimitStepOne) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    size_t rows, maximumMessages, capMessages, updates;
  } cases[] = {
      // Four scratch volumes in C2.M1: that media type is skipped whole.
      {"maximum", {"-m", "3"}, 2, 1, 0, 2 + 1},
      // The fourth volume ends the first media type, the first of the next one too.
      {"cap", {"-C", "3"}, 3, 0, 2, 2 + 1},  // Z002 needs no change
      {"no target", {"-R", ""}, 6, 0, 0, 1},
      {"both steps skipped", {"-a", "-b"}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Standin standin;
    ASSERT_TRUE(standin.Start("move-vault.cfg"));
    std::vector<std::string> args = {"-V", "C2.*.*", "-R", "VLT1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    vtest::RunResult r = standin.Run("KRVO10MoveScratch", args);
    ASSERT_EQ(r.exitCode, 0) << c.name << r.Describe() << r.err;
    EXPECT_EQ(CountOf(r.out, "C2.M"), c.rows) << c.name << r.out;
    EXPECT_EQ(CountOf(r.err,
                      "Scratch maximum of 3 has been exceeded by 1. Scratch operation will "
                      "be skipped."),
              c.maximumMessages)
        << c.name;
    EXPECT_EQ(CountOf(r.err,
                      "Scratch cap of 3 has been exceeded. Scratch operation will "
                      "terminate."),
              c.capMessages)
        << c.name;
    EXPECT_EQ(standin.Count(15), c.updates) << c.name;
    if (std::string(c.name) == "no target") {
      EXPECT_EQ(CountOf(Rows(r.out), ",N/A,AGE,No change requested,"), 6u);
    }
    if (std::string(c.name) == "both steps skipped") {
      EXPECT_EQ(standin.Count(13), 0u);
    }
  }
}

TEST(KRVO10MoveScratch, MistypedLimitsAreArgumentErrors) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-vault.cfg"));
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-C", "1O"}, {"-m", "-1"}, {"-C", ""}, {"-m", "99999999999"}}) {
    vtest::RunResult r = standin.Run("KRVO10MoveScratch", args);
    EXPECT_EQ(r.exitCode, 1) << args[1] << r.Describe();
    EXPECT_TRUE(Has(r.err, "must be a decimal number")) << args[1];
  }
  EXPECT_EQ(standin.Count(33), 0u);
}
