/*
 * Checks how a text is compared with the keys of a QelMap table and which entry a lookup returns.
 * A lookup goes from the front to the entry with the null key, takes the first key that fits under
 * the given mode and hands its values to the caller.
 */
#include <gtest/gtest.h>

#include <string>

#include "QelUtilities.h"

namespace {

// "CSV" and "csv" differ only in case, so the value returned shows which comparison was used: 1
// without regard to case, 3 when exact.
const QelMapString2Int kFormats[] = {
    {"TEXT", 0, 10}, {"CSV", 1, 11}, {"LTO*", 2, 12}, {"csv", 3, 13}, {nullptr, 0, 0},
};

TEST(QelMap, CompareModes) {
  const struct {
    const char* text;
    const char* key;
    int mode;
    bool equal;
  } cases[] = {
      {"csv", "CSV", QELMAP_NOCASE, true},
      {"csvx", "CSV", QELMAP_NOCASE, false},
      {"", "", QELMAP_NOCASE, true},
      {"csv", "CSV", 0, false},
      {"CSV", "CSV", 1, true},
      {"LTO4", "LTO*", QELMAP_FILTER, true},
      {"LTO*", "LTO*", 0, true},
      {"lto4", "LTO*", QELMAP_FILTER, false},
      {"LTO4", "LTO*", 0, false},
  };
  for (const auto& c : cases) {
    // The order of arguments matters in filter mode, where the key is the pattern and the text is
    // matched against it.
    EXPECT_EQ(QelMap_Compare(c.text, c.key, c.mode), c.equal)
        << c.text << " / " << c.key << " mode " << c.mode;
  }
}

TEST(QelMap, FirstEqualEntryWins) {
  // No entry holds -7, so a failed lookup that wrote to the output would be noticed.
  int out[2] = {-7, -7};
  EXPECT_TRUE(QelMap_String2Int_Get(kFormats, "csv", out, QELMAP_NOCASE));
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 11);
  EXPECT_TRUE(QelMap_String2Int_Get(kFormats, "csv", out, 0));
  EXPECT_EQ(out[0], 3);
  for (const char* text : {"LTO", "LTO4", "LTO-ULTRIUM"}) {
    EXPECT_TRUE(QelMap_String2Int_Get(kFormats, text, out, QELMAP_FILTER)) << text;
    EXPECT_EQ(out[0], 2);
  }
  out[0] = out[1] = -7;
  EXPECT_FALSE(QelMap_String2Int_Get(kFormats, "PDF", out, QELMAP_NOCASE));
  EXPECT_EQ(out[0], -7);  // unchanged
  EXPECT_EQ(out[1], -7);

  int target = 5;
  const QelMapString2Ptr pointers[] = {{"T", &target}, {nullptr, nullptr}};
  void* found = nullptr;
  EXPECT_TRUE(QelMap_String2Ptr_Get(pointers, "t", &found, QELMAP_NOCASE));
  EXPECT_EQ(found, &target);
  EXPECT_FALSE(QelMap_String2Ptr_Get(pointers, "x", &found, 0));

  const QelMapString2String texts[] = {{"A*", "first"}, {"AB", "second"}, {nullptr, nullptr}};
  const char* value = nullptr;
  // "A*" stands first and hides "AB" in filter mode. The exact mode takes the star literally and
  // goes on to the second entry.
  EXPECT_TRUE(QelMap_String2String_Get(texts, "AB", &value, QELMAP_FILTER));
  EXPECT_STREQ(value, "first");
  EXPECT_TRUE(QelMap_String2String_Get(texts, "AB", &value, 0));
  EXPECT_STREQ(value, "second");
}

}  // namespace
