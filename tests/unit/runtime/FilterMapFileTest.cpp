/*
 * Loads string maps from small files and checks the items together with the messages logged on the
 * way. Each test writes map.txt, loads it into the fixture's table and reads the table up to its
 * null key. The fixture unloads the table at the end, so a test has to unload by itself only when
 * it wants to load the table again.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "FileLogCapture.h"
#include "Harness.h"
#include "QelUtilities.h"

namespace {

struct Item {
  std::string key;
  std::string value;
  bool operator==(const Item&) const = default;
};

// A null key ends the table, so a table of 8 entries holds at most 7 items. The texts are copied
// and stay valid after the table is unloaded.
std::vector<Item> Items(const QelMapString2String* table) {
  std::vector<Item> items;
  for (; table->key != nullptr; ++table) items.push_back({table->key, table->value});
  return items;
}

class MapFileTest : public testing::Test {
 protected:
  // This also runs after a test that has unloaded the table itself or whose last load failed; in
  // both cases the first key is already null.
  void TearDown() override { QelMap_String2String_UnLoad(table); }

  // Every call uses the same file name, so a path from an earlier call also leads to the newer
  // content. CapacityAndListing relies on this.
  std::string Write(const std::string& content) {
    const std::string path = dir.File("map.txt");
    vtest::WriteFile(path, content);
    return path;
  }

  // The map's own messages (number 0) and the file's opening and closing lines.
  std::string Messages() {
    std::istringstream lines(log.Text());
    std::string line, kept;
    while (std::getline(lines, line)) {
      // The search from position 0 tests for a prefix only. The file information lines in between
      // are dropped, since their times differ from run to run.
      if (line.rfind("QVM000", 0) == 0 || line.find(" Opening ") != line.npos ||
          line.find(" Closing ") != line.npos) {
        kept += line + "\n";
      }
    }
    return kept;
  }

  vtest::TempDir dir;
  FileLogCapture log;
  QelMapString2String table[8];
};

TEST_F(MapFileTest, LinesCommentsAndSeparators) {
  // The first equals sign, blank or tab ends the key. Blanks after it and at the end of the line
  // are dropped, as is a carriage return. Just one equals sign is consumed, so "ACCT4==x = y" has
  // the value "=x = y", and a line without a separator is a key with an empty value.
  const std::string path = Write(
      "# customer map\n"
      "\n"
      "ACCT1=ACME\n"
      "ACCT2 BANK  \r\n"
      "ACCT3\t  CORP\t\n"
      "ACCT4==x = y\n"
      "BARE\n"
      "LONG=" +
      std::string(2000, 'v') +
      "\n"
      "AFTER=kept");
  ASSERT_TRUE(QelMap_String2String_Load(path.c_str(), "Customer Mapping", &log.ctl, table, 8));
  // A line longer than 1023 characters is cut there with a warning; its rest is not read as a
  // line.
  const std::vector<Item> expected = {
      {"ACCT1", "ACME"},   {"ACCT2", "BANK"}, {"ACCT3", "CORP"},
      {"ACCT4", "=x = y"}, {"BARE", ""},      {"LONG", std::string(1018, 'v')},
      {"AFTER", "kept"},
  };
  EXPECT_EQ(Items(table), expected);
  EXPECT_EQ(Messages(), "QVM001N Opening Customer Mapping file: " + path + "\n" +
                            "QVM000W Line 8 is longer than 1023 characters: the rest of it is "
                            "ignored\n"
                            "QVM001N Closing file: Customer Mapping\n" +
                            "QVM000N Total item(s) loaded into map=7\n");
  const char* value = nullptr;
  EXPECT_TRUE(QelMap_String2String_Get(table, "ACCT2", &value, 0));
  EXPECT_STREQ(value, "BANK");
  EXPECT_EQ(QelMap_String2String_UnLoad(table), 0);
  EXPECT_EQ(table[0].key, nullptr);
}

TEST_F(MapFileTest, CapacityAndListing) {
  // Seven items fill a table of eight entries, and the dash lists them.
  std::string content;
  for (int i = 1; i <= 7; ++i) content += "K" + std::to_string(i) + "=V" + std::to_string(i) + "\n";
  const std::string path = Write(content);
  // The leading dash asks for the listing and is not part of the file name. The table size passed
  // includes the closing entry.
  ASSERT_TRUE(QelMap_String2String_Load(("-" + path).c_str(), "Map", &log.ctl, table, 8));
  EXPECT_EQ(Items(table).size(), 7u);
  std::string listing = "QVM000N Total item(s) loaded into map=7\nQVM000N ---Listing items:\n";
  for (int i = 1; i <= 7; ++i) {
    listing += "QVM000N ------00000" + std::to_string(i) + ": Key(K" + std::to_string(i) + ")\n";
    listing += "QVM000N ------00000" + std::to_string(i) + ": Value(V" + std::to_string(i) + ")\n";
  }
  EXPECT_NE(Messages().find(listing), std::string::npos) << Messages();

  // One more item line than there is room for loads nothing.
  QelMap_String2String_UnLoad(table);
  // A log of its own keeps the messages of the first load out of the check.
  FileLogCapture overflowLog;
  Write(content + "# comments do not count\nK8=V8\n");
  // K8 is the eighth item for seven places; the comment line takes none. The load fails as a
  // whole, and the first seven items are not left in the table.
  EXPECT_FALSE(QelMap_String2String_Load(path.c_str(), "Map", &overflowLog.ctl, table, 8));
  EXPECT_EQ(table[0].key, nullptr);
  EXPECT_NE(
      overflowLog.Text().find("QVM000E You have exceeded the maximum allowable map items of 7\n"),
      std::string::npos);
}

TEST_F(MapFileTest, ListingEscapesControlCharacters) {
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
  // and the A would become part of it.
  const std::string path = Write(
      "K\x01"
      "A=V\x1b[2J\rX\n");
  ASSERT_TRUE(QelMap_String2String_Load(("-" + path).c_str(), "Map", &log.ctl, table, 8));
  // The table keeps the raw bytes; the escaping applies to the listing alone.
  EXPECT_EQ(Items(table), (std::vector<Item>{{"K\x01"
                                              "A",
                                              "V\x1b[2J\rX"}}));
  EXPECT_NE(Messages().find("QVM000N ------000001: Key(K\\x01A)\n"
                            "QVM000N ------000001: Value(V\\x1b[2J\\rX)\n"),
            std::string::npos)
      << Messages();
}

TEST_F(MapFileTest, RefusedInputs) {
  const std::string path = Write("A=1\n");
  // One entry has room for the closing null key and no item, so the load is refused. Two entries
  // are enough for the same file below.
  EXPECT_FALSE(QelMap_String2String_Load(path.c_str(), "Map", &log.ctl, table, 1));
  EXPECT_FALSE(QelMap_String2String_Load("", "Map", &log.ctl, table, 8));
  // A dash alone leaves no file name, just like the empty string before it.
  EXPECT_FALSE(QelMap_String2String_Load("-", "Map", &log.ctl, table, 8));
  EXPECT_FALSE(QelMap_String2String_Load(dir.File("missing").c_str(), "Map", &log.ctl, table, 8));
  EXPECT_EQ(table[0].key, nullptr);
  // Without a batch record the load is silent.
  EXPECT_TRUE(QelMap_String2String_Load(path.c_str(), "Map", nullptr, table, 2));
  EXPECT_EQ(Items(table), (std::vector<Item>{{"A", "1"}}));
}

}  // namespace
