// KRVO10MoveLocation against the stand-in: from-filter, already moving, container conditions,
// move lock, option checks.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "MoveSupport.h"

using movetest::Has;
using movetest::Standin;

namespace {

// True when a CSV row lists the key in its barcode column.
bool Listed(const std::string& out, const std::string& key) {
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t comma = line.find(',');
    // The comparison runs one character past the key so that the comma ending the column is part
    // of the match. In the row "1,C1.M1.L001,Main library" it starts at offset 2, and a key that
    // is only the beginning of a longer barcode does not count as listed.
    if (comma != std::string::npos && line.compare(comma + 1, key.size() + 1, key + ",") == 0)
      return true;
  }
  return false;
}

// Each case checks all of these, so a volume that moves when it should not is noticed too. L002,
// L003 and LBOX1 are in no case's moved set.
const std::vector<std::string> kVolumes = {"L001", "L002", "L003",  "L004", "L005",
                                           "L006", "L007", "LBOX1", "LBOX2"};

}  // namespace

TEST(KRVO10MoveLocation, MovesTheSelectedVolumes) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::set<std::string> moved;  // target VLT1 and slot 0 afterwards, where it was not before
    const char* message;
  } cases[] = {
      {"plain",
       {},
       {"L001", "L004", "L005", "L006", "L007", "LBOX2"},
       "No move performed as Offical Repository=Target Repository"},
      {"exclude moving",
       {"-e"},
       {"L001", "L005", "L006", "L007", "LBOX2"},
       "No move performed as Volume already moving an this is excluded"},
      {"skip contained",
       {"-X"},
       {"L001", "L004", "LBOX2"},
       "No move performed as this is a Volume that is assigned to a Container and skipping was "
       "requested"},
      {"container found",
       {"-C"},
       {"L001", "L004", "L005", "L006", "LBOX2"},
       "Failed to resolve Container so unable to check if it is moving"},
      {"container moving",
       {"-C", "-M"},
       {"L001", "L004", "L005", "LBOX2"},
       "Container is not moving and we need it to be."},
      {"container target",
       {"-C", "-T"},
       {"L001", "L004", "L005", "LBOX2"},
       "Container has a Target Repository-ID of VLT2 and it needs to be VLT1"},
  };
  for (const Case& c : cases) {
    Standin standin;
    ASSERT_TRUE(standin.Start("move-location.cfg"));
    std::vector<std::string> args = {"-f", "LIB*", "-t", "VLT1"};
    // The case's options come on top of the common filter and target, so the plain case is the
    // baseline and the others show what their options take away from it.
    args.insert(args.end(), c.args.begin(), c.args.end());
    vtest::RunResult r = standin.Run("KRVO10MoveLocation", args);
    ASSERT_EQ(r.exitCode, 0) << c.name << r.Describe() << r.err;
    for (const std::string& v : kVolumes) {
      const std::string key = "C1.M1." + v;
      if (c.moved.count(v)) {
        EXPECT_EQ(standin.Field(key, "targetRepository"), "VLT1") << c.name << " " << v;
        EXPECT_EQ(standin.Field(key, "targetSlot"), "") << c.name << " " << v;
        EXPECT_TRUE(Listed(r.out, key)) << c.name << " " << v;
      } else {
        // Only the missing row is checked here, not the target: a volume left out may carry a
        // target already, as L004 does when -e excludes it for moving.
        EXPECT_FALSE(Listed(r.out, key)) << c.name << " " << v;
      }
    }
    // One update request per moved volume: 6 in the plain case, 3 with -X. This also catches an
    // update of a volume that is not in kVolumes.
    EXPECT_EQ(standin.Count(15), c.moved.size()) << c.name;
    EXPECT_EQ(standin.Field("C1.M1.L003", "targetRepository"), "") << c.name;
    EXPECT_TRUE(Has(r.err, c.message)) << c.name;
    EXPECT_TRUE(Has(r.err, "No move performed as From Filter excludes Actual Repository"))
        << c.name;
  }
}

TEST(KRVO10MoveLocation, RowsShowTheContainerAndLockIsOptional) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-location.cfg"));
  // The pattern selects L001, outside a container, and L005, inside LBOX1, so one report shows the
  // container column both empty and filled.
  vtest::RunResult r = standin.Run("KRVO10MoveLocation",
                                   {"-V", "C1.M1.L00[15]", "-f", "LIB1", "-t", "VLT1", "-C", "-l"});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_EQ(r.out,
            "1,C1.M1.L001,Main library,Vault one,,\n"
            "2,C1.M1.L005,Main library,Vault one,C1.M1.LBOX1,\n\n");
  EXPECT_EQ(standin.Field("C1.M1.L005", "flags"), "l");
  EXPECT_TRUE(Has(r.err, "Volume is in Container(C1.M1.LBOX1)"));
  // Without -l the flag is left as it is.
  vtest::RunResult plain = standin.Run("KRVO10MoveLocation", {"-V", "C1.M1.L004", "-t", "VLT1"});
  ASSERT_EQ(plain.exitCode, 0) << plain.Describe();
  EXPECT_EQ(standin.Field("C1.M1.L004", "flags"), "M");
  EXPECT_EQ(standin.Field("C1.M1.L004", "targetRepository"), "VLT1");
}

TEST(KRVO10MoveLocation, MessagesShowTheToOptionAsGiven) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-location.cfg"));
  // The option is one character longer than the stored ID. The volume gets VLT1, while the
  // messages repeat VLT1X.
  vtest::RunResult r = standin.Run("KRVO10MoveLocation", {"-f", "LIB*", "-t", "VLT1X", "-C", "-T"});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_EQ(standin.Field("C1.M1.L001", "targetRepository"), "VLT1");
  EXPECT_TRUE(Has(r.err, "Considering Volume L001 for move to VLT1X"));
  EXPECT_TRUE(Has(r.err, "Container has a Target Repository-ID of VLT2 and it needs to be VLT1X"));
}

TEST(KRVO10MoveLocation, RefusedUpdateIsNeitherCountedNorListed) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-location.cfg",
                            "faults = ( { function = 15; code = 16; volume = \"L001\"; } );"));
  // The fault hits L001 alone, so the run must go on to L004 after the refusal and still end with
  // 1. L004 gets row number 1: the refused volume uses up no number.
  vtest::RunResult r = standin.Run("KRVO10MoveLocation", {"-V", "C1.M1.L00[14]", "-t", "VLT1"});
  ASSERT_EQ(r.exitCode, 1) << r.Describe() << r.err;
  EXPECT_EQ(r.out, "1,C1.M1.L004,Second library,Vault one,,\n\n");
}

TEST(KRVO10MoveLocation, OptionChecksEndBeforeLogon) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-location.cfg"));
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-f", "", "-t", "VLT1"}, "No 'From Repository' specified"},
      {{"-f", "LIB1"}, "No 'To Repository' specified"},
      {{"-t", "VLT1", "-M"}, "-M argument requires -C argument"},
      {{"-t", "VLT1", "-T"}, "-T argument requires -C argument"},
      {{"-t", "VLT1", "-V", "*.*.*+Mq"}, "Argument -V has an unknown volume flag 'q'"},
  };
  for (const Case& c : cases) {
    vtest::RunResult r = standin.Run("KRVO10MoveLocation", c.args);
    EXPECT_EQ(r.exitCode, 1) << c.message << r.Describe();
    EXPECT_TRUE(Has(r.err, c.message));
    EXPECT_TRUE(Has(r.err, "Program ended with (RC=1)"));
  }
  // Function 33 is the logon. The count adds up over the runs on one server, so a single zero
  // covers all five cases.
  EXPECT_EQ(standin.Count(33), 0u);
}

// A target the server does not know (mistyped) would retarget every selected volume to it: an
// argument error before any volume is listed or updated.
TEST(KRVO10MoveLocation, UnknownTargetIsAnArgumentError) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-location.cfg"));
  for (const char* target : {"QQQQ", "QQQQX"}) {
    // The filter lets every actual repository pass, so the target check alone keeps the volumes
    // from being moved.
    vtest::RunResult r = standin.Run("KRVO10MoveLocation", {"-f", "*", "-t", target});
    EXPECT_EQ(r.exitCode, 1) << target << r.Describe();
    EXPECT_TRUE(Has(r.err, std::string("Argument -t names a repository that the server does not "
                                       "know: ") +
                               target))
        << r.err;
    EXPECT_TRUE(Has(r.err, "Program ended with (RC=1)"));
    // Not even the empty line that closes a report is written.
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(standin.Count(13), 0u);  // not a volume listed
  EXPECT_EQ(standin.Count(15), 0u);
}
