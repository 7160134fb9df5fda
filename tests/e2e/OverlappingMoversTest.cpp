// Movers that update the same volumes at once: the server refuses an update made from a record
// that another client changed since (16); the mover reads the volume again and makes its change
// again, so neither loses the other's update.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "MoveSupport.h"

using movetest::CountOf;
using movetest::Has;
using movetest::Standin;

namespace {

struct Case {
  const char* program;
  std::vector<std::string> args;
  const char* key;    // the volume the other client changes between read and update
  const char* other;  // the flags the other client sets
  const char* field;  // the field this mover sets, and its value
  const char* value;
  const char* flags;  // the volume's flags afterwards: both changes
};

// Added to the logon user's fixture.
const char kVault[] =
    "customers = ( { id = \"C1\"; } );\n"
    "media = ( { customer = \"C1\"; id = \"M1\"; } );\n"
    "repositories = ( { id = \"LIB1\"; slots = 500; }, { id = \"VLT1\"; offsite = true; } );\n";

}  // namespace

// The stand-in changes the volume right after the mover has read it, as a second mover would.
TEST(OverlappingMovers, AChangeBetweenReadAndUpdateIsKept) {
  const Case cases[] = {
      // Confirm meets a move list that marks the volume requested.
      {"KRVO10Confirm",
       {"-V", "C1.M1.K001", "-T", "VLT*", "-C", "LIB1"},
       "K001",
       "r",
       "confirmedRepository",
       "VLT1",
       "Mr"},
      // A move list meets a reconciliation that flags an audit failure.
      {"KRVO10MoveList",
       {"-r", "-V", "C1.M1.K001"},
       "K001",
       "a",
       "targetRepository",
       "VLT1",
       "aMr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Standin standin;
    ASSERT_TRUE(
        standin.Start("move-vault.cfg",
                      std::string("faults = ( { function = 12; action = \"touch\"; volume = \"") +
                          c.key + "\"; flags = \"" + c.other + "\"; times = 1; } );"));
    vtest::RunResult r = standin.Run(c.program, c.args);
    EXPECT_EQ(r.exitCode, 0) << r.Describe() << r.err;
    const std::string key = std::string("C1.M1.") + c.key;
    EXPECT_EQ(standin.Field(key, c.field), c.value);
    EXPECT_EQ(standin.Field(key, "flags"), c.flags);
    EXPECT_TRUE(Has(r.err, "Volume (" + key + ") was updated meanwhile, reading it again"))
        << r.err;
    EXPECT_TRUE(Has(r.err, "Volume (" + key + ") updated OK"));
    // Read, refused, read again, done.
    const std::string log = standin.RequestLog();
    EXPECT_EQ(CountOf(log, "function=15 "), 2u);
    EXPECT_EQ(CountOf(log, "rc=16 "), 1u);
  }
}

// Another client changes the volume after this mover read it so that the mover's selection no
// longer holds (moved elsewhere, set moving): the change is not made on the volume as read
// again; the volume keeps the other client's update, the run says so and ends with 1.
TEST(OverlappingMovers, AVolumeNoLongerSelectedIsNotUpdated) {
  struct Change {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    const char* key;
    const char* touch;  // the other client's change
    const char* field;  // a field this mover would have set, as the other client left it
    const char* value;
    const char* reason;  // the program's own line, or none
  } cases[] = {
      {"a confirmation meets a new target",
       "KRVO10Confirm",
       {"-V", "C1.M1.K001", "-T", "VLT*", "-C", "LIB1"},
       "K001",
       "target = \"VLT2\";",
       "confirmedRepository",
       "",
       ""},
      {"a move request meets a new target",
       "KRVO10MoveList",
       {"-r", "-V", "C1.M1.K001"},
       "K001",
       "target = \"VLT2\";",
       "flags",
       "M",
       ""},
      {"a move meets the same target set meanwhile",
       "KRVO10MoveLocation",
       {"-V", "C1.M1.K006", "-t", "VLT2", "-l"},
       "K006",
       "target = \"VLT2\";",
       "flags",
       "",
       "No move performed as Offical Repository=Target Repository"},
      {"a move that excludes moving volumes meets one set moving",
       "KRVO10MoveLocation",
       {"-V", "C1.M1.K006", "-t", "VLT2", "-e"},
       "K006",
       "flags = \"M\";",
       "targetRepository",
       "VLT1",
       "No move performed as Volume already moving an this is excluded"},
  };
  for (const Change& c : cases) {
    SCOPED_TRACE(c.name);
    Standin standin;
    ASSERT_TRUE(standin.Start("move-vault.cfg",
                              std::string("faults = ( { function = 12; action = \"touch\"; "
                                          "volume = \"") +
                                  c.key + "\"; " + c.touch + " times = 1; } );"));
    vtest::RunResult r = standin.Run(c.program, c.args);
    EXPECT_EQ(r.exitCode, 1) << r.Describe() << r.err;
    const std::string key = std::string("C1.M1.") + c.key;
    EXPECT_EQ(standin.Field(key, c.field), c.value);
    EXPECT_TRUE(Has(r.err, "Volume (" + key + ") was updated meanwhile, reading it again"))
        << r.err;
    EXPECT_TRUE(Has(r.err, "Volume (" + key +
                               ") update failed: A more recent update has been performed on "
                               "this record"))
        << r.err;
    EXPECT_FALSE(Has(r.err, "Volume (" + key + ") updated OK"));
    EXPECT_TRUE(Has(r.err, "Updates Refused(1)")) << r.err;
    if (*c.reason != '\0') {
      EXPECT_EQ(CountOf(r.err, c.reason), 1u) << r.err;
    }
    // Read, refused, read again: the change is not sent a second time.
    EXPECT_EQ(CountOf(standin.RequestLog(), "function=15 "), 1u);
  }
}

// An update refused on every attempt is sent a few times, then counted as refused.
TEST(OverlappingMovers, AttemptsRunOutAndTheRunEndsWithOne) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-vault.cfg",
                            "faults = ( { function = 15; code = 16; volume = \"K001\"; } );"));
  vtest::RunResult r =
      standin.Run("KRVO10Confirm", {"-V", "C1.M1.K00*", "-T", "VLT*", "-C", "LIB1"});
  EXPECT_EQ(r.exitCode, 1) << r.Describe() << r.err;
  EXPECT_EQ(CountOf(r.err, "Volume (C1.M1.K001) was updated meanwhile, reading it again"), 3u);
  EXPECT_TRUE(Has(r.err,
                  "Volume (C1.M1.K001) update failed: A more recent update has been "
                  "performed on this record"));
  EXPECT_TRUE(Has(r.err, "Updates Refused(1)")) << r.err;
  EXPECT_EQ(standin.Field("C1.M1.K001", "confirmedRepository"), "");
  EXPECT_EQ(standin.Field("C1.M1.K003", "confirmedRepository"), "VLT1");
  EXPECT_EQ(CountOf(standin.RequestLog(), "rc=16 "), 4u);
}

// Two real movers on the same volumes at once: however their requests interleave, every
// confirmation and every requested flag is there at the end, and both runs succeed.
TEST(OverlappingMovers, ConfirmAndMoveListAtOnce) {
  std::string fixture = kVault;
  fixture += "volumes = (\n";
  constexpr int kCount = 150;
  for (int i = 1; i <= kCount; ++i) {
    char line[200];
    std::snprintf(
        line, sizeof line,
        "  { customer = \"C1\"; media = \"M1\"; volume = \"V%03d\"; flags = \"M\"; "
        "currentRepository = \"LIB1\"; targetRepository = \"VLT1\"; targetSlot = %d; }%s\n",
        i, i, i < kCount ? "," : "");
    fixture += line;
  }
  fixture += ");\n";
  Standin standin;
  ASSERT_TRUE(standin.Start("reports-users.cfg", fixture));
  auto confirm = std::async(std::launch::async, [&] {
    return standin.Run("KRVO10Confirm", {"-T", "VLT1", "-C", "LIB1"});
  });
  auto list = std::async(std::launch::async, [&] { return standin.Run("KRVO10MoveList", {"-r"}); });
  const vtest::RunResult c = confirm.get(), l = list.get();
  EXPECT_EQ(c.exitCode, 0) << c.Describe() << c.err;
  EXPECT_EQ(l.exitCode, 0) << l.Describe() << l.err;
  for (int i = 1; i <= kCount; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "C1.M1.V%03d", i);
    EXPECT_EQ(standin.Field(key, "confirmedRepository"), "VLT1") << key;
    EXPECT_EQ(standin.Field(key, "flags"), "Mr") << key;
  }
}
