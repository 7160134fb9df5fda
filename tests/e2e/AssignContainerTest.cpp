// KRVO10AssignContainer against the stand-in: container choice, the "container" rules,
// capacity, option N and the exit codes.
#include <gtest/gtest.h>

#include <map>

#include "MoveSupport.h"

using movetest::CountOf;
using movetest::Has;
using movetest::Standin;

namespace {

// Only the named customer's containers are eligible, and in C2 only YBOX1 when onlyOneBox.
std::string Rules(const std::string& customer, bool onlyOneBox = false) {
  // Builds one "container" setting as text. For C1 the customer list holds a skip entry for C2,
  // one for C3 and then the ZBOX2 entry; a name that is none of the three, such as "none", skips
  // all of them.
  std::string rules = "container = { customer = (";
  for (const char* c : {"C1", "C2", "C3"}) {
    // The comma can follow each entry here because the ZBOX2 entry always comes last and has none.
    if (customer != c) rules += std::string(" { id = \"") + c + "\"; skip = true; },";
  }
  if (onlyOneBox) {
    rules +=
        " { id = \"C2\"; media = ( { id = \"M*\"; volume = ( { id = \"YBOX2\"; skip = true; } ); } "
        "); },";
  }
  // ZBOX2 never takes volumes.
  rules +=
      " { id = \"C3\"; media = ( { id = \"M1\"; volume = ( { id = \"ZBOX2\"; skip = true; } ); } "
      "); }";
  return rules + " ); };\n";
}

// One run of the program: the rules file and arguments it gets, and what must hold afterwards.
struct Case {
  const char* name;
  std::string rules;
  std::vector<std::string> args;
  int exitCode;
  // Only the volumes that mark a boundary are listed, not all that were assigned. An empty number
  // means the volume is in no container.
  std::map<std::string, std::string> containers;  // volume key -> container number
  // Text that must appear somewhere in the error output.
  const char* message;
};

}  // namespace

TEST(KRVO10AssignContainer, FillsContainersInTheirOrder) {
  // The expected numbers follow from the free places. For C2, container 12 takes Y10 down to Y03,
  // which is 8 volumes, and 11 takes Y02 and Y01; with 14 places free in all, 11 has 6. When 11 is
  // the only one left, those 6 places go to Y10 down to Y05, and Y04 to Y01 stay without a
  // container.
  const Case cases[] = {
      // The partly filled container first (the last collected volumes), then the one with
      // the fewest places that takes the rest.
      {"partly filled first",
       Rules("C1"),
       {"-V", "C1.*.*"},
       0,
       {{"C1.M1.V10", "1"},
        {"C1.M1.V07", "1"},
        {"C1.M1.V06", "3"},
        {"C1.M1.V01", "3"},
        {"C1.M1.BOXB", "2"}},
       "Found 36 free slots across 3 Containers"},
      // No container takes all ten: the one with most places, then the rest elsewhere.
      {"largest first when none fits",
       Rules("C2"),
       {"-V", "C2.*.*"},
       0,
       {{"C2.M1.Y10", "12"}, {"C2.M1.Y03", "12"}, {"C2.M1.Y02", "11"}, {"C2.M1.Y01", "11"}},
       "Found 14 free slots across 2 Containers"},
      // Capacity 0 and a skip rule leave only ZBOX1; option N leaves Z04 where it is.
      {"rules, capacity and option N",
       Rules("C3"),
       {"-V", "C3.*.*", "-N"},
       0,
       {{"C3.M1.Z01", "22"}, {"C3.M1.Z03", "22"}, {"C3.M1.Z04", "22"}, {"C3.M1.ZBOX0", "21"}},
       "Skipping C3.M1.Z04 as it is already assigned to Container(C3.M1.ZBOX1)"},
      // No rule leaves the other customers' containers out: still only C1's are candidates.
      {"only the volume's own customer",
       "container = { customer = ( { id = \"C3\"; media = ( { id = \"M1\"; volume = ( { id = "
       "\"ZBOX2\"; skip = true; } ); } ); } ); };\n",
       {"-V", "C1.*.*"},
       0,
       {{"C1.M1.V10", "1"},
        {"C1.M1.V07", "1"},
        {"C1.M1.V06", "3"},
        {"C1.M1.V01", "3"},
        {"C1.M1.BOXB", "2"}},
       "Allocating Containers for 10 Volumes"},
      {"nothing selected",
       Rules("C1"),
       {"-V", "C1.*.NONE"},
       0,
       {{"C1.M1.V01", ""}},
       "No Voluems selected for allocation"},
      // Places run out: what was assigned stays.
      {"capacity runs out",
       Rules("C2", true),
       {"-V", "C2.*.*"},
       1,
       {{"C2.M1.Y10", "11"}, {"C2.M1.Y05", "11"}, {"C2.M1.Y04", ""}, {"C2.M1.Y01", ""}},
       "No remaining Container capacity"},
      {"no eligible container",
       Rules("none"),
       {"-V", "C1.*.*"},
       1,
       {{"C1.M1.V01", ""}},
       "No eligable Containers found"},
  };
  for (const Case& c : cases) {
    Standin standin;
    ASSERT_TRUE(standin.Start("move-container.cfg"));
    vtest::TempDir dir;
    vtest::WriteFile(dir.File("rules.cfg"), c.rules);
    std::vector<std::string> args = {"-c", dir.File("rules.cfg")};
    // The case's own arguments follow the -c option, which all cases need.
    args.insert(args.end(), c.args.begin(), c.args.end());
    vtest::RunResult r = standin.Run("KRVO10AssignContainer", args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << r.Describe() << r.err;
    for (const auto& [key, number] : c.containers)
      EXPECT_EQ(standin.Field(key, "container"), number) << c.name << " " << key;
    EXPECT_TRUE(Has(r.err, c.message)) << c.name;
    // Messages belong on stderr; stdout stays empty even when the run fails.
    EXPECT_EQ(r.out, "") << c.name;
  }
}

// Checks the messages and the number of requests for the ten volumes of C1, which the table test
// above does not count.
TEST(KRVO10AssignContainer, CountsAndRequests) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-container.cfg"));
  vtest::TempDir dir;
  vtest::WriteFile(dir.File("rules.cfg"), Rules("C1"));
  vtest::RunResult r =
      standin.Run("KRVO10AssignContainer", {"-c", dir.File("rules.cfg"), "-V", "C1.*.*"});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_TRUE(Has(r.err, "Allocating Containers for 10 Volumes"));
  // One line per volume, matching the ten announced above and the ten updates counted below.
  EXPECT_EQ(CountOf(r.err, "Assigning Volume-ID("), 10u);
  EXPECT_TRUE(Has(r.err, "Assigning Volume-ID(C1.M1.V10) to Container(C1.M1.BOXA)"));
  // Update-Volume is sent directly, once per volume.
  EXPECT_EQ(standin.Count(15), 10u);
}

TEST(KRVO10AssignContainer, FailedUpdateFailsTheRun) {
  Standin standin;
  // Makes function 15, Update-Volume, answer with code 16 for V05 alone; the other volumes are
  // updated as usual.
  ASSERT_TRUE(standin.Start("move-container.cfg",
                            "faults = ( { function = 15; code = 16; volume = \"V05\"; } );"));
  vtest::TempDir dir;
  vtest::WriteFile(dir.File("rules.cfg"), Rules("C1"));
  vtest::RunResult r =
      standin.Run("KRVO10AssignContainer", {"-c", dir.File("rules.cfg"), "-V", "C1.*.*"});
  EXPECT_EQ(r.exitCode, 1) << r.Describe() << r.err;
  EXPECT_TRUE(Has(r.err, "Volume (C1.M1.V05) update failed: "));
  // The refused update is counted apart from failed lists and a lost connection, and alone is
  // enough for exit code 1.
  EXPECT_TRUE(Has(r.err, "Run incomplete: Lists Failed(0) Updates Refused(1) Connection Lost(No)"))
      << r.err;
  // V04 shares container 3 with V05's intended place, and one refusal must not keep it from being
  // assigned.
  EXPECT_EQ(standin.Field("C1.M1.V04", "container"), "3");
}

TEST(KRVO10AssignContainer, AnotherClientsUpdateInBetweenIsKept) {
  Standin standin;
  // The fault acts once, on V05, and sets its flag r as another client would, so the copy the
  // program has read is out of date by the time it sends the update.
  ASSERT_TRUE(standin.Start("move-container.cfg",
                            "faults = ( { function = 12; action = \"touch\"; volume = \"V05\"; "
                            "flags = \"r\"; times = 1; } );"));
  vtest::TempDir dir;
  vtest::WriteFile(dir.File("rules.cfg"), Rules("C1"));
  vtest::RunResult r =
      standin.Run("KRVO10AssignContainer", {"-c", dir.File("rules.cfg"), "-V", "C1.*.*"});
  EXPECT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  // Both changes must survive: the container from this program and flag r from the other side.
  // Sending the old copy again would lose the flag.
  EXPECT_EQ(standin.Field("C1.M1.V05", "container"), "3");
  EXPECT_TRUE(Has(standin.Field("C1.M1.V05", "flags"), "r"));
  EXPECT_TRUE(Has(r.err, "Volume (C1.M1.V05) was updated meanwhile, reading it again"));
  // Ten volumes and one repeated update for V05 make 11.
  EXPECT_EQ(standin.Count(15), 11u);
}

TEST(KRVO10AssignContainer, ConfigurationFileIsRequired) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-container.cfg"));
  // No -c option at all, then a file that does not exist; both must end the same way.
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-c", "/nonexistent.cfg"}}) {
    vtest::RunResult r = standin.Run("KRVO10AssignContainer", args);
    EXPECT_EQ(r.exitCode, 1) << r.Describe();
    EXPECT_TRUE(Has(r.err, "Program ended with (RC=1)"));
  }
  EXPECT_EQ(standin.Count(33), 0u);
}
