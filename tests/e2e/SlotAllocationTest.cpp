// KRVO10SlotAllocation against the stand-in: blocked and held slots, home and previous slots,
// queue order, both allocators, allocation errors and the skipped repositories.
#include <gtest/gtest.h>

#include "MoveSupport.h"

using movetest::Has;
using movetest::Standin;

namespace {

struct Slot {
  const char* key;
  const char* targetSlot;  // "" is slot 0
};

void ExpectSlots(const Standin& standin, const std::vector<Slot>& slots, const char* name) {
  for (const Slot& s : slots)
    EXPECT_EQ(standin.Field(s.key, "targetSlot"), s.targetSlot) << name << " " << s.key;
}

}  // namespace

TEST(KRVO10SlotAllocation, AllocatesEveryRepositoryOfTheMediaType) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-slots.cfg"));
  vtest::RunResult r = standin.Run("KRVO10SlotAllocation", {});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  ExpectSlots(standin,
              {
                  {"C1.M1.S001", "6"},   // overflow above the high-water mark, requeued
                  {"C1.M1.S002", ""},    // flag t: no slot
                  {"C1.M1.S003", "5"},   // previous slot back
                  {"C1.M1.S004", "7"},   // home slot blocked: queued
                  {"C1.M1.S005", "1"},   // holds its slot
                  {"C1.M1.S006", "8"},   // previous slot taken by S005: queued
                  {"C1.M1.S007", "20"},  // home slot
                  {"C1.M1.T001", ""},    // moving away; its current slot stays reserved
                  {"C1.M1.T002", "3"},   // lowest free first, by current location
                  {"C1.M1.T003", "1"},
                  {"C1.M1.U001", ""},  // more queued than free slots
                  {"C1.M1.U005", ""},
                  {"C1.M1.U101", ""},   // invalid slotting mode
                  {"C1.M1.W001", "1"},  // no reslot, home slot ignored
              },
              "all");
  const char* messages[] = {
      "Blocked Slot[3] 95 loaded",
      "2 blocked slots were loaded",
      "Queueing overflow volume (S001)",
      "Skipping unslotted volume (S002)",
      "Volume (S004) has a home slot of 3. This slot is occupied so volume will be queued.",
      "Volume (S006) has a previous slot of 1. This slot is occupied so volume will be queued.",
      "Repository has 85 free slots; with 3 updates queued",
      "Updating Volume(S001) to Slot(000006)",
      "Repository does not reuse slots until moving Volume has been confirmed",
      "Reserving slot 2 on behalf of moving Volume T001",
      "Slot Allocation Error: Slot Exceeds Maximum Allocated",
      "Slot Allocation Error: Invalid slotting mode",
      "Skipping Repository as slotting is disabled",
      "Skipping Repository as slotting is in bypass mode",
      "Skipping Repository has zero slots",
      "Skipping Repository as HighWater-Offset(10) negates Slot-Count(10)",
      "Program ended with (RC=0)",
  };
  for (const char* m : messages) EXPECT_TRUE(Has(r.err, m)) << m;
  // One List-BadSlots per repository pass, with customer, media and repository.
  EXPECT_TRUE(Has(standin.RequestLog(),
                  "function=173 flags=0x00006004 argument=0 length=12 rc=0 "
                  "data=43310000"
                  "4d310000"
                  "4c494231"));
}

TEST(KRVO10SlotAllocation, FiltersAndRefusedBlockedSlots) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string extra;
    std::vector<Slot> slots;
    const char* message;
    int exitCode;
  } cases[] = {
      {"repository filter",
       {"-r", "LIB2"},
       "",
       {{"C1.M1.T002", "3"}, {"C1.M1.T003", "1"}, {"C1.M1.S003", ""}, {"C1.M1.W001", ""}},
       "Skipping Repository due to Repository Filter",
       0},
      // Only T003 is queued; T001 still keeps slot 2 and T002 is not touched.
      {"volume part of the filter",
       {"-r", "LIB2", "-V", "*.*.T003"},
       "",
       {{"C1.M1.T003", "1"}, {"C1.M1.T002", ""}},
       "Repository has 9 free slots; with 1 updates queued",
       0},
      // Without the blocked slots any slot could be a blocked one: the repository gets no
      // slot (not home, previous or allocated) and the run ends with 1.
      {"blocked slots refused",
       {"-r", "LIB1"},
       "faults = ( { function = 173; code = 44; } );",
       {{"C1.M1.S004", ""}, {"C1.M1.S001", "95"}, {"C1.M1.S003", ""}, {"C1.M1.S006", ""}},
       "Skipping Repository as its blocked slots could not be loaded",
       1},
      // Without the repository list no slot is given, and the run ends with 1.
      {"repository list refused",
       {},
       "faults = ( { function = 20; code = 16; } );",
       {{"C1.M1.S001", "95"}, {"C1.M1.T003", ""}},
       "Run incomplete: Lists Failed(",
       1},
  };
  for (const Case& c : cases) {
    Standin standin;
    ASSERT_TRUE(standin.Start("move-slots.cfg", c.extra));
    vtest::RunResult r = standin.Run("KRVO10SlotAllocation", c.args);
    ASSERT_EQ(r.exitCode, c.exitCode) << c.name << r.Describe() << r.err;
    ExpectSlots(standin, c.slots, c.name);
    EXPECT_TRUE(Has(r.err, c.message)) << c.name;
  }
}

TEST(KRVO10SlotAllocation, FailedUpdateCountsAsNotSlotted) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-slots.cfg",
                            "faults = ( { function = 15; code = 16; volume = \"T003\"; } );"));
  vtest::RunResult r = standin.Run("KRVO10SlotAllocation", {"-r", "LIB2"});
  ASSERT_EQ(r.exitCode, 1) << r.Describe() << r.err;
  ExpectSlots(standin, {{"C1.M1.T003", ""}, {"C1.M1.T002", "3"}}, "failed update");
}

// The home slot offer is made again on the volume as read anew when another client updated
// it in between; the slot it took in the first attempt is its own, not an occupied one.
TEST(KRVO10SlotAllocation, OfferMadeAgainAfterAnotherClientsUpdate) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-slots.cfg",
                            "faults = ( { function = 12; action = \"touch\"; volume = \"S007\"; "
                            "flags = \"r\"; times = 1; } );"));
  vtest::RunResult r = standin.Run("KRVO10SlotAllocation", {"-r", "LIB1"});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  ExpectSlots(standin, {{"C1.M1.S007", "20"}}, "home slot");
  EXPECT_EQ(standin.Field("C1.M1.S007", "flags"), "mr");
  EXPECT_FALSE(Has(r.err, "Volume (S007) has a home slot of 20. This slot is occupied")) << r.err;
}
