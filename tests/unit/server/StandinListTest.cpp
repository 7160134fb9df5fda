// Lists over real sockets: order, record lengths, excluded counts and the flag mask.
#include "StandinProcess.h"

using rawclient::Answer;
using rawclient::Bytes;
using rawclient::Text;

namespace {

// Asks a running server for its lists and checks the order, length and content of the fixed-size
// records that come back. A test sends a function number with a key built from padded fields, then
// reads the records by byte offset; this helper collects one text field from every record of an
// answer. The test class starts a server and logs on before each test, so the tests share no
// server state. The expected values come from the basic fixture.
std::vector<std::string> Ids(const Answer& a, size_t offset, size_t width) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < a.count; ++i) {
    Bytes r = a.record(i);
    std::string id(reinterpret_cast<const char*>(r.data()) + offset, width);
    // Cuts at the first zero byte. A text that fills its field has none, and find then returns
    // npos, which keeps the full width.
    out.push_back(id.substr(0, id.find('\0')));
  }
  return out;
}

Bytes Pair(const std::string& customer, const std::string& media) {
  // Both fields are padded to four bytes, so the media always starts at byte 4, whatever the
  // length of the customer.
  Bytes b = Text(customer, 4), m = Text(media, 4);
  b.insert(b.end(), m.begin(), m.end());
  return b;
}

class StandinList : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs without a
    // connection.
    ASSERT_TRUE(server_.started());
    client_ = server_.LoggedOn();
  }
  Standin server_{{}};
  // Declared after the server, hence destroyed first: the connection closes before the server
  // goes.
  std::unique_ptr<rawclient::Client> client_;
};

TEST_F(StandinList, CustomersAndMediaInIdentifierOrder) {
  Answer a = client_->Call(3, {}, 4);
  ASSERT_EQ(a.code, 0);
  EXPECT_EQ(a.recordLength, 336u);
  EXPECT_EQ(a.data.size(), 3u * 336);
  EXPECT_EQ(a.excluded, 0u);
  EXPECT_EQ(a.available, 3u);
  // The hidden customer is listed too and is not counted as excluded.
  EXPECT_EQ(Ids(a, 0, 4), (std::vector<std::string>{"C001", "C002", "HIDE"}));
  EXPECT_EQ(Ids(a, 40, 40)[0], "First customer");
  EXPECT_EQ(rawclient::Get32(a.record(0), 300), 3u);
  EXPECT_EQ(a.record(2)[320], 0x08);  // hidden

  a = client_->Call(8, Text("C001", 4), 4);
  ASSERT_EQ(a.code, 0);
  EXPECT_EQ(a.recordLength, 600u);
  EXPECT_EQ(Ids(a, 4, 4), (std::vector<std::string>{"LTO5", "LTO6"}));
  EXPECT_EQ(Ids(a, 0, 4), (std::vector<std::string>{"C001", "C001"}));
  EXPECT_EQ(Ids(a, 44, 20)[0], "LTO-5 cartridges");
  EXPECT_EQ(client_->Call(8, Text("NONE", 4), 4).code, 2);
  // C003 is not among the three customers, so it gets the same code as any unknown name.
  EXPECT_EQ(client_->Call(8, Text("C003", 4), 4).code, 2);
}

TEST_F(StandinList, VolumesInIdentifierOrderWithTheFlagMask) {
  Answer a = client_->Call(13, Pair("C001", "LTO5"), 4);
  ASSERT_EQ(a.code, 0);
  EXPECT_EQ(a.recordLength, 312u);
  EXPECT_EQ(Ids(a, 0, 10), (std::vector<std::string>{"BOX0001", "VOL001", "VOL002", "VOL003"}));
  EXPECT_EQ(a.excluded, 0u);
  // The body follows 12 bytes in: current repository at body 120.
  EXPECT_EQ(Ids(a, 12 + 120, 4)[1], "LIB1");
  // Slot 55, at byte 136 of the record.
  EXPECT_EQ(rawclient::Get32(a.record(1), 12 + 124), 55u);

  // Flag 128: keep the volumes whose flags hold every bit of the mask.
  a = client_->Call(13, Pair("C001", "LTO5"), 132, 0x40);  // M
  // 132 is 128 plus 4. Two of four volumes pass, and count plus excluded makes up available.
  EXPECT_EQ(Ids(a, 0, 10), (std::vector<std::string>{"VOL002", "VOL003"}));
  EXPECT_EQ(a.excluded, 2u);
  EXPECT_EQ(a.available, 4u);
  // 0x50 is 0x40 for M plus 0x10 for D. VOL003 has M alone, so it drops out: one shared bit is not
  // enough.
  a = client_->Call(13, Pair("C001", "LTO5"), 132, 0x50);  // M and D
  EXPECT_EQ(Ids(a, 0, 10), (std::vector<std::string>{"VOL002"}));
  EXPECT_EQ(a.excluded, 3u);
  // Without flag 128 the argument is not a mask.
  a = client_->Call(13, Pair("C001", "LTO5"), 4, 0x40);
  EXPECT_EQ(a.count, 4u);

  a = client_->Call(13, Pair("C001", "LTO6"), 4);
  // The same volume name also exists under LTO5; customer, media and name together form the key.
  EXPECT_EQ(Ids(a, 0, 10), (std::vector<std::string>{"VOL001"}));
  EXPECT_EQ(client_->Call(13, Pair("C001", "NONE"), 4).code, 3);
  // An unknown customer gives 2, even with a media name that exists elsewhere; a known customer
  // with unknown media gives 3.
  EXPECT_EQ(client_->Call(13, Pair("C009", "LTO5"), 4).code, 2);
}

TEST_F(StandinList, RepositoriesSharedAndOwn) {
  Answer a = client_->Call(20, Pair("C001", "LTO5"), 4);
  ASSERT_EQ(a.code, 0);
  EXPECT_EQ(a.recordLength, 3164u);
  // LIB1 appears for both media, VLT1 for LTO5 alone.
  EXPECT_EQ(Ids(a, 0, 4), (std::vector<std::string>{"INIT", "LIB1", "VLT1"}));
  Bytes lib = a.record(1);
  EXPECT_EQ(rawclient::Get32(lib, 60), 100u);
  EXPECT_EQ(lib[64], 0x80);  // primary
  EXPECT_EQ(rawclient::Get32(lib, 68), 1u);
  // Zone entries are 12 bytes apart, so 68 and 80 hold the first two zone numbers.
  EXPECT_EQ(rawclient::Get32(lib, 80), 2u);
  a = client_->Call(20, Pair("C001", "LTO6"), 4);
  EXPECT_EQ(Ids(a, 0, 4), (std::vector<std::string>{"INIT", "LIB1"}));
}

TEST_F(StandinList, ClustersContainersAndContents) {
  Answer a = client_->Call(56, Text("C002", 4), 4);
  ASSERT_EQ(a.code, 0);
  EXPECT_EQ(a.recordLength, 160u);
  ASSERT_EQ(a.count, 2u);
  EXPECT_EQ(rawclient::Get32(a.record(0), 0), 2u);
  EXPECT_EQ(Ids(a, 44, 80), (std::vector<std::string>{"CLUSTER_A", "CLUSTER_B"}));

  a = client_->Call(108);
  ASSERT_EQ(a.code, 0);
  EXPECT_EQ(a.recordLength, 24u);
  ASSERT_EQ(a.count, 1u);
  EXPECT_EQ(rawclient::Get32(a.record(0), 0), 7u);
  // The key follows the four-byte number and is 18 bytes long: 4 for customer, 4 for media, 10 for
  // volume.
  EXPECT_EQ(Bytes(a.data.begin() + 4, a.data.begin() + 22),
            rawclient::Key("C001", "LTO5", "BOX0001"));

  Bytes seven(4, 0);
  rawclient::Put32(seven, 0, 7);
  a = client_->Call(95, seven, 4);
  ASSERT_EQ(a.code, 0);
  EXPECT_EQ(a.recordLength, 18u);
  ASSERT_EQ(a.count, 1u);
  EXPECT_EQ(a.data, rawclient::Key("C001", "LTO5", "VOL002"));
  // The opposite direction: from the number to the volume that is the container, not to its
  // contents.
  a = client_->Call(89, seven);
  EXPECT_EQ(a.data, rawclient::Key("C001", "LTO5", "BOX0001"));
  Bytes eight(4, 0);
  rawclient::Put32(eight, 0, 8);
  EXPECT_EQ(client_->Call(95, eight, 4).code, 80);
  EXPECT_EQ(client_->Call(89, eight).code, 80);
}

TEST_F(StandinList, AttributesAndTypeNames) {
  Bytes key = Pair("C001", "LTO5");
  // Adds four zero bytes at offset 8 for the attribute type, so the first call asks for type 0 and
  // the later one for type 5.
  key.resize(12, 0);
  Answer a = client_->Call(88, key);
  ASSERT_EQ(a.code, 0);
  EXPECT_EQ(a.recordLength, 324u);
  EXPECT_EQ(Ids(a, 0, 10), (std::vector<std::string>{"VOL001", "VOL002"}));
  // The text takes the last 256 bytes of the record: 68 + 256 = 324.
  EXPECT_EQ(Ids(a, 68, 256), (std::vector<std::string>{"first volume", "second volume"}));
  rawclient::Put32(key, 8, 5);
  a = client_->Call(88, key);
  EXPECT_EQ(Ids(a, 68, 256), (std::vector<std::string>{"POOL-A"}));
  EXPECT_EQ(rawclient::Get32(a.record(0), 12), 5u);

  a = client_->Call(97, Text("C001", 4));
  ASSERT_EQ(a.code, 0);
  ASSERT_EQ(a.data.size(), 11236u);
  // Type n has its name at 40 + (n - 1) * 56, so type 5 is at 264. Steps of 56 for 200 types plus
  // 36 bytes give the 11236 above. Type 1 has no name and reads as empty.
  EXPECT_EQ(a.text(40 + 4 * 56, 40), "Pool");
  EXPECT_EQ(a.text(40, 40), "");
}

}  // namespace
