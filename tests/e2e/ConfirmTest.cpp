// KRVO10Confirm against the stand-in: moving volumes get their target as confirmed location,
// with and without the container condition.
#include <gtest/gtest.h>

#include "MoveSupport.h"

using movetest::Has;
using movetest::Standin;

TEST(KRVO10Confirm, ConfirmsMovingVolumesThatPassBothFilters) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-vault.cfg"));
  vtest::RunResult r = standin.Run("KRVO10Confirm", {"-V", "C1.M1.K*", "-T", "VLT*", "-C", "LIB1"});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  struct Expect {
    const char* key;
    const char* repository;
    const char* slot;
  } expected[] = {
      {"C1.M1.K001", "VLT1", "7"}, {"C1.M1.K002", "VLT1", ""},   {"C1.M1.K003", "VLT1", "3"},
      {"C1.M1.K004", "VLT2", ""},  {"C1.M1.K005", "", ""},       {"C1.M1.K006", "", ""},
      {"C1.M1.K007", "VLT1", ""},  {"C1.M1.KBOX3", "VLT1", "2"},
  };
  for (const Expect& e : expected) {
    EXPECT_EQ(standin.Field(e.key, "confirmedRepository"), e.repository) << e.key;
    EXPECT_EQ(standin.Field(e.key, "confirmedSlot"), e.slot) << e.key;
  }
  EXPECT_TRUE(Has(r.err, "Skipping volume as Actual Filter does not match: VLT2"));
  EXPECT_TRUE(Has(r.err, "Confirming volume: K001"));
  // Without option o no container is looked at; only moving volumes are listed.
  EXPECT_EQ(standin.Count(89), 0u);
  EXPECT_TRUE(Has(standin.RequestLog(), "function=13 flags=0x00006084 argument=64 "));
}

TEST(KRVO10Confirm, ContainerMustBeConfirmedAtTheTarget) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-vault.cfg"));
  vtest::RunResult r = standin.Run("KRVO10Confirm", {"-V", "C1.M1.K*", "-T", "*", "-C", "*", "-o"});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  struct Expect {
    const char* key;
    const char* repository;
  } expected[] = {
      {"C1.M1.K001", "VLT1"},   // no container
      {"C1.M1.K002", ""},       // container not confirmed: silently left
      {"C1.M1.K003", "VLT1"},   // container confirmed at the target
      {"C1.M1.K004", ""},       // container confirmed elsewhere
      {"C1.M1.K005", "VLT1"},   // current filter "*"
      {"C1.M1.K007", ""},       // unknown container
      {"C1.M1.KBOX3", "VLT1"},  // a container itself is confirmed like any volume
  };
  for (const Expect& e : expected)
    EXPECT_EQ(standin.Field(e.key, "confirmedRepository"), e.repository) << e.key;
  EXPECT_TRUE(Has(r.err,
                  "Volume(K004) is in Container(C1.M1.KBOX2) but the container is at VLT1 "
                  "and volume moving to VLT2"));
  EXPECT_TRUE(Has(r.err, "Failed to resolve Container ID(77): "));
  EXPECT_FALSE(Has(r.err, "Confirming volume: K002"));
}

TEST(KRVO10Confirm, BlankFiltersEndBeforeLogon) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-vault.cfg"));
  for (const auto& args : std::vector<std::vector<std::string>>{{"-T", "*"}, {"-C", "*"}, {}}) {
    vtest::RunResult r = standin.Run("KRVO10Confirm", args);
    EXPECT_EQ(r.exitCode, 1) << r.Describe();
    EXPECT_TRUE(
        Has(r.err, "Either Official and/or Actual Filters are blank, no point in continuing"));
    EXPECT_TRUE(Has(r.err, "Program ended with (RC=1)"));
  }
  EXPECT_EQ(standin.Count(33), 0u);
}
