/*
 * Pins the byte layout of the volume records and the results of the helpers that work on them. The
 * layout tests write through setters and then read raw bytes, several of them starting from
 * PatternBody so that a stray write shows. The helper tests cover key text, key order, flag
 * letters, barcodes and the merge of two edits. Key text depends on an environment variable that
 * lasts for the whole process, so the test that sets it also removes it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "KRVO10Volume_Helper.h"

namespace {

// One row of the layout table, with offset and width in bytes. Both accessors go through uint32_t,
// so a single loop can test signed and unsigned fields of different widths.
struct NumericField {
  const char* name;
  size_t offset;
  size_t width;
  std::function<void(KRVO10VolumeBody&, uint32_t)> set;
  std::function<uint32_t(const KRVO10VolumeBody&)> get;
};

// The cast to type narrows the value to what the setter is given. A negative int32_t comes back as
// the uint32_t with the same bits, so the round trip can be compared exactly.
#define NUMERIC(field, setter, offset, width, type)                                    \
  NumericField {                                                                       \
#field, offset, width,                                                               \
        [](KRVO10VolumeBody& b, uint32_t v) { b.setter(static_cast<type>(v)); },         \
        [](const KRVO10VolumeBody& b) { return static_cast<uint32_t>(b.field()); } \
  }

std::vector<NumericField> NumericFields() {
  return {
      NUMERIC(flags, setFlags, 36, 4, uint32_t),
      NUMERIC(moveProgram, setMoveProgram, 44, 2, uint16_t),
      NUMERIC(confirmTime, setConfirmTime, 64, 4, uint32_t),
      NUMERIC(targetSlot, setTargetSlot, 80, 4, int32_t),
      NUMERIC(currentSlot, setCurrentSlot, 124, 4, int32_t),
      NUMERIC(scanTime, setScanTime, 152, 4, uint32_t),
      NUMERIC(confirmedSlot, setConfirmedSlot, 168, 4, int32_t),
      NUMERIC(homeSlot, setHomeSlot, 172, 4, int32_t),
      NUMERIC(generation, setGeneration, 188, 1, uint8_t),
      NUMERIC(usage, setUsage, 189, 1, uint8_t),
      NUMERIC(usageCount, setUsageCount, 190, 2, uint16_t),
      NUMERIC(lastReadTime, setLastReadTime, 192, 4, uint32_t),
      NUMERIC(auditTime, setAuditTime, 196, 4, uint32_t),
      NUMERIC(systemId, setSystemId, 200, 4, uint32_t),
      NUMERIC(stage, setStage, 204, 1, uint8_t),
      NUMERIC(stockId, setStockId, 205, 1, uint8_t),
      NUMERIC(globalDuplicates, setGlobalDuplicates, 208, 2, uint16_t),
      NUMERIC(customerDuplicates, setCustomerDuplicates, 210, 2, uint16_t),
      NUMERIC(moveTime, setMoveTime, 216, 4, uint32_t),
      NUMERIC(moveDate, setMoveDate, 220, 4, uint32_t),
      NUMERIC(requestTime, setRequestTime, 224, 4, uint32_t),
      NUMERIC(expiryDate, setExpiryDate, 232, 4, uint32_t),
      NUMERIC(dataCluster, setDataCluster, 236, 4, uint32_t),
      NUMERIC(lastWriteTime, setLastWriteTime, 240, 4, uint32_t),
      NUMERIC(lastMountTime, setLastMountTime, 252, 4, uint32_t),
      NUMERIC(container, setContainer, 264, 4, uint32_t),
      NUMERIC(usageKey, setUsageKey, 268, 4, uint32_t),
      NUMERIC(contentCount, setContentCount, 272, 4, uint32_t),
      NUMERIC(capacity, setCapacity, 299, 1, uint8_t),
  };
}

// A body whose every byte is distinct, so a write to the wrong offset shows.
KRVO10VolumeBody PatternBody() {
  KRVO10VolumeBody body;
  // Since 7 is odd, i * 7 + 3 modulo 256 runs through all 256 byte values before it repeats: byte
  // 0 holds 3, byte 1 holds 10, and 3 comes back first at byte 256.
  for (size_t i = 0; i < sizeof body.bytes; ++i) body.bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return body;
}

}  // namespace

TEST(VolumeBody, NumericFieldsSitAtTheirOffsetsLittleEndian) {
  for (const NumericField& field : NumericFields()) {
    SCOPED_TRACE(field.name);
    KRVO10VolumeBody body = PatternBody();
    const KRVO10VolumeBody before = body;
    // Keeps the top bytes of the constant: 0xA1B2C3D4 for width 4, 0xA1B2 for width 2, 0xA1 for
    // width 1. The highest bit is set in each, so a getter that sign-extended a narrow field would
    // fail.
    const uint32_t value = 0xA1B2C3D4u >> (8 * (4 - field.width));
    field.set(body, value);
    EXPECT_EQ(field.get(body), value);
    for (size_t i = 0; i < sizeof body.bytes; ++i) {
      if (i >= field.offset && i < field.offset + field.width) {
        EXPECT_EQ(body.bytes[i], static_cast<uint8_t>(value >> (8 * (i - field.offset)))) << i;
      } else {
        EXPECT_EQ(body.bytes[i], before.bytes[i]) << "byte " << i << " changed";
      }
    }
  }
}

TEST(VolumeBody, LastUpdateIsSecondsThenMicroseconds) {
  KRVO10VolumeBody body{};
  body.setLastUpdate(0x01020304, 0x05060708);
  const uint8_t expected[8] = {4, 3, 2, 1, 8, 7, 6, 5};
  EXPECT_EQ(std::memcmp(body.bytes + 24, expected, 8), 0);
  EXPECT_EQ(body.lastUpdateSeconds(), 0x01020304u);
  EXPECT_EQ(body.lastUpdateMicroseconds(), 0x05060708u);
}

TEST(VolumeBody, TextFieldsAreBoundedAndPadded) {
  struct TextField {
    const char* name;
    size_t offset, width;
    void (KRVO10VolumeBody::*set)(std::string_view);
    std::string_view (KRVO10VolumeBody::*get)() const;
  };
  const TextField fields[] = {
      {"moveUser", 48, 16, &KRVO10VolumeBody::setMoveUser, &KRVO10VolumeBody::moveUser},
      {"targetRepository", 76, 4, &KRVO10VolumeBody::setTargetRepository,
       &KRVO10VolumeBody::targetRepository},
      {"currentRepository", 120, 4, &KRVO10VolumeBody::setCurrentRepository,
       &KRVO10VolumeBody::currentRepository},
      {"scanUser", 136, 16, &KRVO10VolumeBody::setScanUser, &KRVO10VolumeBody::scanUser},
      {"confirmedRepository", 164, 4, &KRVO10VolumeBody::setConfirmedRepository,
       &KRVO10VolumeBody::confirmedRepository},
      {"homeRepository", 176, 4, &KRVO10VolumeBody::setHomeRepository,
       &KRVO10VolumeBody::homeRepository},
  };
  for (const TextField& field : fields) {
    SCOPED_TRACE(field.name);
    KRVO10VolumeBody body = PatternBody();
    const KRVO10VolumeBody before = body;
    (body.*field.set)("AB");
    EXPECT_EQ((body.*field.get)(), "AB");
    EXPECT_EQ(body.bytes[field.offset], 'A');
    // The rest of the field held pattern values before the call, so zeros here prove that the
    // setter clears the tail and no older text shows through behind a shorter one.
    for (size_t i = field.offset + 2; i < field.offset + field.width; ++i)
      EXPECT_EQ(body.bytes[i], 0);
    EXPECT_EQ(std::memcmp(body.bytes, before.bytes, field.offset), 0);
    const size_t end = field.offset + field.width;
    EXPECT_EQ(std::memcmp(body.bytes + end, before.bytes + end, 300 - end), 0);
    // A full-width text has no terminator and reads back at the width.
    const std::string full(field.width + 3, 'Z');
    (body.*field.set)(full);
    EXPECT_EQ((body.*field.get)(), std::string(field.width, 'Z'));
    // For moveUser 19 characters are offered and 16 kept; byte 64, the first behind the field,
    // must not change.
    EXPECT_EQ(body.bytes[end], before.bytes[end]);
  }
}

TEST(VolumeRecords, UpdateAndListEntryLayouts) {
  KRVO10VolumeUpdate update{};
  update.key = KRVO10VolumeKey::Make("C1", "LTO5", "VOL0000001XYZ");
  update.body.setFlags(KRVO10FlagMoving);
  const auto* raw = reinterpret_cast<const uint8_t*>(&update);
  // The key is packed text: 4 bytes of customer, 4 of media and 10 of volume, so "VOL0000001XYZ"
  // loses its last three characters. Two zero bytes bring the body to offset 20, which puts its
  // flags at byte 56.
  EXPECT_EQ(std::memcmp(raw, "C1\0\0LTO5VOL0000001", 18), 0);
  EXPECT_EQ(raw[18], 0);
  EXPECT_EQ(raw[19], 0);
  EXPECT_EQ(raw[20 + 36], 0x40);

  // The 312 bytes are a 12-byte head, starting with the 10-byte volume identifier, and the
  // 300-byte body.
  uint8_t item[312] = {};
  std::memcpy(item, "VOL0000002", 10);
  item[12 + 76] = 'V';
  KRVO10VolumeListEntry entry;
  std::memcpy(&entry, item, sizeof item);
  EXPECT_EQ(entry.volumeId(), "VOL0000002");
  EXPECT_EQ(entry.body.targetRepository(), "V");
}

TEST(VolumeKeyText, QualifiedUnqualifiedAndFullWidth) {
  unsetenv("KRVOUNQUALIFIEDVOLUME");
  EXPECT_EQ(KRVO10VolumeHelper_FormatAsString("C1", "LTO5", "VOL1"), "C1.LTO5.VOL1");
  // Both customer and media empty: the volume identifier alone.
  KRVO10VolumeKey key = KRVO10VolumeKey::Make("", "", "ABCDEFGHIJ");
  EXPECT_EQ(KRVO10VolumeHelper_FormatKeyAsString(key), "ABCDEFGHIJ");
  // Full fields without terminators are read at their widths only.
  key = KRVO10VolumeKey::Make("CUST", "MEDI", "0123456789");
  EXPECT_EQ(KRVO10VolumeHelper_FormatKeyAsString(key), "CUST.MEDI.0123456789");
  // Customer given, media empty: still qualified.
  EXPECT_EQ(KRVO10VolumeHelper_FormatAsString("C1", "", "V"), "C1..V");
  // The key that gave three parts above now gives its volume identifier alone, so the variable is
  // read again after earlier calls.
  setenv("KRVOUNQUALIFIEDVOLUME", "", 1);
  EXPECT_EQ(KRVO10VolumeHelper_FormatKeyAsString(key), "0123456789");
  // Later tests in the same process would otherwise see the short form.
  unsetenv("KRVOUNQUALIFIEDVOLUME");
}

TEST(VolumeKeySort, FieldByFieldUnsigned) {
  auto key = [](const char* c, const char* m, const char* v) {
    return KRVO10VolumeKey::Make(c, m, v);
  };
  // sign is the expected sign of KeySort(a, b). Keys compare as text and not as numbers: "V2"
  // sorts after "V10" because '2' is greater than '1'.
  struct Case {
    KRVO10VolumeKey a, b;
    int sign;
  } cases[] = {
      {key("AB", "Z", "Z"), key("ABC", "A", "A"), -1},  // AB before ABC, media not looked at
      {key("C1", "M1", "V1"), key("C1", "M2", "V0"), -1},
      {key("C1", "M1", "V2"), key("C1", "M1", "V10"), 1},
      {key("C1", "M1", "V1"), key("C1", "M1", "V1"), 0},
      {key("C\xE9", "M", "V"), key("CA", "M", "V"), 1},  // bytes compare unsigned
  };
  for (const Case& c : cases) {
    const int r = KRVO10VolumeHelper_KeySort(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << KRVO10VolumeHelper_FormatKeyAsString(c.a);
    const int back = KRVO10VolumeHelper_KeySort(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
}

TEST(VolumeFlags, ParseTable) {
  // An exclamation mark sends only the next letter to clear: "!aB" clears 0x01 and sets 0x20000.
  // Doubling it does not undo it, and one at the end affects nothing. Characters that name no flag
  // are passed over but counted, so "M@VLT1" takes 0x40 from M and 0x80000 from L and has length
  // 6.
  struct Case {
    const char* text;
    uint32_t set, clear;
    size_t length;
  } cases[] = {
      {"", 0, 0, 0},
      {"M!a", 0x40, 0x01, 3},
      {"!!a", 0, 0x01, 3},
      {"MM", 0x40, 0, 2},
      {"a!", 0x01, 0, 2},
      {"!aB", 0x20000, 0x01, 3},
      {"!ab", 0, 0x01, 3},  // b is no flag letter
      {"1*\xC3M", 0x40, 0, 4},
      {"M@VLT1", 0x40 | 0x80000, 0, 6},
      {"dZ!F!W", 0x80000000 | 0x02000000, 0x08000000 | 0x20000000, 6},
  };
  for (const Case& c : cases) {
    // Starting at 99 shows that the parser assigns both results itself, even for an empty text,
    // instead of adding bits to what the caller had.
    uint32_t set = 99, clear = 99;
    EXPECT_EQ(KRVO10VolumeHelper_ParseFlags(c.text, set, clear), c.length) << c.text;
    EXPECT_EQ(set, c.set) << c.text;
    EXPECT_EQ(clear, c.clear) << c.text;
  }
}

TEST(VolumeFlags, VerifyCheckSetUnset) {
  // The second argument lists bits that must be on, the third bits that must be off, and zero asks
  // for nothing. 0x41 fails below because 0x01 is on.
  EXPECT_TRUE(KRVO10VolumeHelper_VerifyFlags(0, 0, 0));
  EXPECT_TRUE(KRVO10VolumeHelper_VerifyFlags(0xFFFFFFFF, 0, 0));
  EXPECT_TRUE(KRVO10VolumeHelper_VerifyFlags(0x40, 0x40, 0x01));
  EXPECT_FALSE(KRVO10VolumeHelper_VerifyFlags(0x41, 0x40, 0x01));
  EXPECT_FALSE(KRVO10VolumeHelper_VerifyFlags(0x00, 0x40, 0));
  EXPECT_TRUE(KRVO10VolumeHelper_VerifyFlags(0x00, 0, 0x01));
  EXPECT_TRUE(KRVO10VolumeHelper_CheckFlags(0x13, 0x03));
  EXPECT_FALSE(KRVO10VolumeHelper_CheckFlags(0x11, 0x03));
  EXPECT_TRUE(KRVO10VolumeHelper_CheckFlags(0, 0));

  KRVO10VolumeBody body = PatternBody();
  const KRVO10VolumeBody before = body;
  body.setFlags(0x10);
  // Both helpers change the body and return the new flags: 0x10 | 0x41 is 0x51, and taking 0x11
  // away leaves 0x40.
  EXPECT_EQ(KRVO10VolumeHelper_SetFlags(body, 0x41), 0x51u);
  EXPECT_EQ(KRVO10VolumeHelper_UnSetFlags(body, 0x11), 0x40u);
  EXPECT_EQ(body.bytes[36], 0x40);
  EXPECT_EQ(std::memcmp(body.bytes, before.bytes, 36), 0);
  EXPECT_EQ(std::memcmp(body.bytes + 40, before.bytes + 40, 260), 0);
}

TEST(VolumeFlags, FormatInTextOrder) {
  // The text order is fixed and is not the order of the bits: B, bit 17, stands before M, bit 6.
  EXPECT_EQ(KRVO10VolumeHelper_FormatFlagsAsString(0xFFFFFFFF), "aABcCdDEGhHIKlLmMnNoOpQrFStuUWXZ");
  EXPECT_EQ(KRVO10VolumeHelper_FormatFlagsAsString(0x41), "aM");
  EXPECT_EQ(KRVO10VolumeHelper_FormatFlagsAsString(0), "");
  // Every letter names exactly one bit and formats back to itself.
  for (int bit = 0; bit < 32; ++bit) {
    const uint32_t mask = uint32_t{1} << bit;
    const std::string letter = KRVO10VolumeHelper_FormatFlagsAsString(mask);
    ASSERT_EQ(letter.size(), 1u);
    uint32_t set = 0, clear = 0;
    KRVO10VolumeHelper_ParseFlags(letter, set, clear);
    EXPECT_EQ(set, mask) << letter;
  }
}

TEST(VolumeHelper, GenerationTable) {
  // A barcode needs exactly 8 characters, and its last two choose the result: "L6" gives 6 and
  // "LX" gives 7. Seven or nine characters, or an ending such as "T3", give 0.
  struct Case {
    const char* barcode;
    unsigned generation;
  } cases[] = {
      {"ABC123L6", 6}, {"ABC123LU", 4}, {"ABC123LT", 3},  {"ABC123LX", 7}, {"ABC123JB", 2},
      {"ABC123JC", 3}, {"ABC123M8", 8}, {"ABC123T2", 2},  {"ABC123T3", 0}, {"ABC12L6", 0},
      {"ABC123L0", 0}, {"ABC123XY", 0}, {"ABC1234L6", 0}, {"", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KRVO10VolumeHelper_GetGeneration(c.barcode), c.generation) << c.barcode;
  // Only the characters before the first NUL count.
  EXPECT_EQ(KRVO10VolumeHelper_GetGeneration(std::string_view("ABC123L6\0\0", 10)), 6u);
  EXPECT_EQ(KRVO10VolumeHelper_GetGeneration(std::string_view("ABC123L6XYZ", 11)), 0u);
}

TEST(VolumeHelper, HashedBarcode) {
  // The form is an upper-case X, a hyphen and at least eight hexadecimal digits of either case;
  // text after the eighth does not matter. "X-0123ABC" has only seven.
  EXPECT_TRUE(KRVO10VolumeHelper_IsHashedBarcode("X-0123ABCD"));
  EXPECT_TRUE(KRVO10VolumeHelper_IsHashedBarcode("X-abcdef09tail"));
  EXPECT_FALSE(KRVO10VolumeHelper_IsHashedBarcode("X-0123ABCG"));
  EXPECT_FALSE(KRVO10VolumeHelper_IsHashedBarcode("x-0123ABCD"));
  EXPECT_FALSE(KRVO10VolumeHelper_IsHashedBarcode("X-0123ABC"));
  EXPECT_FALSE(KRVO10VolumeHelper_IsHashedBarcode("X_0123ABCD"));
}

// A change made on an older copy, carried over to the volume as read again: the fields the
// change touched (a whole field, reserved runs too), flag bits one by one, the rest and the
// update stamp as read.
TEST(VolumeHelper, CarryChangeTakesOnlyWhatTheChangeTouched) {
  KRVO10VolumeBody original{};
  original.setTargetRepository("LIB1");
  original.setTargetSlot(4);
  original.setFlags(KRVO10FlagMoving | KRVO10FlagAuditFailed);
  original.setLastUpdate(100, 1);
  KRVO10VolumeBody edited = original;
  edited.setTargetRepository("VLT");  // "VLT\0" against "LIB1": the whole field
  edited.setTargetSlot(0x01000004);   // one byte of a number: the whole number
  edited.setFlags(KRVO10FlagMoving | KRVO10FlagRequested);  // r set, a cleared
  edited.bytes[90] = 7;                                     // a reserved byte
  KRVO10VolumeBody current = original;
  current.setLastUpdate(200, 2);
  current.setConfirmedRepository("VLT2");  // the other client's changes
  current.setTargetSlot(9);
  current.setFlags(KRVO10FlagAuditFailed | KRVO10FlagConfirmed);  // M cleared, C set
  // The third body is changed in place. The slot shows why numbers move whole: 4 and 0x01000004
  // differ in the top byte only, and a merge byte by byte would give 0x01000009 with the other
  // client's 9.
  KRVO10VolumeHelper_CarryChange(original, edited, current);
  EXPECT_EQ(current.targetRepository(), "VLT");
  EXPECT_EQ(current.targetSlot(), 0x01000004);
  EXPECT_EQ(current.bytes[90], 7);
  EXPECT_EQ(current.confirmedRepository(), "VLT2");
  // Bits that differ between original and edited follow the edit: AuditFailed goes and Requested
  // comes. The edit left Moving alone, so the other client's clearing of it stands, as does
  // Confirmed.
  EXPECT_EQ(current.flags(), KRVO10FlagConfirmed | KRVO10FlagRequested);
  EXPECT_EQ(current.lastUpdateSeconds(), 200u);
  EXPECT_EQ(current.lastUpdateMicroseconds(), 2u);
}
