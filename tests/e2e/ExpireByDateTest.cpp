// KRVO10ExpireByDate against the stand-in: volumes whose next move date lies in the range get
// flag d and a row; test mode changes nothing.
#include <gtest/gtest.h>

#include "MoveSupport.h"

using movetest::Has;
using movetest::Standin;

namespace {
const std::vector<std::string> kJanuary = {"-R", "2030-01-01:2030-01-31", "-V", "C1.*.E*"};
}

TEST(KRVO10ExpireByDate, MarksVolumesInRangeAndNumbersRowsPerMedia) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-vault.cfg"));
  auto args = kJanuary;
  args.insert(args.end(), {"-r", "LIB1"});
  vtest::RunResult r = standin.Run("KRVO10ExpireByDate", args);
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_EQ(r.out,
            "1,First customer,LTO-5 cartridges,C1.M1.E001,\"Thursday, January 10, 2030\",Request "
            "OK,\n"
            "1,First customer,LTO-6 cartridges,C1.M2.E101,\"Saturday, January 05, 2030\",Request "
            "OK,\n\n");
  // Out of range or already marked: logged, not changed; another repository: not even logged.
  EXPECT_TRUE(Has(r.err, "Volume E002 has Move Date of Friday, March 01, 2030"));
  EXPECT_FALSE(Has(r.err, "Volume E004 has"));
  EXPECT_TRUE(Has(r.err, "Program ended with (RC=0)"));
  struct Expect {
    const char* key;
    const char* flags;
  } expected[] = {{"C1.M1.E001", "dD"}, {"C1.M2.E101", "dD"}, {"C1.M1.E002", "D"},
                  {"C1.M1.E003", "dD"}, {"C1.M1.E004", "D"},  {"C1.M1.E005", ""}};
  for (const Expect& e : expected) EXPECT_EQ(standin.Field(e.key, "flags"), e.flags) << e.key;
  // Only volumes with the move date flag are listed, and only the two marked are written.
  EXPECT_TRUE(Has(standin.RequestLog(), "function=13 flags=0x00006084 argument=16 "));
  EXPECT_EQ(standin.Count(15), 2u);
}

TEST(KRVO10ExpireByDate, TestModeListsWithoutChanging) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-vault.cfg"));
  auto args = kJanuary;
  args.push_back("-t");
  vtest::RunResult r = standin.Run("KRVO10ExpireByDate", args, {{"KRVOREPORTFORMAT", "TEXT"}});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_TRUE(Has(r.out, "Volume Expiry Report"));
  EXPECT_TRUE(Has(r.out, "Volumes expiring between 2030-01-01 and 2030-01-31"));
  EXPECT_TRUE(Has(r.out, "C1.M1.E004"));
  EXPECT_EQ(standin.Count(15), 0u);
  EXPECT_EQ(standin.Count(12), 0u);
  EXPECT_EQ(standin.Field("C1.M1.E001", "flags"), "D");
}

TEST(KRVO10ExpireByDate, ArgumentErrorsEndBeforeLogon) {
  Standin standin;
  ASSERT_TRUE(standin.Start("move-vault.cfg"));
  const std::vector<std::vector<std::string>> cases = {
      {},                                                             // the range is required
      {"-R", "not-a-date"},                                           // a bad range expression
      {"-R", "2030-01-01:2030-01-31", "-O", "/nonexistent/offsets"},  // offset file missing
  };
  for (const auto& args : cases) {
    vtest::RunResult r = standin.Run("KRVO10ExpireByDate", args);
    EXPECT_EQ(r.exitCode, 1) << r.Describe();
    EXPECT_TRUE(Has(r.err, "Program ended with (RC=1)"));
  }
  EXPECT_EQ(standin.Count(33), 0u);
}
