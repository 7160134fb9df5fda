// A run that loses a list, its connection or an update ends with 1 after writing what it has;
// the movers change nothing when the customer list is lost.
#include <gtest/gtest.h>
#include <libconfig.h>

#include <string>
#include <vector>

#include "ListingSupport.h"

namespace {

constexpr const char* kNow = "2025-06-15 12:00:00";
const std::string kLostAfterLogon = R"(faults = ( { function = 3; action = "close"; } );)";
const std::string kLostInVolumeLists =
    R"(faults = ( { function = 13; action = "close"; after = 1; } );)";
const std::string kUpdatesRefused = R"(faults = ( { function = 15; code = 16; } );)";

void AppendSetting(const config_setting_t* s, std::string& text) {
  if (const char* name = config_setting_name(s)) text += std::string(name) + "=";
  switch (config_setting_type(s)) {
    case CONFIG_TYPE_STRING:
      text += config_setting_get_string(s);
      break;
    case CONFIG_TYPE_INT:
      text += std::to_string(config_setting_get_int(s));
      break;
    case CONFIG_TYPE_INT64:
      text += std::to_string(config_setting_get_int64(s));
      break;
    case CONFIG_TYPE_BOOL:
      text += config_setting_get_bool(s) ? "true" : "false";
      break;
    default:
      text += "(";
      for (int i = 0; i < config_setting_length(s); ++i) {
        AppendSetting(config_setting_get_elem(s, static_cast<unsigned>(i)), text);
      }
      text += ")";
  }
  text += ";";
}

// The volumes of a stand-in dump as text, to compare the state before and after a run.
std::string Volumes(const std::string& dump) {
  config_t config;
  config_init(&config);
  std::string text = "<unreadable dump>";
  if (config_read_file(&config, dump.c_str()) == CONFIG_TRUE) {
    text.clear();
    if (const config_setting_t* volumes = config_lookup(&config, "volumes")) {
      AppendSetting(volumes, text);
    }
  }
  config_destroy(&config);
  return text;
}

struct Case {
  const char* program;
  const char* fixture;
  std::string faults;
  std::vector<std::string> args;
  bool unchanged;  // the volumes are as before the run
};

TEST(RunFailures, EndWithOneAfterWritingWhatTheyHave) {
  const std::string scan = vtest::FixturePath("vault-reconcile-scan.txt");
  const std::string map = vtest::FixturePath("irm-send-customers.map");
  const Case cases[] = {
      // The movers with the connection lost right after logon: nothing done.
      {"KRVO10SlotAllocation", "move-slots.cfg", kLostAfterLogon, {}, true},
      {"KRVO10MovePending", "move-pending.cfg", kLostAfterLogon, {}, true},
      {"KRVO10MoveLocation", "move-location.cfg", kLostAfterLogon, {"-t", "VLT1"}, true},
      {"KRVO10MoveScratch", "move-vault.cfg", kLostAfterLogon, {"-R", "VLT1"}, true},
      {"KRVO10ExpireByDate",
       "move-vault.cfg",
       kLostAfterLogon,
       {"-R", "2030-01-01:2030-01-31"},
       true},
      {"KRVO10Confirm", "move-vault.cfg", kLostAfterLogon, {"-T", "VLT*", "-C", "LIB1"}, true},
      {"KRVO10VolumeDelete", "move-vault.cfg", kLostAfterLogon, {"-r", "*", "-l"}, true},
      {"KRVO10MoveList", "vault-movelist.cfg", kLostAfterLogon, {"-r"}, true},
      {"KRVO10Reconcile", "vault-reconcile.cfg", kLostAfterLogon, {"-R", "LIB1", "-l", scan}, true},
      // Listings: a lost connection or a refused list of the walk or of their own.
      {"KRVO10ZoneList",
       "zonelist.cfg",
       R"(faults = ( { function = 13; action = "close"; } );)",
       {"-f", "1"},
       true},
      {"KRVO10ListUsage",
       "reports-vault.cfg",
       R"(faults = ( { function = 8; code = 2; } );)",
       {"-R", "2024-01-01:2024-01-31"},
       true},
      {"KRVO10ZoneList",
       "zonelist.cfg",
       R"(faults = ( { function = 181; code = 6; } );)",
       {"-f", "3"},
       true},
      {"KRVO10ListClients",
       "reports-users.cfg",
       R"(faults = ( { function = 106; action = "close"; } );)",
       {},
       true},
      // Refused updates: the others stay done.
      {"KRVO10ListMoveHistory", "listmovehistory.cfg", kUpdatesRefused, {"-a"}, true},
      {"KRVO10IRM_Send", "irm-send.cfg", kUpdatesRefused, {"-m", map}, true},
      {"KRVO10MoveList",
       "vault-movelist.cfg",
       R"(faults = ( { function = 15; code = 40; times = 1; } );)",
       {"-r"},
       false},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.program) + " " + c.faults;
    vtest::TempDir dir;
    const std::string dump = dir.File("dump.cfg");
    vtest::Standin standin;
    ASSERT_TRUE(standin.Start(c.fixture, c.faults, {"--dump", dump})) << name;
    const std::string before = Volumes(dump);
    const vtest::RunResult r = listing::Run(c.program, standin, c.args, {}, kNow);
    EXPECT_EQ(r.exitCode, 1) << name << "\n" << r.err;
    EXPECT_NE(r.err.find("E-12:00:00 Run incomplete: Lists Failed("), std::string::npos)
        << name << "\n"
        << r.err;
    if (c.unchanged) {
      EXPECT_EQ(Volumes(dump), before) << name;
    } else {
      EXPECT_NE(Volumes(dump), before) << name;
    }
  }
}

// A scan file that the configuration names for the traversal's rules cannot be loaded: the
// rules on it would select the wrong volumes, so every mover ends with 1 before it lists a
// volume, and changes nothing.
TEST(RunFailures, TraversalScanFileThatCannotBeLoadedStopsEveryMover) {
  const std::string scan = vtest::FixturePath("vault-reconcile-scan.txt");
  vtest::TempDir dir;
  const std::string config = dir.File("rules.cfg");
  vtest::WriteFile(config, "traversal = { scanfile = { file = \"" + dir.File("missing-scan.txt") +
                               "\"; }; };\ncontainer = { };\n");
  const Case cases[] = {
      {"KRVO10SlotAllocation", "move-slots.cfg", "", {}, true},
      {"KRVO10MovePending", "move-pending.cfg", "", {}, true},
      {"KRVO10MoveLocation", "move-location.cfg", "", {"-t", "VLT1"}, true},
      {"KRVO10ExpireByDate", "move-vault.cfg", "", {"-R", "2030-01-01:2030-01-31"}, true},
      {"KRVO10Confirm", "move-vault.cfg", "", {"-T", "*", "-C", "*"}, true},
      {"KRVO10VolumeDelete", "move-vault.cfg", "", {"-r", "*", "-l"}, true},
      {"KRVO10AssignContainer", "move-container.cfg", "", {}, true},
      {"KRVO10MoveScratch", "move-vault.cfg", "", {"-R", "VLT1"}, true},
      {"KRVO10MoveList", "vault-movelist.cfg", "", {"-r"}, true},
      {"KRVO10Reconcile", "vault-reconcile.cfg", "", {"-R", "LIB1", "-l", scan}, true},
  };
  for (const Case& c : cases) {
    vtest::Standin standin;
    const std::string dump = dir.File(std::string(c.program) + ".cfg");
    ASSERT_TRUE(standin.Start(c.fixture, c.faults, {"--dump", dump})) << c.program;
    const std::string before = Volumes(dump);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-c", config});
    const vtest::RunResult r = listing::Run(c.program, standin, args, {}, kNow);
    EXPECT_EQ(r.exitCode, 1) << c.program << "\n" << r.err;
    EXPECT_NE(r.err.find("missing-scan.txt' could not be loaded"), std::string::npos)
        << c.program << "\n"
        << r.err;
    EXPECT_TRUE(standin.Sent(13).empty()) << c.program;  // no volume listed
    EXPECT_EQ(Volumes(dump), before) << c.program;
  }
}

// The half-written scan file of a lost connection keeps its header and the volumes listed
// before the loss; the traversal's failures are in the summary.
TEST(RunFailures, InventoryWritesTheVolumesListedBeforeTheLoss) {
  vtest::Standin standin;
  ASSERT_TRUE(standin.Start("reports-vault.cfg", kLostInVolumeLists));
  const vtest::RunResult r = listing::Run("KRVO10Inventory", standin, {"-R"}, {}, kNow);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_FALSE(r.out.empty());
  EXPECT_NE(r.err.find("Volume List Failed: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Connection Lost(Yes)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Program ended with (RC=1)"), std::string::npos);
}

}  // namespace
