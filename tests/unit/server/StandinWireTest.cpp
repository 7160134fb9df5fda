// The stand-in's encoder and decoder against byte vectors written by hand from the wire
// layout: big-endian headers, zlib streams, AES-256 (FIPS-197 example key) and MD5 (RFC 1321).
#include <gtest/gtest.h>

#include "StandinCipher.h"
#include "StandinFrame.h"
#include "StandinState.h"

namespace standin {
namespace {

// Turns hex digits into bytes. A typing error in a vector is reported with its text, but the test
// goes on with whatever was parsed.
Bytes Hex(const std::string& hex) {
  Bytes out;
  EXPECT_TRUE(ParseHex(hex, out)) << hex;
  return out;
}

const char kFipsKey[] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const char kFipsPlain[] = "00112233445566778899aabbccddeeff";
// The expected result of encrypting kFipsPlain under kFipsKey.
const char kFipsCipher[] = "8ea2b7ca516745bfeafc49904b496089";
const char kZeroBlockCipher[] = "f29000b62a499fd0a9f39a6add2e7780";  // a zero block, same key

LinkKey FipsKey() {
  LinkKey key;
  EXPECT_TRUE(ParseLinkKey(kFipsKey, key));
  return key;
}

TEST(StandinWire, DecodesARequestHeader) {
  // Get-Volume, 18 bytes of data: total 46, OS 1, level 3, flags 0x6000, argument 0x01020304.
  Bytes wire =
      Hex("0000002e"
          "0c"
          "00"
          "01"
          "03"
          "00006000"
          "01020304"
          "00000012"
          "00000000"
          "deadbeef");
  // A request header has 28 bytes: total length, then function, pad count, OS and level in one
  // byte each, then flags, argument, data length, saving and a last word. The total 0x2e is 28 +
  // 18. The last word holds a pattern here so that a field read from the wrong place would show.
  RequestHeader h = DecodeRequestHeader(wire.data());
  EXPECT_EQ(h.totalLength, 46u);
  EXPECT_EQ(h.function, 12);
  EXPECT_EQ(h.padCount, 0);
  EXPECT_EQ(h.osCode, 1);
  EXPECT_EQ(h.protocolLevel, 3);
  EXPECT_EQ(h.flags, 0x6000u);
  EXPECT_EQ(h.argument, 0x01020304u);
  EXPECT_EQ(h.dataLength, 18u);
  EXPECT_EQ(h.saving, 0u);
  EXPECT_EQ(CheckRequestLengths(h), kOK);
}

TEST(StandinWire, RefusesRequestLengthsThatDisagree) {
  // The total must equal 28 + data + pad. Without the 0x8000 flag the pad must be 0, so 17 + 1 is
  // refused although it adds up to 18. With the flag, data and pad together must be a multiple of
  // 32 and the pad less than 32. The data may be at most 0x04000000 bytes.
  struct Case {
    const char* header;
    uint8_t code;
  } cases[] = {
      {"0000001b"
       "28000103"
       "00006000"
       "00000000"
       "00000000"
       "00000000",
       kBadLength},  // total 27
      {"0000002e"
       "0c000103"
       "00006000"
       "00000000"
       "00000011"
       "00000000",
       kBadLength},  // 17 != 18
      {"0000002e"
       "0c010103"
       "00006000"
       "00000000"
       "00000011"
       "00000000",
       kBadLength},  // pad, plain
      {"0000003c"
       "0c100103"
       "0000e000"
       "00000000"
       "00000010"
       "00000000",
       kOK},  // 16 + 16 encrypted
      {"0000003c"
       "0c200103"
       "0000e000"
       "00000000"
       "00000000"
       "00000000",
       kBadLength},  // pad 32
      {"0000003b"
       "0c0f0103"
       "0000e000"
       "00000000"
       "00000010"
       "00000000",
       kBadLength},  // 31 bytes encrypted
      {"0400001c"
       "0c000103"
       "00006000"
       "00000000"
       "04000000"
       "00000000",
       kOK},  // exactly 64 MiB
      {"0400001d"
       "0c000103"
       "00006000"
       "00000000"
       "04000001"
       "00000000",
       kBadLength},  // over the cap
  };
  for (const Case& c : cases) {
    // The headers above are 24 bytes long; the last word is added here to make 28.
    Bytes wire = Hex(std::string(c.header) + "00000000");
    EXPECT_EQ(CheckRequestLengths(DecodeRequestHeader(wire.data())), c.code) << c.header;
  }
}

TEST(StandinWire, EncodesAReplyHeaderBigEndian) {
  Reply r;
  r.code = 4;
  r.feedback = 9;
  r.milliseconds = 0x0A0B0C0D;
  r.recordLength = 312;
  r.available = 5;
  r.count = 3;
  r.excluded = 2;
  r.resultId = 0x11223344;
  r.data = Hex("0102030405");
  // A null cipher sends the data in the clear. The reply header has 44 bytes, so five bytes of
  // data make a total of 0x31, 49.
  Bytes out = EncodeReply(r, 3, nullptr);
  EXPECT_EQ(HexOf(out.data(), out.size()),
            "00000031"
            "04"
            "09"
            "00"
            "03"
            "0a0b0c0d"
            "00000138"
            "00000005"
            "00000003"
            "00000002"
            "11223344"
            "00000005"
            "00000000"
            "00000000"
            "0102030405");
}

TEST(StandinWire, CompressesReplyDataOnlyOver64BytesAndWhenSmaller) {
  Reply r;
  // 64 equal bytes would shrink well, so this shows that the limit itself is still sent
  // uncompressed.
  r.data.assign(64, 'a');
  Bytes out = EncodeReply(r, 3, nullptr);
  EXPECT_EQ(out.size(), 44u + 64);
  EXPECT_EQ(GetBE32(out.data() + 36), 0u);

  r.data.assign(100, 'a');
  out = EncodeReply(r, 3, nullptr);
  // zlib stream, level 1, of 100 bytes 'a'.
  EXPECT_EQ(HexOf(out.data() + 44, out.size() - 44), "78014b4ca43d00007a4725e5");
  EXPECT_EQ(GetBE32(out.data()), 44u + 12);
  EXPECT_EQ(GetBE32(out.data() + 32), 12u);  // data length: the compressed length
  // The saving is 100 - 12. The receiver adds it to the data length to learn the expanded size,
  // and 0 means not compressed.
  EXPECT_EQ(GetBE32(out.data() + 36), 88u);  // saving

  // 65 bytes that do not compress stay as they are.
  r.data.clear();
  // 97 is odd, so the 65 values are all different modulo 256 and give the compressor nothing to
  // repeat.
  for (int i = 0; i < 65; ++i) r.data.push_back(static_cast<uint8_t>(i * 97 + 13));
  out = EncodeReply(r, 3, nullptr);
  EXPECT_EQ(GetBE32(out.data() + 32), 65u);
  EXPECT_EQ(GetBE32(out.data() + 36), 0u);
}

TEST(StandinWire, KeepsCompressionWhereItSaves) {
  Bytes noise;
  // A fixed start value makes the noise the same in every run. The unsigned product wraps by
  // definition, and the top byte is taken because the low bits of such a generator repeat quickly.
  uint32_t x = 12345;
  for (int i = 0; i < 300; ++i)
    noise.push_back(static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24));
  Bytes repeated(noise.begin(), noise.begin() + 100);
  // Copies from noise, not from repeated itself, because inserting may move the vector's storage
  // and leave iterators into it invalid.
  for (int i = 0; i < 2; ++i) repeated.insert(repeated.end(), noise.begin(), noise.begin() + 100);
  std::string words = "Volume moved to the vault. ";
  Bytes text;
  while (text.size() < 300) text.insert(text.end(), words.begin(), words.end());
  Bytes mostlyZero(300, 0);
  mostlyZero[36] = 0x40;
  std::copy_n("VLT1", 4, mostlyZero.begin() + 76);
  struct Case {
    const char* what;
    // A reference, so the four buffers must outlive the table.
    const Bytes& data;
    bool compressed;
  } cases[] = {{"noise", noise, false},
               {"repeated noise", repeated, true},
               {"text", text, true},
               {"a volume body", mostlyZero, true}};
  for (const Case& c : cases) {
    Reply r;
    r.data = c.data;
    Bytes out = EncodeReply(r, 3, nullptr);
    EXPECT_EQ(GetBE32(out.data() + 36) != 0, c.compressed) << c.what;
    if (c.compressed) {
      Bytes back;
      // Expand needs the compressed length and the saving, both taken from the header as a
      // receiver would do.
      ASSERT_TRUE(
          Expand(out.data() + 44, GetBE32(out.data() + 32), GetBE32(out.data() + 36), back));
      EXPECT_EQ(back, c.data) << c.what;
    }
  }
}

TEST(StandinWire, EncryptsReplyDataAtLevel4WithZeroFill) {
  LinkCipher cipher(FipsKey());
  ASSERT_TRUE(cipher.ok());
  Reply r;
  // Two equal blocks give two equal cipher blocks, so each block is encrypted on its own. At 32
  // bytes no fill is needed.
  r.data = Hex(std::string(kFipsPlain) + kFipsPlain);
  Bytes out = EncodeReply(r, 4, &cipher);
  EXPECT_EQ(out[7], 4);  // server level
  EXPECT_EQ(out[6], 0);  // pad count
  EXPECT_EQ(HexOf(out.data() + 44, 32), std::string(kFipsCipher) + kFipsCipher);

  // 16 bytes go out as 32: the second block is the zero fill; pad count 16, data length 16.
  r.data = Hex(kFipsPlain);
  // The fill goes up to a multiple of 32, twice the AES block. The data length leaves the fill
  // out, so total = 44 + data length + pad count. Note that the pad count is at byte 6 here but at
  // byte 5 in a request.
  out = EncodeReply(r, 4, &cipher);
  EXPECT_EQ(GetBE32(out.data()), 44u + 32);
  EXPECT_EQ(out[6], 16);
  EXPECT_EQ(GetBE32(out.data() + 32), 16u);
  EXPECT_EQ(HexOf(out.data() + 44, 32), std::string(kFipsCipher) + kZeroBlockCipher);

  // No data: a bare header, still level 4.
  r.data.clear();
  out = EncodeReply(r, 4, &cipher);
  EXPECT_EQ(out.size(), 44u);
  EXPECT_EQ(out[7], 4);
}

TEST(StandinWire, CompressesBeforeEncrypting) {
  LinkCipher cipher(FipsKey());
  Reply r;
  r.data.assign(100, 'a');
  // 100 bytes shrink to 12, and 20 zero bytes then fill the chunk to 32. The receiver has to undo
  // this in reverse: decrypt, drop the pad, expand.
  Bytes out = EncodeReply(r, 4, &cipher);
  ASSERT_EQ(out.size(), 44u + 32);
  EXPECT_EQ(out[6], 20);  // 12 compressed bytes padded to 32
  EXPECT_EQ(GetBE32(out.data() + 32), 12u);
  EXPECT_EQ(GetBE32(out.data() + 36), 88u);
  Bytes plain;
  // Decrypt gives back the whole chunk with its fill, so only the first 12 bytes are compared.
  ASSERT_TRUE(cipher.Decrypt(out.data() + 44, 32, plain));
  EXPECT_EQ(HexOf(plain.data(), 12), "78014b4ca43d00007a4725e5");
}

TEST(StandinWire, DecodesEncryptedAndCompressedRequestData) {
  LinkCipher cipher(FipsKey());
  // 16 bytes of data encrypted as one 32-byte chunk (the zero fill is the second block).
  Bytes head =
      Hex("0000003c"
          "0c100103"
          "0000e000"
          "00000000"
          "00000010"
          "00000000"
          "00000000");
  Bytes wire = Hex(std::string(kFipsCipher) + kZeroBlockCipher);
  Bytes data;
  RequestHeader h = DecodeRequestHeader(head.data());
  // The pad count of 16 takes the fill off again, which leaves the 16 bytes of plain text.
  ASSERT_EQ(DecodeRequestData(h, wire.data(), &cipher, data), kOK);
  EXPECT_EQ(HexOf(data.data(), data.size()), kFipsPlain);
  // Without a key the request is refused.
  EXPECT_EQ(DecodeRequestData(h, wire.data(), nullptr, data), kAuthorization);

  // A compressed request: 12 bytes on the wire, saving 88, expands to 100 bytes 'a'.
  head =
      Hex("00000028"
          "0b000103"
          "00006000"
          "00000000"
          "0000000c"
          "00000058"
          "00000000");
  // The same 100 bytes as in the reply test, with a zlib header that names another compression
  // level. Expanding does not depend on the level.
  wire = Hex("78da4b4ca43d00007a4725e5");
  h = DecodeRequestHeader(head.data());
  ASSERT_EQ(DecodeRequestData(h, wire.data(), nullptr, data), kOK);
  EXPECT_EQ(data, Bytes(100, 'a'));
  // A saving that does not match the stream, or a broken stream, is invalid data.
  head =
      Hex("00000028"
          "0b000103"
          "00006000"
          "00000000"
          "0000000c"
          "00000059"
          "00000000");
  // 0x59 is 89, so 12 + 89 promises 101 bytes while the stream yields 100.
  EXPECT_EQ(DecodeRequestData(DecodeRequestHeader(head.data()), wire.data(), nullptr, data),
            kInvalidData);
  // Damages a byte behind the two-byte zlib header. h still holds the correct saving of 88, so the
  // refusal can come only from the stream.
  wire[5] ^= 0xFF;
  EXPECT_EQ(DecodeRequestData(h, wire.data(), nullptr, data), kInvalidData);
}

TEST(StandinWire, Md5MatchesRfc1321) {
  struct Case {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
  };
  for (const Case& c : cases) {
    auto d = Md5(c.text);
    EXPECT_EQ(HexOf(d.data(), d.size()), c.digest) << c.text;
  }
}

TEST(StandinWire, LinkKeyNeeds64HexDigits) {
  LinkKey key;
  // A line end after the digits is accepted.
  EXPECT_TRUE(ParseLinkKey(std::string(kFipsKey) + "\n", key));
  EXPECT_EQ(key[31], 0x1f);
  // Two digits fewer leave 31 bytes. The next case has the right length but a character that is no
  // hex digit.
  EXPECT_FALSE(ParseLinkKey(std::string(kFipsKey).substr(2), key));
  EXPECT_FALSE(ParseLinkKey(std::string(kFipsKey).replace(0, 1, "g"), key));
}

}  // namespace
}  // namespace standin
