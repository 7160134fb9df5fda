// KRVO10MovePending against the stand-in: Next Repository, override rules, test mode.
#include <gtest/gtest.h>

#include "MoveSupport.h"

using movetest::Has;
using movetest::Standin;

namespace {

struct Target {
  const char* key;
  const char* repository;
  const char* flags;
};

void ExpectTargets(const Standin& standin, const std::vector<Target>& targets, const char* name) {
  for (const Target& t : targets) {
    EXPECT_EQ(standin.Field(t.key, "targetRepository"), t.repository) << name << " " << t.key;
    EXPECT_EQ(standin.Field(t.key, "flags"), t.flags) << name << " " << t.key;
  }
}

}  // namespace

TEST(KRVO10MovePending, SendsVolumesToTheNextRepository) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-pending.cfg"));
  vtest::RunResult r = standin.Run("KRVO10MovePending", {});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_EQ(r.out,
            "1,C1.M1.P001,Main library,Vault one,Request OK,\n"
            "2,C1.M2.P006,Main library,Vault one,Request OK,\n\n");
  ExpectTargets(standin,
                {{"C1.M1.P001", "VLT1", "p"},
                 {"C1.M1.P002", "LIB1", "p"},
                 {"C1.M1.P003", "", "p"},
                 {"C1.M1.P004", "LIB1", "p"},
                 {"C1.M1.P005", "", ""},
                 {"C1.M2.P006", "VLT1", "p"}},
                "next");
  EXPECT_EQ(standin.Field("C1.M2.P006", "targetSlot"), "");
  EXPECT_TRUE(Has(r.err, "Skipping volume as it is already moving to repository LIB1"));
  EXPECT_TRUE(Has(r.err, "Volume actual repository (XXX1) is unknown"));
  EXPECT_TRUE(Has(r.err, "Skipping volume as it has no destination repository"));
  EXPECT_TRUE(Has(r.err, "Moving Volume from LIB1 to VLT1"));
  EXPECT_TRUE(Has(standin.RequestLog(), "function=13 flags=0x00006084 argument=268435456 "));
}

TEST(KRVO10MovePending, OverrideRules) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<Target> targets;
    const char* message;
  } cases[] = {
      // The second line keeps the patterns of the first and changes only the destination:
      // the first rule wins.
      {"first rule wins",
       "-c C1 -m M* -v P00[16] -f LIB1 -t VLT2\n-t VLT1\n",
       {{"C1.M1.P001", "VLT2", "p"}, {"C1.M2.P006", "VLT2", "p"}, {"C1.M1.P004", "LIB1", "p"}},
       "Loaded Rule [000002]: Cusomter(C1) Media(M*) Volume(P00[16]) From(LIB1) To(VLT1)"},
      // An option without its value leaves the field as the line before set it.
      {"option without value",
       "-c C1 -m * -v * -f * -t VLT2\n-t\n",
       {{"C1.M1.P001", "VLT2", "p"}},
       "Loaded Rule [000002]: Cusomter(C1) Media(*) Volume(*) From(*) To(VLT2)"},
      // Without a volume pattern a rule matches no volume; the Next Repository applies.
      {"no volume pattern",
       "-cC1 -mM1 -f* -tVLT2\n",
       {{"C1.M1.P001", "VLT1", "p"}},
       "Loaded Rule [000001]: Cusomter(C1) Media(M1) Volume() "
       "From(*) To(VLT2)"},
      // A rule from VLT2 gives P004 the destination its repository lacks.
      {"rule gives a destination",
       "-c * -m * -v * -f VLT2 -t VLT1\n",
       {{"C1.M1.P004", "VLT1", "p"}, {"C1.M1.P001", "VLT1", "p"}},
       "Matching rule found [000001]"},
  };
  for (const Case& c : cases) {
    Standin standin;
    ASSERT_TRUE(standin.Start("move-pending.cfg"));
    vtest::TempDir dir;
    vtest::WriteFile(dir.File("override.txt"), c.file);
    vtest::RunResult r = standin.Run("KRVO10MovePending", {"-o", dir.File("override.txt")});
    ASSERT_EQ(r.exitCode, 0) << c.name << r.Describe() << r.err;
    ExpectTargets(standin, c.targets, c.name);
    EXPECT_TRUE(Has(r.err, c.message)) << c.name << r.err;
  }
}

TEST(KRVO10MovePending, TestModeAndAnOverrideFileThatCannotBeRead) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-pending.cfg"));
  vtest::RunResult r = standin.Run("KRVO10MovePending", {"-T"}, {{"KRVOREPORTFORMAT", "TEXT"}});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_TRUE(Has(r.out, "Move Pending Report"));
  EXPECT_TRUE(Has(r.out, "C1.M2.P006"));
  EXPECT_TRUE(Has(r.err, "Mode set at 0 (NOUPDATE)"));
  EXPECT_EQ(standin.Count(15), 0u);
  EXPECT_EQ(standin.Field("C1.M1.P001", "targetRepository"), "");

  vtest::RunResult missing = standin.Run("KRVO10MovePending", {"-o", "/nonexistent/rules"});
  EXPECT_EQ(missing.exitCode, 1) << missing.Describe();
  EXPECT_TRUE(Has(missing.err, "Failed to open Override files /nonexistent/rules ("));
  // A directory opens but cannot be read: no rules is no reason to move anything.
  vtest::TempDir dir;
  vtest::RunResult unreadable = standin.Run("KRVO10MovePending", {"-o", dir.path()});
  EXPECT_EQ(unreadable.exitCode, 1) << unreadable.Describe();
  EXPECT_TRUE(Has(unreadable.err, "Read of the input failed (Is a directory)"));
  EXPECT_EQ(standin.Count(33), 1u);  // only the first run logged on
}
