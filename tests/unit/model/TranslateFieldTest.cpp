/*
 * Tests the translation of an identifier field by a list of filter and value pairs in a libconfig
 * tree. The fixture parses the rules, and Apply runs one identifier through them in a NUL-padded
 * field, checks the return code and gives back the field's new content. The first entry that has
 * both parts and matches is used; without one the field stays unchanged and the result is 0.
 */
#include <gtest/gtest.h>
#include <libconfig.h>

#include <cstring>
#include <string>

#include "KRVO10TraverseVolumes.h"

namespace {

class TranslateField : public ::testing::Test {
 protected:
  void SetUp() override {
    config_init(&tree);
    ASSERT_EQ(config_read_string(&tree, R"(
      rule = {
        translation_id = (
          { filter = "A*"; },                  # no value: passed over
          { value = "NOFILTER"; },              # no filter: passed over
          { filter = "A*"; value = "Z^*"; },
          { filter = "B?"; value = "LONGERTHANFOUR"; },
          { filter = "V*"; value = "*-*"; }
        );
        other = ( { filter = "*"; value = "OTHER"; } );
      };
    )"),
              CONFIG_TRUE);
    // Points into the tree, so it is valid only until config_destroy.
    rule = config_lookup(&tree, "rule");
  }
  void TearDown() override { config_destroy(&tree); }

  std::string Apply(const char* path, std::string id, size_t width, int expected) {
    char field[10];
    std::memset(field, 0, sizeof field);
    std::memcpy(field, id.data(), std::min(id.size(), width));
    EXPECT_EQ(KRVO10TraveseVolumes_TranslateField(path, rule, field, width), expected) << id;
    return std::string(field, strnlen(field, width));
  }

  config_t tree;
  config_setting_t* rule = nullptr;
};

}  // namespace

TEST_F(TranslateField, FirstCompleteMatchingEntryApplies) {
  EXPECT_EQ(Apply("translation_id", "AB", 4, 1), "ZAB");
  EXPECT_EQ(Apply("translation_id", "B1", 4, 1), "LONG");  // cut to the width
  // Each "*" in the value stands for the identifier: "V0001-V0001" has 11 characters and is cut to
  // 10.
  EXPECT_EQ(Apply("translation_id", "V0001", 10, 1), "V0001-V000");
  EXPECT_EQ(Apply("translation_id", "CD", 4, 0), "CD");
  EXPECT_EQ(Apply("other", "CD", 4, 1), "OTHE");
  EXPECT_EQ(Apply("missing", "CD", 4, 0), "CD");
  char field[4] = {'A', 'B', 0, 0};
  EXPECT_EQ(KRVO10TraveseVolumes_TranslateField("translation_id", nullptr, field, 4), 0);
}

TEST_F(TranslateField, FullWidthIdentifierIsMatchedAtItsWidth) {
  // "B?" must not match a four-character identifier without terminator.
  EXPECT_EQ(Apply("translation_id", "B123", 4, 0), "B123");
}
