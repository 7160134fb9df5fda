// Fixture files: what they load into, and that load, dump, load gives the same state.
#include <gtest/gtest.h>

#include "Harness.h"
#include "StandinFixture.h"
#include "StandinLayouts.h"

namespace standin {
namespace {

// Loads fixture text into a State, dumps a changed State to a file, and checks that reading the
// dump gives an equal State. The helper here loads into a fresh State, so nothing of the first one
// can leak into the comparison. The other tests feed the loader a prepared file or inline text,
// then check raw record bytes by offset, the error text for bad input, and the text forms of
// dates, flags and slots.
State RoundTrip(const State& st) {
  vtest::TempDir dir;
  std::string error;
  // The ASSERT macros need a function that returns void, so a failed dump is recorded here and the
  // load below still runs.
  EXPECT_TRUE(DumpFixture(st, dir.File("dump.cfg"), error)) << error;
  State again;
  EXPECT_TRUE(LoadFixture(dir.File("dump.cfg"), again, error))
      << error << "\n"
      << vtest::ReadFile(dir.File("dump.cfg"));
  return again;
}

TEST(StandinFixture, LoadsTheNamedFields) {
  State st;
  std::string error;
  ASSERT_TRUE(LoadFixture(vtest::FixturePath("standin-basic.cfg"), st, error)) << error;
  const Bytes& body = st.volumes.at(VolumeKey("C001", "LTO5", "VOL003"));
  EXPECT_EQ(GetLE32(body.data() + 36), 0x40u);
  EXPECT_EQ(GetText(body.data() + 76, 4), "VLT1");
  EXPECT_EQ(GetLE32(body.data() + 80), 5u);
  EXPECT_EQ(GetLE32(body.data() + 220), PackDate(2024, 3, 15));
  EXPECT_EQ(GetLE32(body.data() + 232), 0x80000000u);
  EXPECT_EQ(st.volumes.at(VolumeKey("C002", "DLT", "D00001"))[1], 0x02);  // reserved bytes
  const Bytes& repo = st.repositories.at(MediaKey("", "") + "LIB1");
  EXPECT_EQ(repo[64], 0x80);
  // Zone entries start at byte 68 and take 12 bytes each, so this is the second entry.
  EXPECT_EQ(GetLE32(repo.data() + 68 + 12), 2u);
  EXPECT_EQ(st.users.at("batch").digest, Md5("secret"));
  // The first part of the address sits in the highest byte: 0x0A010203 is 10.1.2.3.
  EXPECT_EQ(st.users.at("batch").lastAddress, 0x0A010203u);
  EXPECT_EQ(st.zones.at(2).slotsPerLevel, 10u);
  EXPECT_EQ(st.server.defaultMedia, "LTO5");
}

TEST(StandinFixture, RoundTripIsExact) {
  State st;
  std::string error;
  ASSERT_TRUE(LoadFixture(vtest::FixturePath("standin-basic.cfg"), st, error)) << error;
  // Bytes no field names, bits beside named bits, text after a terminator, values that have
  // no text form: all must come back.
  Bytes& body = st.volumes.at(VolumeKey("C001", "LTO5", "VOL001"));
  // OR with 0x81 makes each byte nonzero with its top bit set: index 5 becomes 0x85, and 298
  // (0x12A) becomes 0x1AB, cut to 0xAB.
  for (size_t i : {0u, 5u, 23u, 32u, 100u, 283u, 298u}) body[i] = static_cast<uint8_t>(i | 0x81);
  // The quote must be escaped in the dump. The text fills bytes 48 to 50 and its terminator is 51,
  // so byte 52 below lies past the end of the text.
  PutText(body.data() + 48, 16, "a\"b");
  body[52] = 'z';                                        // after the terminator of moveUser
  body[140] = 0x07;                                      // a control byte inside scanUser
  PutLE32(body.data() + 80, static_cast<uint32_t>(-5));  // a negative slot with no level form
  // This one does have a level form: level 3, slot 12, held as -196620 and written "3.12".
  PutLE32(body.data() + 124, static_cast<uint32_t>(-(3 * 65536 + 12)));
  // The extra bit falls in the month byte and turns month 2 into 0x12, which is 18, so the value
  // has to survive without a date text.
  PutLE32(body.data() + 220, PackDate(2024, 2, 30) | 0x00100000);  // not a plain date
  PutLE32(body.data() + 232, 0xFFFFFFFFu);
  Bytes& customer = st.customers.at(CustomerKey("C001"));
  customer[320] = 0x08 | 0x01 | 0x80;  // hidden plus two unnamed bits
  customer[335] = 0xEE;
  Bytes& repo = st.repositories.at(MediaKey("", "") + "LIB1");
  // Sixth entry, at byte 128. Its position counts as well as its value, so the dump may not close
  // the gap before it.
  PutLE32(repo.data() + 68 + 12 * 5, 9);  // a zone entry after empty ones
  repo[68 + 12 * 5 + 4] = 0x44;           // reserved bytes of a zone entry
  // The digest stays in place and has to be dumped instead, since the loader refuses a user with
  // both settings.
  st.users.at("admin").password.clear();  // a user known by digest only
  st.registrations.push_back({"0011223344550000", "Dec 17 2025", "batch", 1700000000});
  st.notes.push_back({"C001", "LTO5", "VOL001", "a note", 1700000001});
  st.certificates.push_back({4, "C001", "LTO5", "LIB1", "", 3, 1, 1, 0xDEADBEEF, 7, 1700000002});
  st.faults.push_back({15, FaultAction::kCode, 58, true, 0, 0, "VOL001", 0});
  st.faults.push_back({0, FaultAction::kCutReply, 0, false, 2, 1, "", 10});
  st.badSlots[MediaKey("C001", "LTO5") + "LIB1"] = {3, 4, 95};
  // A key with an empty slot list differs from a key that is absent, so the entry itself has to
  // come back.
  st.badSlots[MediaKey("C001", "LTO6") + Padded("V1", 4)] = {};
  // Above 2147483647, so it would come back changed if it passed through a signed 32-bit number.
  st.server.nextIdentifier = 3000000000u;
  State again = RoundTrip(st);
  // The whole comparison says just yes or no; the ones after it show which container differs.
  EXPECT_TRUE(again == st);
  EXPECT_EQ(again.volumes, st.volumes);
  EXPECT_EQ(again.customers, st.customers);
  EXPECT_EQ(again.repositories, st.repositories);
  EXPECT_EQ(again.users, st.users);
  EXPECT_EQ(again.faults, st.faults);
}

TEST(StandinFixture, RefusesMistakesWithTheirPlace) {
  // The message is a fragment that the error must contain. Entries count from 1, so the second
  // "C1" is reported as entry 2. Limits are tried just outside: generation 256 against 0-255, and
  // two reserved bytes at 299, which would end one past a 300-byte volume body.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"customer = ();", "unknown section \"customer\""},
      {"customers = ( { id = \"C0001\"; } );", "customers entry 1: \"id\" is longer than 4"},
      {"customers = ( { id = \"C1\"; }, { id = \"C1\"; } );",
       "customers entry 2: is defined twice"},
      {"customers = ( { id = \"C1\"; hiden = true; } );", "unknown customer setting \"hiden\""},
      {"customers = ( { id = \"C1\"; hidden = 1; } );", "\"hidden\" must be true or false"},
      {"volumes = ( { customer = \"C\"; media = \"M\"; volume = \"V\"; flags = \"M9\"; } );",
       "flag letters"},
      {"volumes = ( { customer = \"C\"; media = \"M\"; volume = \"V\"; moveDate = \"2024-13-01\"; "
       "} );",
       "YYYY-MM-DD"},
      {"volumes = ( { customer = \"C\"; media = \"M\"; volume = \"V\"; generation = 256; } );",
       "0-255"},
      {"volumes = ( { customer = \"C\"; media = \"M\"; } );", "\"volume\" is missing"},
      {"volumes = ( { customer = \"C\"; media = \"M\"; volume = \"V\"; reserved = ( { at = 299; "
       "hex = \"0102\"; } ); } );",
       "reserved"},
      {"users = ( { id = \"u\"; digest = \"abc\"; } );", "32 hexadecimal digits"},
      {"users = ( { id = \"u\"; lastAddress = \"1.2.3\"; } );", "IPv4"},
      {"users = ( { id = \"u\"; password = \"p\"; digest = \"0123456789abcdef0123456789ABCDEF\"; } "
       ");",
       "not both"},
      {"server = { level = 5; };", "3 or 4"},
      {"faults = ( { function = 12; action = \"explode\"; } );", "action"},
      {"attributeTypes = ( { customer = \"C\"; type = 0; name = \"x\"; } );", "1-200"},
      {"zones = ( { id = 1; firstSlot = 1; lastSlot = 4294967295; } );", "\"lastSlot\" must be"},
      {"zones = ( { id = 1; firstSlot = 10; lastSlot = 9; } );", "\"lastSlot\" must not be below"},
  };
  for (const Case& c : cases) {
    // A fresh State for each case, so an entry left by one text cannot cause the error of the
    // next.
    State st;
    std::string error;
    EXPECT_FALSE(LoadFixtureText(c.text, st, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
  }
}

TEST(StandinFixture, DatesFlagsAndSlotsInTheirTextForms) {
  uint32_t packed = 0;
  ASSERT_TRUE(ParseDate("2025-12-31", packed));
  // Day, month and year lie under two marker bits: 0xDF for day 31, 0x0C for month 12 and 0x07E9
  // for 2025 give 0xDF0C07E9.
  EXPECT_EQ(packed, 0xC0000000u | 31u << 24 | 12u << 16 | 2025u);
  EXPECT_EQ(DateText(packed), "2025-12-31");
  EXPECT_EQ(DateText(0x80000000u), "permanent");
  // Neither marker bit is set in 12345, so there is no text for it.
  EXPECT_EQ(DateText(12345), "");
  uint32_t flags = 0;
  ASSERT_TRUE(TextToFlags("aMdB", flags));
  // Case matters and order does not: the four letters set bits 31, 17, 6 and 0.
  EXPECT_EQ(flags, 0x80020041u);
  // One letter for each of the 32 bits, in the fixed order used for output.
  EXPECT_EQ(FlagsToText(0xFFFFFFFFu), "aABcCdDEGhHIKlLmMnNoOpQrFStuUWXZ");
  State st;
  std::string error;
  ASSERT_TRUE(
      LoadFixtureText("volumes = ( { customer = \"C\"; media = \"M\"; volume = \"V\"; targetSlot = "
                      "\"3.12\"; currentSlot = -7; } );",
                      st, error))
      << error;
  const Bytes& body = st.volumes.begin()->second;
  // A quoted "level.slot" is stored as the negative of level * 65536 + slot, while a plain number
  // such as -7 is stored as it is.
  EXPECT_EQ(static_cast<int32_t>(GetLE32(body.data() + 80)), -(3 * 65536 + 12));
  EXPECT_EQ(static_cast<int32_t>(GetLE32(body.data() + 124)), -7);
}

}  // namespace
}  // namespace standin
