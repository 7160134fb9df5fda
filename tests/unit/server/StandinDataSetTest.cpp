// Data-set names of a volume at the byte level: List-DSN, Erase-DSN and Add-DSN.
#include "StandinFixture.h"
#include "StandinProcess.h"

using rawclient::Answer;
using rawclient::Bytes;
using rawclient::Key;
using rawclient::Text;

namespace {

// Zeros follow the 18-byte key up to offset 104, where the 256-byte name field starts.
Bytes AddRecord(const Bytes& key, const std::string& name) {
  Bytes record = key;
  record.resize(104, 0);
  const Bytes field = Text(name, 256);
  record.insert(record.end(), field.begin(), field.end());
  return record;  // 360 bytes
}

}  // namespace

// Function 75 lists the names of a volume, 77 adds one and 76 erases them.
TEST(StandinDataSet, AddListEraseAndDump) {
  vtest::TempDir dir;
  Standin server({"--dump", dir.File("dump.cfg")}, {}, vtest::FixturePath("dsn-basic.cfg"));
  ASSERT_TRUE(server.started());
  auto client = server.LoggedOn();
  const Bytes key = Key("C001", "LTO5", "VOL002");

  Answer a = client->Call(75, key);
  ASSERT_EQ(a.code, 0);
  EXPECT_EQ(a.count, 0u);

  const std::string longName(256, 'N');  // fills the field without a terminator
  ASSERT_EQ(AddRecord(key, "A.B").size(), 360u);
  EXPECT_EQ(client->Call(77, AddRecord(key, "A.B")).code, 0);
  EXPECT_EQ(client->Call(77, AddRecord(key, longName)).code, 0);
  a = client->Call(75, key);
  ASSERT_EQ(a.code, 0);
  ASSERT_EQ(a.count, 2u);
  ASSERT_EQ(a.recordLength, 336u);
  ASSERT_EQ(a.data.size(), 672u);
  EXPECT_EQ(a.text(8, 256), "A.B");
  // The second record starts at 336, and the name sits at offset 8 of its record.
  EXPECT_EQ(a.text(336 + 8, 256), longName);

  // The dump is loaded while the server still runs and before the erase, so it must already hold
  // both names in the order they were added. It is read with the fixture loader, which shows that
  // a dump has the fixture format.
  standin::State st;
  std::string error;
  ASSERT_TRUE(standin::LoadFixture(dir.File("dump.cfg"), st, error)) << error;
  EXPECT_EQ(st.dataSets.at(standin::VolumeKey("C001", "LTO5", "VOL002")),
            (std::vector<std::string>{"A.B", longName}));

  // The key alone is sent, and both names go at once.
  EXPECT_EQ(client->Call(76, key).code, 0);
  EXPECT_EQ(client->Call(75, key).count, 0u);

  // A well-formed key of a volume that does not exist gives 4.
  const Bytes unknown = Key("C001", "LTO5", "NOPE");
  EXPECT_EQ(client->Call(75, unknown).code, 4);
  EXPECT_EQ(client->Call(76, unknown).code, 4);
  EXPECT_EQ(client->Call(77, AddRecord(unknown, "X")).code, 4);
  // One byte short of the 18-byte key, and below of the 360-byte record, gives 14 instead.
  EXPECT_EQ(client->Call(75, Bytes(17, 0)).code, 14);
  EXPECT_EQ(client->Call(77, Bytes(359, 0)).code, 14);
}
