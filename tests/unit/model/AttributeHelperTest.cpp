/*
 * Checks how an attribute value is shortened for display and where attribute records keep their
 * fields. Shortening returns a marked copy, so the cached value it came from must stay unchanged.
 * The layout test writes through setters and reads raw bytes, then does the reverse for the type
 * table, which pins the offsets from both sides.
 */
#include <gtest/gtest.h>

#include <string>

#include "KRVO10Attribute_Cache.h"
#include "KRVO10Attribute_Helper.h"

TEST(AttributeHelper, SafeTruncateMarksACopy) {
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  struct Case {
    // The dots take the last two bytes inside the width and the text after them stays, so width 10
    // replaces bytes 8 and 9 and the length remains 20.
    size_t width;
    std::string expected;
  } cases[] = {
      {10, "ABCDEFGH..KLMNOPQRST"},  // cut to 10 it reads ABCDEFGH..
      {4, "AB..EFGHIJKLMNOPQRST"},
      {3, twenty},   // too narrow for a mark
      {20, twenty},  // fits
      {25, twenty},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KRVO10Attribute_Helper_SafeTruncate(twenty, c.width), c.expected) << c.width;
  }
  EXPECT_EQ(twenty, "ABCDEFGHIJKLMNOPQRST");

  // A value held in a cache entry is left as it is.
  KRVO10AttributeEntry entry{};
  entry.setValue(twenty);
  const std::string marked = KRVO10Attribute_Helper_SafeTruncate(entry.value(), 10);
  EXPECT_EQ(marked.substr(0, 10), "ABCDEFGH..");
  EXPECT_EQ(entry.value(), twenty);

  // The dots never cut a character: one cut by them becomes dots too.
  EXPECT_EQ(KRVO10Attribute_Helper_SafeTruncate("M\xc3\xbcller-Sch\xc3\xa4"
                                                "fer",
                                                8)
                .substr(0, 8),
            "M\xc3\xbclle..");
  // The two-byte character sits at bytes 5 and 6, and the dots start at 6, so byte 5 becomes a dot
  // as well. The literal is split because F would otherwise be read as a further hex digit.
  EXPECT_EQ(KRVO10Attribute_Helper_SafeTruncate("ABCDE\xc3\xa9"
                                                "FGHIJ",
                                                8)
                .substr(0, 8),
            "ABCDE...");
  // Here a three-byte character fills bytes 4 to 6, which makes four dots.
  EXPECT_EQ(KRVO10Attribute_Helper_SafeTruncate("ABCD\xe2\x82\xac"
                                                "FGHIJ",
                                                8)
                .substr(0, 8),
            "ABCD....");
}

TEST(AttributeHelper, RecordLayouts) {
  KRVO10AttributeEntry entry{};
  entry.setVolumeId("VOL0000001");
  entry.setType(5);
  entry.setValue("POOL-A");
  EXPECT_EQ(entry.bytes[12], 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.bytes + 68), 6), "POOL-A");
  EXPECT_EQ(entry.body().value(), "POOL-A");

  KRVO10AttributeTypeTable table{};
  std::memcpy(table.bytes + 40, "Pool", 4);
  // Names are 56 bytes apart and numbered from 1, so number 200 starts at 40 + 199 * 56 = 11184.
  std::memcpy(table.bytes + 40 + 199 * 56, "Last", 4);
  EXPECT_EQ(table.name(1), "Pool");
  EXPECT_EQ(table.name(200), "Last");
  // Numbers outside 1 to 200 give an empty name.
  EXPECT_EQ(table.name(0), "");
  EXPECT_EQ(table.name(201), "");
}
