// Movers and look-ups against a stand-in that refuses a read or lets another client change a
// volume in between: no volume is changed from a failed read, a stale copy or a repository of
// another customer, and every such run ends with 1 and says why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MoveSupport.h"

using movetest::CountOf;
using movetest::Has;
using movetest::Standin;

namespace {

// Added to the users-only fixture: a repository that only customer D1 has.
const char kTwoCustomers[] =
    "customers = ( { id = \"C1\"; }, { id = \"D1\"; } );\n"
    "media = ( { customer = \"C1\"; id = \"M1\"; }, { customer = \"D1\"; id = \"M1\"; } );\n"
    "repositories = ( { customer = \"C1\"; media = \"M1\"; id = \"LIB1\"; },\n"
    "  { customer = \"D1\"; media = \"M1\"; id = \"LIB1\"; },\n"
    "  { customer = \"D1\"; media = \"M1\"; id = \"DVLT\"; } );\n"
    "volumes = ( { customer = \"C1\"; media = \"M1\"; volume = \"A1\"; currentRepository = "
    "\"LIB1\"; },\n"
    "  { customer = \"D1\"; media = \"M1\"; volume = \"B1\"; currentRepository = \"LIB1\"; } );\n";

// AssignContainer's rules: C1's volumes into C1's boxes.
const char kContainerRules[] =
    "container = { customer = ( { id = \"C2\"; skip = true; }, { id = \"C3\"; skip = true; } ); "
    "};\n";

// One volume setting to compare after the run. The key is customer, media and volume joined by
// dots, as Standin::Field splits it.
struct Field {
  const char* key;
  const char* name;
  const char* after;  // null: as before the run
};

// One program run against one kind of trouble. A touch fault in the fixture text plays the other
// client that changes a volume between this program's read and its update; the fault options make
// the server refuse a read.
struct Case {
  const char* name;
  const char* fixture;
  std::string extra;                // fixture text: data and touch faults
  std::vector<std::string> faults;  // the stand-in's fault options
  const char* config;               // configuration text for -c, or null
  const char* program;
  std::vector<std::string> args;
  std::vector<Field> fields;  // checked against the dump before the run
  // Must be false when a touch fault or a permitted move changes a volume during the run; such
  // cases name the settings that matter in fields instead.
  bool readOnly;              // every volume of the dump stays as it was
  const char* line;           // logged
  const char* notLogged;      // or null
};

std::string ScanFile() { return vtest::FixturePath("vault-reconcile-scan.txt"); }

// The reconcile cases share repository and scan list and differ only in the volumes they select.
std::vector<std::string> ReconcileArgs(const char* filter) {
  return {"-R", "LIB1", "-l", ScanFile(), "-m", "0", "-V", filter};
}

}  // namespace

TEST(NoChangeFromFailedRead, RefusedReadsAndStaleCopiesChangeNothingAndEndWithOne) {
  // The two DVLT cases belong together. With C1.*.* no selected customer has the repository, so
  // the run stops as an argument error. Without the filter D1 has it: B1 gets the target, A1 of C1
  // is skipped, and the run still ends with 1.
  const Case cases[] = {
      {"reconcile: a confirmation meets a new target",
       "vault-reconcile.cfg",
       "faults = ( { function = 12; action = \"touch\"; volume = \"R1\"; target = \"VLT2\"; "
       "times = 1; } );",
       {},
       nullptr,
       "KRVO10Reconcile",
       ReconcileArgs("C1.L5.R1"),
       {{"C1.L5.R1", "confirmedRepository", nullptr},
        {"C1.L5.R1", "flags", nullptr},
        {"C1.L5.R1", "targetRepository", "VLT2"}},
       false,
       "Volume (C1.L5.R1) update failed: A more recent update has been performed on this record",
       nullptr},
      {"reconcile: repository list refused after the subject check",
       "vault-reconcile.cfg",
       "",
       {"--fault", "20:44:1"},
       nullptr,
       "KRVO10Reconcile",
       ReconcileArgs("C1.*.*"),
       {},
       true,
       "Run incomplete: Lists Failed(2) Updates Refused(0)",
       "does not exist in this Media scope"},
      {"slot allocation: blocked slots refused",
       "move-slots.cfg",
       "",
       {"--fault", "173:44"},
       nullptr,
       "KRVO10SlotAllocation",
       {"-r", "LIB1"},
       {},
       true,
       "Skipping Repository as its blocked slots could not be loaded",
       "Updating Volume("},
      {"move location: the target only another customer has",
       "reports-users.cfg",
       kTwoCustomers,
       {},
       nullptr,
       "KRVO10MoveLocation",
       {"-t", "DVLT", "-V", "C1.*.*"},
       {},
       true,
       "Argument -t names a repository that no selected Customer and Media has: DVLT",
       nullptr},
      {"move location: only the customer that has the target moves",
       "reports-users.cfg",
       kTwoCustomers,
       {},
       nullptr,
       "KRVO10MoveLocation",
       {"-t", "DVLT"},
       {{"C1.M1.A1", "targetRepository", nullptr}, {"D1.M1.B1", "targetRepository", "DVLT"}},
       false,
       "No move performed as Repository DVLT is not known for this Customer and Media",
       nullptr},
      {"confirm: container look-up refused",
       "move-vault.cfg",
       "",
       {"--fault", "89:44"},
       nullptr,
       "KRVO10Confirm",
       {"-V", "C1.M1.K003", "-T", "*", "-C", "*", "-o"},
       {},
       true,
       "Failed to resolve Container ID(8): Database Read Failed",
       nullptr},
      {"confirm: container read refused",
       "move-vault.cfg",
       "",
       {"--fault", "12:44"},
       nullptr,
       "KRVO10Confirm",
       {"-V", "C1.M1.K003", "-T", "*", "-C", "*", "-o"},
       {},
       true,
       "Failed to resolve Container(C1.M1.KBOX2): Database Read Failed",
       nullptr},
      {"zone allocation: zone read refused",
       "zonelist.cfg",
       "",
       {"--fault", "24:44"},
       nullptr,
       "KRVO10ZoneList",
       {"-f", "2"},
       {},
       true,
       "Read of Zone failed (",
       nullptr},
      {"zone inventory: location look-up refused",
       "zonelist.cfg",
       "",
       {"--fault", "35:44"},
       nullptr,
       "KRVO10ZoneList",
       {"-f", "1"},
       {},
       true,
       "Resolve of Location failed (C1.M1.V1): Database Read Failed",
       nullptr},
      {"inventory: location look-up refused",
       "zonelist.cfg",
       "",
       {"--fault", "35:44"},
       nullptr,
       "KRVO10Inventory",
       {},
       {},
       true,
       "Resolve of Location failed (C1.M1.V1): Database Read Failed",
       nullptr},
      {"assign container: a volume made a container meanwhile",
       "move-container.cfg",
       "faults = ( { function = 12; action = \"touch\"; volume = \"V05\"; flags = \"B\"; "
       "times = 1; } );",
       {},
       kContainerRules,
       "KRVO10AssignContainer",
       {"-V", "C1.M1.V0[45]"},
       {{"C1.M1.V05", "container", nullptr}, {"C1.M1.V04", "container", "1"}},
       false,
       "Run incomplete: Lists Failed(0) Updates Refused(1) Connection Lost(No)",
       nullptr},
      {"move pending: repository list refused",
       "move-pending.cfg",
       "",
       {"--fault", "20:44"},
       nullptr,
       "KRVO10MovePending",
       {},
       {},
       true,
       "Run incomplete: Lists Failed(2) Updates Refused(0)",
       "is unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Standin standin;
    vtest::StandinOptions options;
    options.extra = c.extra;
    options.arguments = c.faults;
    options.dump = true;
    // The call names the base class because movetest::Standin::Start hides it and takes no fault
    // options. That wrapper also turns the dump on, so here it has to be set by hand; the
    // snapshots below read it.
    ASSERT_TRUE(standin.vtest::Standin::Start(c.fixture, options));
    // Both snapshots must be taken before the program runs: the whole volume section for read-only
    // cases, and single settings, in the order of c.fields, for the rest.
    const std::vector<vtest::DumpGroup> volumesBefore = standin.DumpSection("volumes");
    std::vector<std::string> before;
    for (const Field& f : c.fields) before.push_back(standin.Field(f.key, f.name));
    std::vector<std::string> args = c.args;
    if (c.config != nullptr) {
      const std::string config = standin.File("rules.cfg");
      vtest::WriteFile(config, c.config);
      // The configuration goes in front of the case's own arguments, and only for cases that have
      // one; the other programs run without -c.
      args.insert(args.begin(), {"-c", config});
    }

    const vtest::RunResult r = standin.Run(c.program, args);
    // This holds for every case, also where some volumes were rightly changed: V04 gets its
    // container although V05 is refused, and the run must not pass as complete.
    EXPECT_EQ(r.exitCode, 1) << r.Describe() << r.err;
    EXPECT_TRUE(Has(r.err, c.line)) << r.err;
    if (c.notLogged != nullptr) {
      EXPECT_FALSE(Has(r.err, c.notLogged)) << r.err;
    }
    // The two checks differ. Equal dumps show that no volume changed; the zero count shows that no
    // update was even sent, which a refused update or one writing the same values would hide from
    // the dump.
    if (c.readOnly) {
      EXPECT_EQ(standin.DumpSection("volumes"), volumesBefore);
      EXPECT_EQ(standin.Count(15), 0u);
    }
    for (size_t i = 0; i < c.fields.size(); ++i) {
      const Field& f = c.fields[i];
      // In the first case the touch sets R1's target to VLT2, so that value is expected, while the
      // confirmed repository and the flags must equal before[i]. This shows that the other
      // client's change survived and that nothing from the stale copy was written over it.
      EXPECT_EQ(standin.Field(f.key, f.name), f.after != nullptr ? f.after : before[i])
          << f.key << " " << f.name;
    }
  }
}

// A repository list that fails is logged once per customer and media type by the cache (M1 with
// four pending volumes, M2 with one), not as an unknown repository of every volume.
TEST(NoChangeFromFailedRead, MovePendingReportsAFailedListOnce) {
  Standin standin;
  // No dump is asked for, since this test reads only the log.
  ASSERT_TRUE(standin.vtest::Standin::Start("move-pending.cfg", "", {"--fault", "20:44"}));
  const vtest::RunResult r = standin.Run("KRVO10MovePending", {});
  EXPECT_EQ(r.exitCode, 1) << r.Describe() << r.err;
  // Two is one line for each media type. If a failed list were not remembered, each of the five
  // volumes would ask again and the count would be 5.
  EXPECT_EQ(CountOf(r.err, "Cache Refresh failed: Database Read Failed"), 2u) << r.err;
}
