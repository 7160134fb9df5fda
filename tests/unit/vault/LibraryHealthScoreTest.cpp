// Health scores, reason bits and health words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KRVO10LibraryHealth_Helper.h"

namespace {

// The defaults describe a library without problems. drCount starts at 1 because having no strategy
// sets bit 0x40 and costs 10 points even when drDays is 0.
struct Counters {
  uint32_t overdue = 0;
  uint16_t sync = 0, offsite = 0, drDays = 0, drCount = 1, drErrors = 0;
  int audit = 0, doubleMove = 0, scratch = 0;
};

}  // namespace

TEST(LibraryHealthScore, ScoresAndReasons) {
  KRVO10LibraryHealthScore score;
  // Init has to come before the score object is used.
  KRVO10LibraryHealth_Init(&score);
  struct Case {
    const char* name;
    Counters in;
    int expected;
    uint32_t bits;
    const char* health;
  } cases[] = {
      {"nothing wrong", {}, 100, 0, "Ideal"},
      {"one overdue", {.overdue = 1}, 80, 0x2, "OK"},
      {"eleven overdue", {.overdue = 11}, 70, 0x6, "OK"},
      {"never synchronised", {.sync = 0xFFFF}, 70, 0x8, "OK"},
      {"sync 4 days", {.sync = 4}, 100, 0, "Ideal"},
      {"sync 5 days", {.sync = 5}, 90, 0x10, "Good"},
      {"sync 11 days", {.sync = 11}, 80, 0x30, "OK"},
      {"all strategies failed, 12 days old",
       {.drDays = 12, .drCount = 2, .drErrors = 2},
       0,
       0x580,
       "Non-Recoverable"},
      {"some strategies failed", {.drCount = 3, .drErrors = 1}, 90, 0x200, "Good"},
      {"no strategies, old", {.drDays = 20, .drCount = 0}, 90, 0x40, "Good"},
      {"off-site never", {.offsite = 0xFFFF}, 50, 0x800, "Not ideal"},
      {"off-site 5 days", {.offsite = 5}, 90, 0x1000, "Good"},
      {"off-site 11 days", {.offsite = 11}, 70, 0x3000, "OK"},
      {"audit failures", {.audit = 3}, 80, 0x4000, "OK"},
      {"double moves", {.doubleMove = 1}, 90, 0x8000, "Good"},
      {"scratch deficit", {.scratch = 7}, 70, 0x10000, "OK"},
      {"off-site never, one overdue, double moves",
       {.overdue = 1, .offsite = 0xFFFF, .doubleMove = 1},
       20,
       0x8802,
       "Critical"},
      {"everything below -100",
       {.overdue = 20, .sync = 0xFFFF, .offsite = 0xFFFF, .drCount = 0, .audit = 1, .scratch = 1},
       0,
       0x1484E,
       "Non-Recoverable"},
  };
  for (const Case& c : cases) {
    // Starts with stray bits to show that Calculate overwrites the word and does not add to it.
    uint32_t bits = 0xDEAD;
    const int result =
        score.Calculate(&bits, c.in.overdue, c.in.sync, c.in.offsite, c.in.drDays, c.in.drCount,
                        c.in.drErrors, c.in.audit, c.in.doubleMove, c.in.scratch);
    EXPECT_EQ(result, c.expected) << c.name;
    EXPECT_EQ(bits, c.bits) << c.name;
    EXPECT_STREQ(KRVO10LibraryHealthScore::GetHealth(static_cast<unsigned>(result)), c.health)
        << c.name;
  }
}

TEST(LibraryHealthScore, HealthWordBoundaries) {
  // Takes the values on both sides of each limit, where a wrong comparison would show: 90 is still
  // Good, 89 is OK.
  const std::vector<std::pair<unsigned, std::string>> words = {
      {100, "Ideal"},  {99, "Good"},          {90, "Good"},      {89, "OK"},
      {70, "OK"},      {69, "Not ideal"},     {50, "Not ideal"}, {49, "Critical"},
      {1, "Critical"}, {0, "Non-Recoverable"}};
  for (const auto& [value, word] : words) {
    EXPECT_EQ(KRVO10LibraryHealthScore::GetHealth(value), word) << value;
  }
}

TEST(LibraryHealthScore, ReasonsInOrderUpToMax) {
  KRVO10LibraryHealthScore score;
  KRVO10LibraryHealth_Init(&score);
  const KRVO10LibraryHealthReason* found[kKRVO10HealthReasons];
  // 0x10006 has the bits 0x2, 0x4 and 0x10000. Reasons come out from the lowest bit up, as
  // pointers into the caller's array.
  ASSERT_EQ(score.GetReasons(0x10006, found, kKRVO10HealthReasons), 3u);
  EXPECT_STREQ(found[0]->text, "Overdue Volumes");
  EXPECT_EQ(found[0]->penalty, -20);
  EXPECT_STREQ(found[1]->text, "High Overdue Volumes");
  EXPECT_STREQ(found[2]->text, "Scratch Deficit");
  EXPECT_EQ(found[2]->penalty, -30);
  // With room for two the third reason is dropped, and the return value counts those stored, not
  // those found.
  EXPECT_EQ(score.GetReasons(0x10006, found, 2), 2u);
  uint32_t bits = 0x1;
  // Unlike Calculate, GetScore adds its bit to what the word already holds: 0x1 becomes 0x401. It
  // returns the penalty itself.
  EXPECT_EQ(KRVO10LibraryHealth_GetScore(&score, KRVO10HEALTH_DRALLERRORS, &bits), -100);
  EXPECT_EQ(bits, 0x401u);
  EXPECT_STREQ(score.reasons[0].text, "No Problem");
}
