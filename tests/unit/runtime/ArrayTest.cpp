#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "QelArray.h"

namespace {

struct Item {
  char key[4];
  int value;
  char* owned;  // heap text owned by the array
  char* other;  // second owned field
};

Item MakeItem(const char* key, int value, const char* owned = nullptr,
              const char* other = nullptr) {
  Item item{};
  memcpy(item.key, key, strnlen(key, sizeof item.key));
  item.value = value;
  item.owned = owned ? strdup(owned) : nullptr;
  item.other = other ? strdup(other) : nullptr;
  return item;
}

QelArray MakeArray(uint32_t initialCount = 0, uint32_t step = 10) {
  QelArray array;
  EXPECT_TRUE(QelArray_Init(array, sizeof(Item), initialCount, step, offsetof(Item, key), 4));
  return array;
}

int ByValue(const void* a, const void* b) {
  const int x = static_cast<const Item*>(a)->value;
  const int y = static_cast<const Item*>(b)->value;
  return (x > y) - (x < y);
}

TEST(QelArray, GrowthInStepsAndZeroedSlots) {
  QelArray empty = MakeArray(0, 100);
  EXPECT_EQ(empty.capacity, 0u);
  EXPECT_TRUE(empty.storage.empty());
  EXPECT_EQ(empty.Get(0, false), nullptr);
  const Item item = MakeItem("A", 1);
  ASSERT_TRUE(empty.Append(&item));
  EXPECT_EQ(empty.capacity, 100u);  // the first append allocates one step

  QelArray preset = MakeArray(1000, 100);
  EXPECT_EQ(preset.capacity, 1100u);
  EXPECT_EQ(preset.count, 0u);
  // Between count and capacity: an address of a slot never set, zeroed.
  const Item* unset = static_cast<Item*>(preset.Get(500, false));
  ASSERT_NE(unset, nullptr);
  EXPECT_EQ(unset->value, 0);
  EXPECT_EQ(preset.Get(1100, false), nullptr);
  ASSERT_NE(preset.Get(1100, true), nullptr);
  EXPECT_EQ(preset.capacity, 1200u);

  QelArray zeroStep;
  ASSERT_TRUE(QelArray_Init(zeroStep, sizeof(Item), 0, 0, 0, 4));
  EXPECT_EQ(zeroStep.growthStep, 1u);

  QelArray bad;
  EXPECT_FALSE(QelArray_Init(bad, 0, 0, 1, 0, 0));
  EXPECT_FALSE(QelArray_Init(bad, 8, 0, 1, 6, 4));  // key beyond the element
}

TEST(QelArray, SetCountsEachSlotOnce) {
  QelArray array = MakeArray();
  const Item a = MakeItem("A", 1);
  const Item b = MakeItem("B", 2);
  ASSERT_TRUE(array.Append(&a));
  ASSERT_TRUE(array.Append(&b));
  // Overwriting a set slot keeps the count.
  const Item c = MakeItem("C", 3);
  ASSERT_TRUE(array.Set(0, false, &c));
  EXPECT_EQ(array.count, 2u);
  EXPECT_EQ(array.At<Item>(0)->value, 3);
  // A slot beyond the capacity needs grow.
  EXPECT_FALSE(array.Set(25, false, &c));
  EXPECT_EQ(array.count, 2u);
  // Setting past the count makes the count index + 1; skipped slots read as zero.
  ASSERT_TRUE(array.Set(25, true, &c));
  EXPECT_EQ(array.count, 26u);
  EXPECT_EQ(array.capacity, 30u);
  EXPECT_EQ(array.At<Item>(10)->value, 0);
  // An element taken from the array itself survives the growth of the storage.
  ASSERT_TRUE(array.Set(1000, true, array.At<Item>(25)));
  EXPECT_EQ(array.At<Item>(1000)->value, 3);
}

TEST(QelArray, SortAndSearchByKeyAndComparator) {
  QelArray array = MakeArray();
  const char* keys[] = {"MED", "ZZZ", "AAA",
                        "\xff"
                        "AA",
                        "AAB"};
  for (int i = 0; i < 5; ++i) {
    const Item item = MakeItem(keys[i], 10 - i);
    ASSERT_TRUE(array.Append(&item));
  }
  array.Sort();
  const char* sorted[] = {"AAA", "AAB", "MED", "ZZZ",
                          "\xff"
                          "AA"};  // unsigned bytes
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(std::string(array.At<Item>(i)->key, 3), sorted[i]);

  for (const char* key : sorted) {
    const Item probe = MakeItem(key, 0);
    const auto* found = static_cast<Item*>(array.BSearch(&probe));
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(memcmp(found->key, probe.key, 4), 0);
  }
  const Item missing = MakeItem("NOPE", 0);
  EXPECT_EQ(array.BSearch(&missing), nullptr);

  array.QSort(ByValue);
  for (uint32_t i = 1; i < 5; ++i) {
    EXPECT_LT(array.At<Item>(i - 1)->value, array.At<Item>(i)->value);
  }
  const Item probe = MakeItem("", 8);
  const auto* found = static_cast<Item*>(array.BSearch(&probe, ByValue));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(found->key, 3), "AAA");

  QelArray empty = MakeArray();
  EXPECT_EQ(empty.BSearch(&probe), nullptr);
  EXPECT_EQ(empty.BSearch(&probe, ByValue), nullptr);
  empty.Sort();  // nothing to sort, no storage to touch
}

TEST(QelArray, TermFreesOwnedFieldsOnce) {
  // Leaks or double frees show under the sanitizer build.
  QelArray array = MakeArray(0, 4);
  array.ownedFields[0] = offsetof(Item, owned);
  array.ownedFields[1] = offsetof(Item, other);
  for (int i = 0; i < 10; ++i) {
    const Item item = MakeItem("K", i, i % 2 ? "text" : nullptr, i % 3 ? "more" : nullptr);
    ASSERT_TRUE(array.Append(&item));
  }
  // A slot left unset between elements holds no pointers.
  const Item last = MakeItem("L", 99, "last");
  ASSERT_TRUE(array.Set(20, true, &last));
  array.Sort();
  EXPECT_TRUE(array.Term());
  EXPECT_EQ(array.count, 21u);  // the count stays
  EXPECT_EQ(array.capacity, 0u);
  EXPECT_TRUE(array.storage.empty());
  EXPECT_TRUE(array.Term());  // twice is harmless

  // Reuse after Init, and an array left to its destructor frees its fields too.
  ASSERT_TRUE(QelArray_Init(array, sizeof(Item), 0, 4, 0, 4));
  array.ownedFields[0] = offsetof(Item, owned);
  const Item kept = MakeItem("K", 1, "kept");
  ASSERT_TRUE(array.Append(&kept));
}

}  // namespace
