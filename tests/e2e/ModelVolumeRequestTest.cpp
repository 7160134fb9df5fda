#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "KRVO10Barcode_Helper.h"
#include "KRVO10Volume_Helper.h"
#include "KRVO10Zone_Helper.h"
#include "ModelSupport.h"

namespace {

constexpr unsigned kAddVolume = 11, kGetVolume = 12, kUpdateVolume = 15, kGetZone = 24,
                   kSplitBarCode = 34, kResolveLocation = 35, kListContainerContents = 95;

class ModelVolumeRequest : public ModelStandinTest {
 protected:
  // The handle is a member of the session, so the pointer is good only while that session exists.
  KRVO10API* api() { return &session->api; }
};

}  // namespace

TEST_F(ModelVolumeRequest, GetVolumeOfAnUnknownVolumeLeavesTheBody) {
  KRVO10VolumeBody body;
  // A non-zero fill makes any write by the failing call visible; with zeros, a call that merely
  // cleared the body would pass.
  std::memset(body.bytes, 0x5A, sizeof body.bytes);
  EXPECT_EQ(KRVO10VolumeHelper_GetVolume(api(), "C1", "M1", "NOSUCH", &body), 4);
  for (uint8_t byte : body.bytes) ASSERT_EQ(byte, 0x5A);
  EXPECT_EQ(session->log.Take(),
            (std::vector<std::string>{
                "QVM000E Read of Volume failed (C1.M1.NOSUCH): Unknown Volume-ID"}));
  ASSERT_EQ(KRVO10VolumeHelper_GetVolume(api(), "C1", "M1", "V0005", &body), 0);
  EXPECT_EQ(KRVO10VolumeHelper_FormatFlagsAsString(body.flags()), "DM");
  EXPECT_EQ(body.currentRepository(), "VLT1");
  EXPECT_EQ(body.dataCluster(), 5u);
  // Index 1 is the V0005 read, as the NOSUCH read came first. The key is 4 + 4 + 10 = 18 bytes,
  // padded with NULs, and the explicit length keeps the string from ending at the first NUL.
  EXPECT_EQ(standin->Sent(kGetVolume)[1].data, std::string("C1\0\0M1\0\0V0005\0\0\0\0\0", 18));
}

TEST_F(ModelVolumeRequest, AddVolumeWithAndWithoutInitialRepository) {
  KRVO10VolumeBody body;
  ASSERT_EQ(KRVO10VolumeHelper_AddVolume(api(), "C1", "M2", "NEW001", "INIT", &body), 0);
  EXPECT_EQ(body.targetRepository(), "INIT");
  EXPECT_EQ(body.currentRepository(), "INIT");
  EXPECT_EQ(body.confirmedRepository(), "INIT");
  ASSERT_EQ(KRVO10VolumeHelper_AddVolume(api(), "C1", "M2", "NEW002", nullptr, &body), 0);
  EXPECT_EQ(body.targetRepository(), "");
  // Taken before the duplicate add below, so it holds exactly two requests.
  const auto adds = standin->Sent(kAddVolume);
  ASSERT_EQ(adds.size(), 2u);
  ASSERT_EQ(adds[0].data.size(), 320u);
  // The 18-byte key is followed by two zero bytes, which puts the volume body at offset 20 and
  // leaves 300 of the 320 bytes for it.
  EXPECT_EQ(adds[0].data.substr(0, 20), std::string("C1\0\0M2\0\0NEW001\0\0\0\0\0\0", 20));
  // The initial repository is written to three places in the body, 44 bytes apart, matching the
  // target, current and confirmed values read back above.
  EXPECT_EQ(adds[0].data.substr(20 + 76, 4), "INIT");
  EXPECT_EQ(adds[0].data.substr(20 + 120, 4), "INIT");
  EXPECT_EQ(adds[0].data.substr(20 + 164, 4), "INIT");
  // Without an initial repository the body goes out entirely zero.
  EXPECT_EQ(adds[1].data.substr(20), std::string(300, '\0'));
  EXPECT_EQ(KRVO10VolumeHelper_AddVolume(api(), "C1", "M2", "NEW001", "INIT", &body), 10);
  EXPECT_EQ(session->log.Take(),
            (std::vector<std::string>{"QVM000N Volume added OK", "QVM000N Volume added OK",
                                      "QVM000N Volume add failed: Volume-ID already defined"}));
}

TEST_F(ModelVolumeRequest, DeleteExpiryAndGenericLookup) {
  uint32_t expiry = 99;
  EXPECT_EQ(KRVO10VolumeHelper_GetVolumeExpiry(api(), "C1", "M1", "V0001", &expiry), 0);
  EXPECT_EQ(expiry, 0u);
  // The placeholder key proves that the lookup fills in the media part, M2, which the caller does
  // not supply.
  KRVO10VolumeKey key = KRVO10VolumeKey::Make("X", "X", "X");
  ASSERT_EQ(KRVO10VolumeHelper_GetGenericVolume(api(), "C1", "V1001", &key), 0);
  EXPECT_EQ(KRVO10VolumeHelper_FormatKeyAsString(key), "C1.M2.V1001");
  EXPECT_NE(KRVO10VolumeHelper_GetGenericVolume(api(), "C1", "NOSUCH", &key), 0);
  // A failed lookup keeps the key found before. It also logs nothing: the list below holds only
  // the second delete's message.
  EXPECT_EQ(KRVO10VolumeHelper_FormatKeyAsString(key), "C1.M2.V1001");
  EXPECT_EQ(KRVO10VolumeHelper_DeleteVolume(api(), "C1", "M2", "V1003"), 0);
  EXPECT_EQ(KRVO10VolumeHelper_DeleteVolume(api(), "C1", "M2", "V1003"), 4);
  EXPECT_EQ(session->log.Take(),
            (std::vector<std::string>{
                "QVM000E Delete of Volume failed (C1.M2.V1003): Unknown Volume-ID"}));
}

TEST_F(ModelVolumeRequest, AbsoluteLocationText) {
  KRVO10AbsoluteLocation location;
  char text[64];
  ASSERT_EQ(KRVO10VolumeHelper_GetAbsoluteLocation(api(), "C1", "M1", "V0001", &location, text,
                                                   sizeof text),
            0);
  EXPECT_EQ(location.text(), "RACK-A");
  EXPECT_EQ(location.zone(), 1u);
  EXPECT_EQ(location.slot(), 12);
  EXPECT_STREQ(text, "RACK-A [12]");
  // Target slot 0: the text alone.
  ASSERT_EQ(KRVO10VolumeHelper_GetAbsoluteLocation(api(), "C1", "M1", "V0002", &location, text,
                                                   sizeof text),
            0);
  EXPECT_EQ(location.slot(), 0);
  EXPECT_STREQ(text, "No-Alloc");
  // A text buffer of size 0 is not written; a failure writes the empty text.
  std::strcpy(text, "kept");
  // V0001 can be read, so the text survives because of the size and not because the lookup failed.
  KRVO10VolumeHelper_GetAbsoluteLocation(api(), "C1", "M1", "V0001", &location, text, 0);
  EXPECT_STREQ(text, "kept");
  EXPECT_EQ(KRVO10VolumeHelper_GetAbsoluteLocation(api(), "C1", "M1", "NOSUCH", &location, text,
                                                   sizeof text),
            4);
  EXPECT_STREQ(text, "");
  // Unlike GetVolume, which leaves the body untouched on failure, this call ends with zone 0 and
  // an empty text.
  EXPECT_EQ(location.zone(), 0u);
}

TEST_F(ModelVolumeRequest, ConfirmContainerContentsConfirmsTheWholeTarget) {
  // The result is the number of volumes confirmed, not a return code: of the four in container 7
  // only V0007 qualifies.
  EXPECT_EQ(KRVO10VolumeHelper_ConfirmContainerContents(api(), 7, "LIB1"), 1u);
  EXPECT_EQ(session->log.Take(),
            (std::vector<std::string>{
                "QVM000N Confirming the contents of Container",
                "QVM000N Checking location of Volume: C1.M1.V0007",
                "QVM000N Confirming Volume to LIB1",
                "QVM000N Volume (C1.M1.V0007) updated OK",
                "QVM000N Checking location of Volume: C1.M1.V0008",
                "QVM000N Skipping Volume as it is not moving externally",
                "QVM000N Checking location of Volume: C1.M1.V0009",
                "QVM000I Skipping Volume as it is not moving to VLT2 and not LIB1",
                "QVM000N Checking location of Volume: C1.M1.V0010",
                "QVM000N Skipping Volume as it is not moving externally",
            }));
  EXPECT_EQ(standin->Sent(kUpdateVolume).size(), 1u);
  const auto lists = standin->Sent(kListContainerContents);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].flags & ~0x6000u, 0u);  // no list flag; transport bits aside
  // Container number 7 as four bytes, lowest first.
  EXPECT_EQ(lists[0].data, std::string("\x07\0\0\0", 4));
  KRVO10VolumeBody body;
  ASSERT_EQ(KRVO10VolumeHelper_GetVolume(api(), "C1", "M1", "V0007", &body), 0);
  EXPECT_EQ(body.confirmedRepository(), "LIB1");
  EXPECT_EQ(body.confirmedSlot(), 5);
  // The slot is confirmed along with the repository, so both confirmed values now match the
  // target.
  EXPECT_EQ(body.targetSlot(), 5);

  // An unknown container also gives 0, so only the log tells the caller that the listing failed.
  EXPECT_EQ(KRVO10VolumeHelper_ConfirmContainerContents(api(), 4242, "LIB1"), 0u);
  EXPECT_TRUE(CapturedLog::Contains(session->log.Take(),
                                    "QVM000E Container List Failed: Undefined Container-ID"));
}

TEST_F(ModelVolumeRequest, ContainerIdentifierOfABarcode) {
  KRVO10BarcodeHelper helper;
  KRVO10Barcode_Helper_Init(&helper, api());
  uint32_t number = 99;
  std::string error;
  // Here 1 means success and 0 failure, the reverse of the helpers that return a code. "NONE" and
  // the empty value succeed with number 0 and send no request.
  EXPECT_EQ(KRVO10VolumeHelper_GetContainerID(&helper, "NONE", &number, &error), 1);
  EXPECT_EQ(number, 0u);
  EXPECT_EQ(KRVO10VolumeHelper_GetContainerID(&helper, "", &number, nullptr), 1);
  EXPECT_EQ(standin->SentCount(), 0u);
  EXPECT_EQ(KRVO10VolumeHelper_GetContainerID(&helper, "BOX001", &number, &error), 1);
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(KRVO10VolumeHelper_GetContainerID(&helper, "V0001", &number, &error), 0);
  EXPECT_EQ(error, "Volume is not a container: C1.M1.V0001");
  // The special word is case-sensitive: "none" is parsed and looked up like an ordinary volume.
  EXPECT_EQ(KRVO10VolumeHelper_GetContainerID(&helper, "none", &number, &error), 0);
  EXPECT_EQ(error, "Failed to lookup container: C1.M1.none");
  // A container value is no scan-file line: a leading "." or "#" is refused by the server and
  // changes nothing for the next one.
  EXPECT_EQ(KRVO10VolumeHelper_GetContainerID(&helper, ".D1.M2", &number, &error), 0);
  EXPECT_EQ(error, "Failed to parse the barcode of a container");
  EXPECT_EQ(KRVO10VolumeHelper_GetContainerID(&helper, "#x", &number, &error), 0);
  EXPECT_EQ(error, "Failed to parse the barcode of a container");
  EXPECT_EQ(KRVO10VolumeHelper_GetContainerID(&helper, "BOX001", &number, &error), 1);
  EXPECT_EQ(number, 7u);
  // Six values reach the parser: BOX001 twice, V0001, none and the two refused ones. The refused
  // ones stop there, which leaves four volume reads.
  EXPECT_EQ(standin->Sent(kSplitBarCode).size(), 6u);
  EXPECT_EQ(standin->Sent(kGetVolume).size(), 4u);
  helper.Term();
}

TEST_F(ModelVolumeRequest, UnsupportedBarcodeOfAContainer) {
  Start("faults = ( { function = 34; code = 26; } );");
  KRVO10BarcodeHelper helper;
  KRVO10Barcode_Helper_Init(&helper, api());
  uint32_t number = 99;
  std::string error;
  EXPECT_EQ(KRVO10VolumeHelper_GetContainerID(&helper, "BOX001", &number, &error), 0);
  // The caller gets the general text; the specific reason appears only in the log.
  EXPECT_EQ(error, "Failed to parse the barcode of a container");
  EXPECT_EQ(session->log.Take(),
            (std::vector<std::string>{
                "QVM000N Failed to Parse barcode(BOX001): Unsupported Barcode format"}));
  EXPECT_TRUE(standin->Sent(kGetVolume).empty());
  helper.Term();
}

TEST_F(ModelVolumeRequest, ZoneHelper) {
  KRVO10AbsoluteLocation location;
  // Slot 0 means no allocation, so the answer is built locally and no resolve request is sent.
  EXPECT_EQ(KRVO10ZoneHelper_ResolveToAbsolute(api(), "C1", "M1", "LIB1", 0, &location), 0);
  EXPECT_EQ(location.text(), "No-Alloc");
  EXPECT_EQ(location.zone(), 0u);
  EXPECT_EQ(location.slot(), 0);
  EXPECT_TRUE(standin->Sent(kResolveLocation).empty());
  ASSERT_EQ(KRVO10ZoneHelper_ResolveToAbsolute(api(), "C1", "M1", "LIB1", 20, &location), 0);
  EXPECT_EQ(location.text(), "RACK-A");
  EXPECT_EQ(location.zone(), 1u);
  EXPECT_EQ(location.slot(), 20);
  const auto resolves = standin->Sent(kResolveLocation);
  ASSERT_EQ(resolves.size(), 1u);
  // LIB1 fills its four-byte field with no terminator, and slot 20 follows as 0x14, lowest byte
  // first.
  EXPECT_EQ(resolves[0].data, std::string("C1\0\0M1\0\0LIB1\x14\0\0\0", 16));

  KRVO10ZoneRecord zone;
  ASSERT_EQ(KRVO10ZoneHelper_GetZone(api(), 2, &zone), 0);
  EXPECT_EQ(zone.name(), "RACK-B");
  EXPECT_EQ(zone.description(), "Rack B");
  EXPECT_EQ(KRVO10ZoneHelper_GetZone(api(), 77, &zone), 6);
  // A failed read keeps the zone record from the call before.
  EXPECT_EQ(zone.name(), "RACK-B");
  EXPECT_EQ(session->log.Take(),
            (std::vector<std::string>{"QVM000E Read of Zone failed (77): Unknown Zone"}));
  // The second zone request carries 77, which is 0x4D or the letter M, in its lowest byte.
  EXPECT_EQ(standin->Sent(kGetZone)[1].data, std::string("M\0\0\0", 4));
}
