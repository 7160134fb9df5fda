#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "KRVO10ZoneSlot.h"

namespace {

class ZoneSlot : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("KRVOLEVELNAMES");
    unsetenv("KRVONOLEVELSLOT");
  }
  void TearDown() override { SetUp(); }
};

TEST_F(ZoneSlot, FormatsPlainAndTwoLevelValues) {
  EXPECT_EQ(KRVO10ZoneSlotFormat(15), "15");
  EXPECT_EQ(KRVO10ZoneSlotFormat(0), "0");
  EXPECT_EQ(KRVO10ZoneSlotFormat(KRVO10ZoneSlotMake(3, 12)), "3.12");
  // Printed as a plain number, not as level 32767 and slot 65535.
  EXPECT_EQ(KRVO10ZoneSlotFormat(2147483647), "214748364");  // cut to 9 characters
  // Being set is enough: an empty value already drops the slot.
  setenv("KRVONOLEVELSLOT", "", 1);
  EXPECT_EQ(KRVO10ZoneSlotFormat(KRVO10ZoneSlotMake(3, 12)), "3");
  EXPECT_EQ(KRVO10ZoneSlotFormat(15), "15");
}

TEST_F(ZoneSlot, LevelNames) {
  struct Case {
    const char* names;
    bool levelOnly;
    int32_t value;
    const char* text;
  };
  // Names count from 1, so level 2 of "A,B,C" is B. Level 4 has no name: it falls back to "4.7"
  // with the slot, but gives "Bad-Index" without it.
  const Case cases[] = {
      {"A,B,C", false, KRVO10ZoneSlotMake(2, 7), "B.7"},
      {"A,B,C", true, KRVO10ZoneSlotMake(2, 7), "B"},
      {"A,B,C", true, KRVO10ZoneSlotMake(4, 7), "Bad-Index"},
      {"A,B,C", false, KRVO10ZoneSlotMake(4, 7), "4.7"},
      {"", true, KRVO10ZoneSlotMake(1, 7), "Bad-Index"},
      {"", false, KRVO10ZoneSlotMake(1, 7), "1.7"},
      {"Shelf-Twelve,B", false, KRVO10ZoneSlotMake(1, 5), "Shelf-Twe"},
      {"Shelf-Twelve,B", true, KRVO10ZoneSlotMake(1, 5), "Shelf-Twe"},
      {"A,B,C", false, 42, "42"},
  };
  for (const auto& c : cases) {
    setenv("KRVOLEVELNAMES", c.names, 1);
    // The unset branch matters because an earlier row may have left the variable set.
    if (c.levelOnly)
      setenv("KRVONOLEVELSLOT", "1", 1);
    else
      unsetenv("KRVONOLEVELSLOT");
    EXPECT_EQ(KRVO10ZoneSlotFormat(c.value), c.text) << c.names << " " << c.value;
  }
}

TEST_F(ZoneSlot, OlderFormatterIgnoresNames) {
  // With these settings the newer formatter would give "B" for the same value.
  setenv("KRVOLEVELNAMES", "A,B", 1);
  setenv("KRVONOLEVELSLOT", "1", 1);
  EXPECT_EQ(KRVOZoneSlotFormat(KRVO10ZoneSlotMake(2, 7)), "2.7");
  EXPECT_EQ(KRVOZoneSlotFormat(99), "99");
}

TEST_F(ZoneSlot, Split) {
  // Starting at -1 shows that the expected level 0 was really written.
  int32_t level = -1, slot = -1;
  KRVO10ZoneSlotSplit(42, &level, &slot);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(slot, 42);
  KRVO10ZoneSlotSplit(KRVO10ZoneSlotMake(3, 12), &level, &slot);
  EXPECT_EQ(level, 3);
  EXPECT_EQ(slot, 12);
  KRVO10ZoneSlotSplit(INT32_MIN, &level, &slot);  // no overflow
  EXPECT_EQ(level, 0x8000);
  EXPECT_EQ(slot, 0);
}

TEST_F(ZoneSlot, CompareIsATotalOrder) {
  // The level decides first: slot 20 on level 1 sorts before slot 3 on level 2.
  EXPECT_LT(KRVO10ZoneSlotCompare(KRVO10ZoneSlotMake(1, 20), KRVO10ZoneSlotMake(2, 3)), 0);
  EXPECT_LT(KRVO10ZoneSlotCompare(KRVO10ZoneSlotMake(2, 3), KRVO10ZoneSlotMake(2, 4)), 0);
  EXPECT_GT(KRVO10ZoneSlotCompare(KRVO10ZoneSlotMake(2, 4), KRVO10ZoneSlotMake(2, 3)), 0);
  EXPECT_EQ(KRVO10ZoneSlotCompare(7, 7), 0);
  // Values far apart would overflow a subtraction.
  EXPECT_LT(KRVO10ZoneSlotCompare(0, 2147483647), 0);
  EXPECT_GT(KRVO10ZoneSlotCompare(INT32_MIN, 2147483647), 0);

  std::vector<int32_t> values = {INT32_MIN,
                                 2147483647,
                                 0,
                                 5,
                                 -5,
                                 KRVO10ZoneSlotMake(2, 3),
                                 KRVO10ZoneSlotMake(1, 20),
                                 KRVO10ZoneSlotMake(2, 4),
                                 1,
                                 KRVO10ZoneSlotMake(1, 0xFFFF),
                                 -1,
                                 65536};
  for (int32_t a : values) {
    EXPECT_EQ(KRVO10ZoneSlotCompare(a, a), 0);
    for (int32_t b : values) {
      int ab = KRVO10ZoneSlotCompare(a, b), ba = KRVO10ZoneSlotCompare(b, a);
      // Swapping the arguments must swap the sign.
      EXPECT_EQ(ab > 0, ba < 0) << a << " " << b;
      if (a != b) {
        EXPECT_NE(ab, 0) << a << " " << b;
      }
      for (int32_t c : values) {
        // Transitivity, tried on every triple of the list.
        if (ab < 0 && KRVO10ZoneSlotCompare(b, c) < 0) {
          EXPECT_LT(KRVO10ZoneSlotCompare(a, c), 0);
        }
      }
    }
  }
  std::sort(values.begin(), values.end(),
            [](int32_t a, int32_t b) { return KRVO10ZoneSlotCompare(a, b) < 0; });
  // This is neither signed order, which would put INT32_MIN first, nor unsigned order, which would
  // put -1 last.
  EXPECT_EQ(values.front(), 0);
  EXPECT_EQ(values.back(), INT32_MIN);
}

}  // namespace
