/*
 * Checks how the model's helpers, caches and traversal treat replies that are shorter than the
 * records they should hold. Each test scripts a peer with replies that are used up in order, one
 * for each request, so the order of the calls must match the list. A reply that does not fit gives
 * the code 18, or an empty result where a function returns no code, and some callers also log
 * "Invalid reply length". What happens to the caller's output differs between functions, so it is
 * filled beforehand and checked afterwards. The last test reads complete replies too and checks
 * the decoded fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "FakePeer.h"
#include "KRVO10API.h"
#include "KRVO10Barcode_Helper.h"
#include "KRVO10Customer_Cache.h"
#include "KRVO10Repository_Cache.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10Volume_Helper.h"
#include "KRVO10Zone_Helper.h"
#include "ModelTestLog.h"

namespace {

// A session connected to a peer that answers with the scripted replies.
class ScriptedSession {
 public:
  // The peer is declared first and therefore has its port before Connect asks for it. The messages
  // of connecting are dropped, so a test can compare the log with an exact list.
  explicit ScriptedSession(std::vector<ScriptedReply> replies) : peer(std::move(replies)) {
    KRVO10API_Init(&api);
    api.batch = &log.batch;
    EXPECT_EQ(api.Connect("127.0.0.1", peer.port().c_str()), 0);
    log.Take();
  }
  // Term runs while the peer and the log still exist, since members are destroyed only after this
  // body.
  ~ScriptedSession() { api.Term(); }

  FakePeer peer;
  CapturedLog log;
  KRVO10API api;
};

std::string Records(size_t count, size_t size, char fill = 'R') {
  return std::string(count * size, fill);
}

std::string CustomerRecords(std::initializer_list<const char*> ids) {
  std::string data;
  for (const char* id : ids) {
    // A customer record has 336 bytes with the identifier at its start. The zero fill also pads
    // identifiers shorter than their field.
    std::string record(336, '\0');
    std::memcpy(record.data(), id, std::strlen(id));
    data += record;
  }
  return data;
}

}  // namespace

// Each reply falls short of what its call needs: 20 bytes for a location of 32, 2 for an expiry of
// 4, 17 for a key of 18.
TEST(ShortReply, SingleRecordRepliesShorterThanTheirFields) {
  ScriptedSession s({{0, 0, 0, std::string(100, 'x')},
                     {0, 0, 0, std::string(20, 'y')},
                     {0, 0, 0, std::string(2, 'z')},
                     {0, 0, 0, std::string(17, 'k')}});
  KRVO10VolumeBody body;
  std::memset(body.bytes, 0x11, sizeof body.bytes);
  EXPECT_EQ(KRVO10VolumeHelper_GetVolume(&s.api, "C1", "M1", "V1", &body), 18);
  // The body and the generic key keep what the caller had in them, while the location, its text
  // and the expiry are cleared. Of the four calls only the volume read logs an error.
  for (uint8_t byte : body.bytes) ASSERT_EQ(byte, 0x11);
  KRVO10AbsoluteLocation location;
  char text[32] = "unset";
  EXPECT_EQ(KRVO10VolumeHelper_GetAbsoluteLocation(&s.api, "C1", "M1", "V1", &location, text,
                                                   sizeof text),
            18);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(location.zone(), 0u);
  uint32_t expiry = 7;
  EXPECT_EQ(KRVO10VolumeHelper_GetVolumeExpiry(&s.api, "C1", "M1", "V1", &expiry), 18);
  EXPECT_EQ(expiry, 0u);
  KRVO10VolumeKey key = KRVO10VolumeKey::Make("A", "B", "C");
  EXPECT_EQ(KRVO10VolumeHelper_GetGenericVolume(&s.api, "C1", "V1", &key), 18);
  EXPECT_EQ(KRVO10VolumeHelper_FormatKeyAsString(key), "A.B.C");
  EXPECT_EQ(
      s.log.Take(),
      (std::vector<std::string>{"QVM000E Read of Volume failed (C1.M1.V1): Invalid reply length"}));
}

// Return code 0 without data answers nothing: the look-up failed and the records stay cleared.
TEST(ShortReply, ZoneRepliesWithoutData) {
  ScriptedSession s({{0, 0, 0, ""}, {0, 0, 0, ""}});
  KRVO10AbsoluteLocation location;
  std::memset(location.bytes, 0x11, sizeof location.bytes);
  EXPECT_EQ(KRVO10ZoneHelper_ResolveToAbsolute(&s.api, "C1", "M1", "LIB1", 7, &location), 18);
  for (uint8_t byte : location.bytes) ASSERT_EQ(byte, 0);
  KRVO10ZoneRecord zone;
  std::memset(zone.bytes, 0x11, sizeof zone.bytes);
  // Unlike the call above, GetZone leaves the caller's record as it was, and it is the one that
  // logs.
  EXPECT_EQ(KRVO10ZoneHelper_GetZone(&s.api, 3, &zone), 18);
  for (uint8_t byte : zone.bytes) ASSERT_EQ(byte, 0x11);
  EXPECT_EQ(s.log.Take(),
            (std::vector<std::string>{"QVM000E Read of Zone failed (3): Invalid reply length"}));
}

TEST(ShortReply, SplitBarcodeNeedsTheKeyAndTheFlags) {
  std::string whole(32, '\0');
  std::memcpy(whole.data(), "C1\0\0M1\0\0ABC123", 14);
  whole[28] = 0x01;  // flags, little-endian
  // The flags take the four bytes from offset 28, so a reply of 31 bytes has the whole key but
  // lacks the last byte of the flags.
  ScriptedSession s({{0, 0, 0, whole.substr(0, 31)}, {0, 0, 0, whole}});
  KRVO10BarcodeHelper helper;
  KRVO10Barcode_Helper_Init(&helper, &s.api);
  KRVO10BarcodeResult result;
  EXPECT_EQ(helper.ParseBarcode("ABC123", &result, "C1", "M1"), 18);
  EXPECT_EQ(
      s.log.Take(),
      (std::vector<std::string>{"QVM000N Failed to Parse barcode(ABC123): Invalid reply length"}));
  ASSERT_EQ(helper.ParseBarcode("ABC123", &result, "C1", "M1"), 0);
  EXPECT_EQ(result.flags, 1u);
  EXPECT_EQ(KRVO10VolumeHelper_FormatKeyAsString(result.key), "C1.M1.ABC123");
  helper.Term();
}

TEST(ShortReply, ListRepliesWhoseRecordsDoNotFit) {
  // After the return code come the record size and the number of records announced. The first
  // reply announces 3 * 336 = 1008 bytes and holds 672.
  ScriptedSession s({
      {0, 336, 3, CustomerRecords({"C1", "C2"})},  // three announced, two present
      {0, 100, 1, Records(1, 100)},                // records shorter than a repository
      {0, 18, 3, Records(2, 18)},                  // container contents
  });
  KRVO10CustomerCache customers;
  KRVO10CustomerCache_Init(&customers, &s.api);
  EXPECT_EQ(customers.Get("C1"), nullptr);
  // The status tells a failed refresh from a customer that is merely unknown, as Get returns null
  // here.
  EXPECT_EQ(customers.status, 18);
  KRVO10RepositoryCache repositories;
  KRVO10RepositoryCache_Init(&repositories, &s.api);
  EXPECT_EQ(repositories.Get("C1", "M1", std::nullopt), nullptr);
  EXPECT_EQ(repositories.status, 18);
  EXPECT_EQ(KRVO10VolumeHelper_ConfirmContainerContents(&s.api, 7, "LIB1"), 0u);
  const auto lines = s.log.Take();
  EXPECT_TRUE(CapturedLog::Contains(lines, "QVM000E Cache Refresh failed: Invalid reply length"));
  EXPECT_TRUE(CapturedLog::Contains(lines, "QVM000E Container List Failed: Invalid reply length"));
}

TEST(ShortReply, TraversalListsWhoseRecordsDoNotFit) {
  std::string media(600, '\0');
  std::memcpy(media.data(), "C1\0\0M1", 6);
  // A failed list does not end the walk: after C1's media list is refused, the traversal still
  // asks for C2's. One media list and one volume list fail, which gives the two failures counted
  // below.
  ScriptedSession s({
      {0, 336, 2, CustomerRecords({"C1", "C2"})},
      {0, 600, 2, media},                  // C1: two media announced, one present
      {0, 600, 1, media},                  // C2: one media
      {0, 312, 1, std::string(311, 'v')},  // its volume list is one byte short
  });
  KRVO10TraverseControl trav;
  EXPECT_EQ(KRVO10TraveseVolumes_Init(&trav, &s.api), 1);
  int volumes = 0;
  trav.VolumeProc = [&volumes](KRVO10TraverseControl&) { return ++volumes, 1; };
  EXPECT_EQ(trav.Run(), 0);
  EXPECT_EQ(volumes, 0);
  EXPECT_EQ(trav.listFailures, 2u);
  const auto lines = s.log.Take();
  EXPECT_TRUE(CapturedLog::Contains(lines, "QVM000E Media List Failed: Invalid reply length"));
  EXPECT_TRUE(CapturedLog::Contains(lines, "QVM000E Volume List Failed: Invalid reply length"));
  trav.Term();
}

TEST(ShortReply, CustomerListOfTheTraversal) {
  // The length agrees with the announcement, one record of 300 bytes, but a customer record needs
  // 336.
  ScriptedSession s({{0, 300, 1, Records(1, 300)}});
  KRVO10TraverseControl trav;
  EXPECT_EQ(KRVO10TraveseVolumes_Init(&trav, &s.api), 1);
  EXPECT_EQ(trav.Run(), 0);
  EXPECT_TRUE(
      CapturedLog::Contains(s.log.Take(), "QVM000E Customer List Failed: Invalid reply length"));
  trav.Term();
}

namespace {

// A Get-Volume-Absolute reply of 120 bytes: target location ZONE-A (zone 7, level 2 slot 3),
// current location SHELF (zone 9, slot 15), a third location left zero, target repository
// VLT1 slot 4, current repository LIB1 slot 9, 8 reserved bytes.
std::string VolumeAbsoluteReply() {
  std::string data(120, '\0');
  auto put32 = [&](size_t offset, uint32_t value) {
    // Writes the low byte first, as the records hold their numbers in little-endian order.
    for (int i = 0; i < 4; ++i) data[offset + i] = static_cast<char>(value >> (8 * i));
  };
  std::memcpy(data.data() + 0, "ZONE-A", 6);
  put32(24, 7);
  // A level and slot are stored as a negative number with the level in the upper 16 bits: 2 *
  // 65536 + 3 = 131075 is shown as "[2.3]". The plain slot 15 stays positive.
  put32(28, static_cast<uint32_t>(-(2 * 65536 + 3)));
  std::memcpy(data.data() + 32, "SHELF", 5);
  put32(56, 9);
  put32(60, 15);
  std::memcpy(data.data() + 96, "VLT1", 4);
  put32(100, 4);
  std::memcpy(data.data() + 104, "LIB1", 4);
  put32(108, 9);
  return data;
}

}  // namespace

TEST(VolumeAbsolute, OneDecoderReadsThePartEachCallerNeeds) {
  const std::string whole = VolumeAbsoluteReply();
  ScriptedSession s({{0, 0, 0, whole},
                     {0, 0, 0, whole.substr(0, 100)},
                     {0, 0, 0, whole},
                     {0, 0, 0, whole.substr(0, 32)}});
  const KRVO10VolumeKey key = KRVO10VolumeKey::Make("C1", "M1", "V1");
  KRVO10VolumeAbsolute absolute;
  ASSERT_EQ(KRVO10VolumeHelper_GetVolumeAbsolute(&s.api, key, sizeof absolute.bytes, &absolute), 0);
  EXPECT_EQ(absolute.targetText(), "ZONE-A");
  EXPECT_EQ(absolute.target().zone(), 7u);
  EXPECT_EQ(absolute.targetLocationSlot(), -(2 * 65536 + 3));
  EXPECT_EQ(absolute.currentText(), "SHELF");
  EXPECT_EQ(absolute.currentLocationSlot(), 15);
  EXPECT_EQ(absolute.targetRepository(), "VLT1");
  EXPECT_EQ(absolute.targetSlot(), 4u);
  EXPECT_EQ(absolute.currentRepository(), "LIB1");
  EXPECT_EQ(absolute.currentSlot(), 9u);

  // The whole record from fewer bytes: nothing is taken.
  EXPECT_EQ(KRVO10VolumeHelper_GetVolumeAbsolute(&s.api, key, sizeof absolute.bytes, &absolute),
            18);
  // The record still held the values of the first call. The failure clears it, so nothing of an
  // earlier reply can be taken for the new one.
  for (uint8_t byte : absolute.bytes) ASSERT_EQ(byte, 0);

  // The target location alone: the first 32 bytes, from a whole reply or from just those.
  KRVO10AbsoluteLocation location;
  char text[32];
  // The first pass gets the whole reply of 120 bytes, the second only its first 32.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(KRVO10VolumeHelper_GetAbsoluteLocation(&s.api, "C1", "M1", "V1", &location, text,
                                                     sizeof text),
              0);
    EXPECT_EQ(location.text(), "ZONE-A");
    EXPECT_EQ(location.zone(), 7u);
    EXPECT_STREQ(text, "ZONE-A [2.3]");
  }
  EXPECT_TRUE(s.log.Take().empty());
}
