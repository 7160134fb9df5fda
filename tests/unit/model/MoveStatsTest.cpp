// Movement statistics: the counts per direction and their tree in the log, with repository
// descriptions from a cache served by the stand-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../e2e/ModelSupport.h"
#include "KRVO10MoveStats.h"
#include "KRVO10Repository_Cache.h"

namespace {

using Lines = std::vector<std::string>;

class MoveStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standin.Start("model-vault.cfg"));
    ASSERT_TRUE(session.Open(standin));
    KRVO10RepositoryCache_Init(&cache, &session.api);
    KRVO10MoveStats_Init(&stats);
  }
  void TearDown() override {
    stats.Term();
    cache.Term();
  }
  // The tree as logged, without the cache's own messages.
  Lines Tree() {
    // Whatever the setup or an earlier call left in the log is thrown away first, so only the
    // lines written by PrintMsg are looked at.
    session.log.Take();
    count = stats.PrintMsg(&session.log.batch, &cache);
    Lines lines;
    for (const std::string& line : session.log.Take()) {
      // The prefix has seven characters and substr(8) also drops the blank after it. The tabs
      // stay, because the tests check the depth of each line by them.
      if (line.rfind("QVM000I", 0) == 0 && line.find("Refreshing") == std::string::npos) {
        lines.push_back(line.substr(8));
      }
    }
    return lines;
  }

  vtest::Standin standin;
  ModelSession session;
  KRVO10RepositoryCache cache;
  KRVO10MoveStats stats;
  // What PrintMsg returned at the last Tree() call. It counts entries, not lines: three directions
  // give 3 although twelve lines are logged.
  uint32_t count = 0;
};

TEST_F(MoveStatsTest, NothingCountedLogsTheTitleOnly) {
  EXPECT_EQ(Tree(), Lines{"Movement Statistics"});
  EXPECT_EQ(count, 0u);
}

TEST_F(MoveStatsTest, RepeatedMovesShareOneEntry) {
  for (int i = 0; i < 3; ++i) stats.Add("C1", "M1", "LIB1", "VLT1");
  EXPECT_EQ(Tree(), (Lines{"Movement Statistics", "\tCustomer-ID(C1)", "\t\tMedia-ID(M1)",
                           "\t\t\tFrom Repository(Main library)",
                           "\t\t\t\tTo Repository(Vault one) Count(3)"}));
  EXPECT_EQ(count, 1u);
}

// A change of customer starts the media and origin lines again, even when they repeat the
// previous entry's.
TEST_F(MoveStatsTest, EveryDirectionStandsUnderItsOwnCustomerAndMedia) {
  stats.Add("D1", "M1", "LIB1", "VLT2");
  stats.Add("C1", "M1", "LIB1", "VLT1");
  stats.Add("C1", "M2", "LIB1", "VLT1");
  EXPECT_EQ(
      Tree(),
      (Lines{"Movement Statistics", "\tCustomer-ID(C1)", "\t\tMedia-ID(M1)",
             "\t\t\tFrom Repository(Main library)", "\t\t\t\tTo Repository(Vault one) Count(1)",
             "\t\tMedia-ID(M2)", "\t\t\tFrom Repository(Main library)",
             "\t\t\t\tTo Repository(Vault one) Count(1)", "\tCustomer-ID(D1)", "\t\tMedia-ID(M1)",
             "\t\t\tFrom Repository(Main library)", "\t\t\t\tTo Repository(Vault two) Count(1)"}));
  EXPECT_EQ(count, 3u);
}

TEST_F(MoveStatsTest, KeyOrderWhateverTheOrderOfAdding) {
  // A shorter identifier sorts before a longer one that begins with it; ids cut at 4.
  const char* moves[][4] = {{"C1", "M1", "VLT1", "LIB1"},  {"C1", "M1", "LIB1", "VLT2"},
                            {"C1", "M1", "LIB1", "VLT1"},  {"C", "M1", "LIB1", "VLT1"},
                            {"C1", "M1", "LIB1x", "VLT1"}, {"C1", "M1", "LIB", "ARC1"}};
  // "LIB1x" is cut to "LIB1" and falls on the entry of the third move, so six calls leave five
  // entries and that one has the count 2.
  for (auto& m : moves) stats.Add(m[0], m[1], m[2], m[3]);
  std::vector<std::string> keys;
  for (uint32_t i = 0; i < stats.Count(); ++i) {
    const KRVO10MoveStatsEntry& e = stats.Entry(i);
    // An identifier of four characters such as "LIB1" fills its field and leaves no room for a
    // terminator, hence the bound on each length.
    keys.push_back(std::string(e.customer, strnlen(e.customer, 4)) + "." +
                   std::string(e.from, strnlen(e.from, 4)) + ">" +
                   std::string(e.to, strnlen(e.to, 4)) + "=" + std::to_string(e.count));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"C.LIB1>VLT1=1", "C1.LIB>ARC1=1", "C1.LIB1>VLT1=2",
                                            "C1.LIB1>VLT2=1", "C1.VLT1>LIB1=1"}));
}

TEST_F(MoveStatsTest, CountsWithThousandsSeparatorAndUnknownRepository) {
  // The tree shows the origin INIT as "Initial Repository", while XX9, which has no description,
  // appears as its bare ID.
  for (int i = 0; i < 1234; ++i) stats.Add("C1", "M1", "INIT", "XX9");
  EXPECT_EQ(Tree(), (Lines{"Movement Statistics", "\tCustomer-ID(C1)", "\t\tMedia-ID(M1)",
                           "\t\t\tFrom Repository(Initial Repository)",
                           "\t\t\t\tTo Repository(ID(XX9)) Count(1,234)"}));
}

}  // namespace
