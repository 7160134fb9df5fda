/*
 * Checks AES-256 encryption, the parsing of hexadecimal keys, and the loading of a key from the
 * environment or from a file. The cipher tests take their cipher from one helper that parses a
 * fixed key text, so they also rely on the parser, except for the test that runs without a key.
 * Expected bytes come from a known vector, from a second call of the same cipher, or from a round
 * trip. The loading test works through environment variables, which belong to the whole process
 * and are cleared around it by a fixture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Harness.h"
#include "QELAES.h"
#include "QelLinkKey.h"

namespace {

// Takes two digits at a time, so "8ea2" gives 0x8E and 0xA2; a last single digit is dropped.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return out;
}

// Byte i of this key has the value i, so a test can check a position by its number: key[31] is
// 0x1F.
const char* kKeyHex = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

// Uses EXPECT because ASSERT needs a void function; after a failed step the cipher is still
// returned and the test runs on.
QELAES TestCipher() {
  QelLinkKey key{};
  EXPECT_TRUE(QelLinkKey_Parse(kKeyHex, key));
  QELAES aes;
  EXPECT_TRUE(QELAES_InitWithKey(&aes, key));
  return aes;
}

// FIPS-197 appendix C.3: AES-256 of 00112233...eeff under the key 00..1f.
TEST(Cipher, EncryptsInZeroFilledChunksOf32) {
  QELAES aes = TestCipher();
  std::vector<uint8_t> plain = Hex("00112233445566778899aabbccddeeff");
  plain.push_back(0x42);  // 17 bytes: one chunk of 32
  std::vector<uint8_t> out;
  ASSERT_TRUE(aes.Encrypt(plain.data(), plain.size(), out));
  ASSERT_EQ(out.size(), 32u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 16),
            Hex("8ea2b7ca516745bfeafc49904b496089"));
  // The second block is the 0x42 followed by 15 zero bytes, encrypted on its own (ECB).
  std::vector<uint8_t> second(16, 0);
  second[0] = 0x42;
  std::vector<uint8_t> alone;
  ASSERT_TRUE(aes.Encrypt(second.data(), 16, alone));
  // Sixteen bytes also fill up to a chunk of 32, so only the first half of this result is the
  // block to compare.
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 16, out.end()),
            std::vector<uint8_t>(alone.begin(), alone.begin() + 16));

  std::vector<uint8_t> back(out.size());
  ASSERT_TRUE(aes.Decrypt(out.data(), out.size(), back.data()));
  // The decrypted text has the padded length of 32, not 17: a caller must keep the real length to
  // cut off the zero fill.
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 17), plain);
  EXPECT_EQ(back[17], 0);
}

TEST(Cipher, SizesAndEmptyInput) {
  QELAES aes = TestCipher();
  std::vector<uint8_t> data(65, 7), out;
  for (size_t size : {1u, 31u, 32u, 33u, 64u, 65u}) {
    ASSERT_TRUE(aes.Encrypt(data.data(), size, out));
    // Rounds up to whole chunks: 32 stays 32, while 33 gives (33 + 31) / 32 * 32 = 64.
    EXPECT_EQ(out.size(), (size + 31) / 32 * 32) << size;
  }
  EXPECT_FALSE(aes.Encrypt(data.data(), 0, out));
  // The last round left 96 bytes in out, so this shows that the refused call empties it.
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(aes.Decrypt(data.data(), 0, data.data()));
  // A trailing partial chunk is not decrypted: it stays zero; decryption works in place.
  ASSERT_TRUE(aes.Encrypt(data.data(), 32, out));
  // Makes one whole chunk and 8 bytes behind it; as the fill is 0xEE, zeros found there later must
  // come from Decrypt.
  out.resize(40, 0xEE);
  ASSERT_TRUE(aes.Decrypt(out.data(), out.size(), out.data()));
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 32), std::vector<uint8_t>(32, 7));
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 32, out.end()), std::vector<uint8_t>(8, 0));
}

TEST(Cipher, WithoutKeyNothingIsEncrypted) {
  QELAES aes;
  std::vector<uint8_t> data(10, 1), out;
  EXPECT_FALSE(aes.Ready());
  EXPECT_FALSE(aes.Encrypt(data.data(), data.size(), out));
  EXPECT_FALSE(aes.Decrypt(data.data(), data.size(), data.data()));
}

TEST(LinkKey, ParsesOnly64HexDigits) {
  QelLinkKey key{};
  EXPECT_TRUE(QelLinkKey_Parse(std::string("  ") + kKeyHex + "\n", key));
  EXPECT_EQ(key[0], 0x00);
  EXPECT_EQ(key[31], 0x1F);
  std::string lower = kKeyHex;
  for (auto& c : lower) c = static_cast<char>(std::tolower(c));
  EXPECT_TRUE(QelLinkKey_Parse(lower, key));
  EXPECT_FALSE(QelLinkKey_Parse(std::string(kKeyHex).substr(2), key));
  EXPECT_FALSE(QelLinkKey_Parse(std::string(kKeyHex) + "00", key));
  // The length of 64 is right here, so the refusal can only come from the G.
  EXPECT_FALSE(QelLinkKey_Parse(std::string(63, '0') + "G", key));
  EXPECT_FALSE(QelLinkKey_Parse("", key));
}

class LinkKeyLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("KRVOLINKKEY");
    unsetenv("KRVOLINKKEYFILE");
  }
  void TearDown() override { SetUp(); }
  vtest::TempDir dir;
};

TEST_F(LinkKeyLoad, FromVariableThenFile) {
  QelLinkKey key{};
  std::string error;
  setenv("KRVOLINKKEY", kKeyHex, 1);
  EXPECT_TRUE(QelLinkKey_Load(key, error));
  EXPECT_EQ(key[1], 0x01);

  setenv("KRVOLINKKEY", "not-a-key", 1);
  EXPECT_FALSE(QelLinkKey_Load(key, error));
  // A rejected value may be a mistyped secret, so the message must not repeat it.
  EXPECT_EQ(error.find("not-a-key"), std::string::npos);

  // With this variable gone, the file named by the other one is the source under test.
  unsetenv("KRVOLINKKEY");
  std::string file = dir.path() + "/link.key";
  vtest::WriteFile(file, std::string(64, 'A') + "\nsecond line\n");
  setenv("KRVOLINKKEYFILE", file.c_str(), 1);
  EXPECT_TRUE(QelLinkKey_Load(key, error));
  EXPECT_EQ(key[5], 0xAA);

  // Leaves 63 digits, one too few. The message has to name the file but must not show its content.
  vtest::WriteFile(file, std::string(64, 'B').substr(1) + "\n");
  EXPECT_FALSE(QelLinkKey_Load(key, error));
  EXPECT_NE(error.find(file), std::string::npos);
  EXPECT_EQ(error.find("BBBB"), std::string::npos);

  setenv("KRVOLINKKEYFILE", (dir.path() + "/missing").c_str(), 1);
  EXPECT_FALSE(QelLinkKey_Load(key, error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos);

  // A first line without end is not read on: a key file that names a device.
  for (const char* endless : {"/dev/zero", "/dev/urandom"}) {
    setenv("KRVOLINKKEYFILE", endless, 1);
    EXPECT_FALSE(QelLinkKey_Load(key, error));
    EXPECT_NE(error.find("does not hold 64 hexadecimal digits"), std::string::npos) << error;
  }
}

}  // namespace
