// Requests on volumes, customers and repositories, and what the dump shows afterwards.
#include "StandinFixture.h"
#include "StandinProcess.h"

using rawclient::Answer;
using rawclient::Bytes;
using rawclient::Get32;
using rawclient::Key;
using rawclient::Put32;
using rawclient::Text;

namespace {

// Builds the data of an add or update request: the 18-byte key is filled with zeros to 20 bytes
// and the body follows. With a 300-byte body the request is 320 bytes long, so body offset 36 lies
// at request offset 56.
Bytes Update(const Bytes& key, const Bytes& body) {
  Bytes u = key;
  u.resize(20, 0);
  u.insert(u.end(), body.begin(), body.end());
  return u;
}

// The update stamp of a body (lastUpdate: seconds at 24, microseconds at 28), and the body
// without it.
uint64_t Stamp(const Bytes& body) { return uint64_t{Get32(body, 24)} * 1000000 + Get32(body, 28); }
// Takes the body by value, so the caller's copy keeps its stamp. Blanking both stamp words (bytes
// 24 to 31) lets two bodies be compared whole although the server writes a new stamp on each
// accepted write. The body must have at least 32 bytes.
Bytes Unstamped(Bytes body) {
  std::fill(body.begin() + 24, body.begin() + 32, 0);
  return body;
}

// Each test gets its own object of this class, and with it its own directory, server and dump, so
// a volume deleted in one test is still there in the next. Tests send requests through client_ and
// then read the server's state back with Dumped.
class StandinVolume : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test sends requests to a
  // server that did not start.
  void SetUp() override {
    ASSERT_TRUE(server_.started());
    client_ = server_.LoggedOn();
  }
  // Reads the dump into a new State at each call, so a test sees what the server had written by
  // then. A load error is recorded with EXPECT, because ASSERT cannot be used in a function that
  // returns a value; the State is then returned all the same and later checks may fail too.
  standin::State Dumped() {
    standin::State st;
    std::string error;
    EXPECT_TRUE(standin::LoadFixture(dir_.File("dump.cfg"), st, error)) << error;
    return st;
  }
  // Must be declared before server_, whose initializer asks it for the dump path. Members are
  // destroyed in reverse order, so the client goes first, then the server, and the directory last.
  vtest::TempDir dir_;
  Standin server_{{"--dump", dir_.File("dump.cfg")}};
  std::unique_ptr<rawclient::Client> client_;
};

TEST_F(StandinVolume, GetUpdateAndGetAgain) {
  Answer a = client_->Call(12, Key("C001", "LTO5", "VOL003"));
  ASSERT_EQ(a.code, 0);
  ASSERT_EQ(a.data.size(), 300u);
  EXPECT_EQ(Get32(a.data, 36), 0x40u);
  EXPECT_EQ(a.text(76, 4), "VLT1");
  // A packed date: day in bits 24 to 29, month from bit 16, year in the low half, with the two top
  // bits set. 15 March 2024 gives 0xCF0307E8.
  EXPECT_EQ(Get32(a.data, 220), 0xC0000000u | 15u << 24 | 3u << 16 | 2024u);
  EXPECT_EQ(Get32(a.data, 232), 0x80000000u);

  // The copy keeps the stamp that was read. The server compares that stamp with the stored one, so
  // an update has to start from a body that was just read.
  Bytes body = a.data;
  Put32(body, 36, 0x40 | 0x200);  // requested
  body[299] = 0x5A;               // a byte no field names travels too
  EXPECT_EQ(client_->Call(15, Update(Key("C001", "LTO5", "VOL003"), body)).code, 0);
  a = client_->Call(12, Key("C001", "LTO5", "VOL003"));
  // Stored as sent, with a new update stamp.
  EXPECT_EQ(Unstamped(a.data), Unstamped(body));
  EXPECT_NE(Stamp(a.data), Stamp(body));
  const Bytes updated = a.data;

  auto st = Dumped();
  const auto& stored = st.volumes.at(standin::VolumeKey("C001", "LTO5", "VOL003"));
  // Compares all bytes, stamp included: what the dump holds is exactly what function 12 returned.
  EXPECT_EQ(Bytes(stored.begin(), stored.end()), updated);

  // An update made from the copy read before that update is refused and changes nothing; one
  // from the copy read after it goes through and is stamped later again.
  Bytes stale = body;
  // The flags differ from the stored 0x240, so a stale update that was wrongly accepted would show
  // in the next read.
  Put32(stale, 36, 0x40);
  EXPECT_EQ(client_->Call(15, Update(Key("C001", "LTO5", "VOL003"), stale)).code, 16);
  // The comparison includes the stamp, so a refused update must not restamp the volume either.
  EXPECT_EQ(client_->Call(12, Key("C001", "LTO5", "VOL003")).data, updated);
  Bytes fresh = updated;
  Put32(fresh, 36, 0x40);
  EXPECT_EQ(client_->Call(15, Update(Key("C001", "LTO5", "VOL003"), fresh)).code, 0);
  a = client_->Call(12, Key("C001", "LTO5", "VOL003"));
  EXPECT_EQ(Get32(a.data, 36), 0x40u);
  // Stamps are compared in microseconds, so two updates within the same second still have an
  // order.
  EXPECT_GT(Stamp(a.data), Stamp(updated));

  EXPECT_EQ(client_->Call(12, Key("C001", "LTO5", "NOPE")).code, 4);
  // The stamp in this body is out of date too, but with no stored volume to compare it with the
  // answer is 4, not 16.
  EXPECT_EQ(client_->Call(15, Update(Key("C001", "LTO5", "NOPE"), body)).code, 4);
  // One byte short of the 20 + 300 that an update needs.
  EXPECT_EQ(client_->Call(15, Bytes(319, 0)).code, 14);
}

TEST_F(StandinVolume, AddReturnsAnIdentifierAndDeleteRemoves) {
  Bytes body(300, 0);
  // The same name goes into both repository fields: offset 76, where VOL003 has VLT1, and offset
  // 120, which is followed by the slot number at 124.
  std::copy_n("INIT", 4, body.begin() + 76);
  std::copy_n("INIT", 4, body.begin() + 120);
  Answer a = client_->Call(11, Update(Key("C001", "LTO5", "NEW001"), body));
  ASSERT_EQ(a.code, 0);
  // Identifiers start at 1 on a fresh server. The three refused adds that follow use none up, so
  // NEW002 gets 2 and the dump ends with 3 as the next one.
  EXPECT_EQ(a.resultId, 1u);
  // Each refusal has its own code: 10 for a key that exists, 3 for an unknown media, 2 for an
  // unknown customer.
  EXPECT_EQ(client_->Call(11, Update(Key("C001", "LTO5", "NEW001"), body)).code, 10);
  EXPECT_EQ(client_->Call(11, Update(Key("C001", "XXXX", "NEW002"), body)).code, 3);
  EXPECT_EQ(client_->Call(11, Update(Key("C009", "LTO5", "NEW002"), body)).code, 2);
  a = client_->Call(11, Update(Key("C001", "LTO6", "NEW002"), body));
  EXPECT_EQ(a.resultId, 2u);
  a = client_->Call(12, Key("C001", "LTO5", "NEW001"));
  // The body was sent with a zero stamp, so it equals the stored one once that is unstamped.
  EXPECT_EQ(Unstamped(a.data), body);
  EXPECT_NE(Stamp(a.data), 0u);

  EXPECT_EQ(client_->Call(14, Key("C001", "LTO5", "VOL001")).code, 0);
  EXPECT_EQ(client_->Call(14, Key("C001", "LTO5", "VOL001")).code, 4);
  EXPECT_EQ(client_->Call(12, Key("C001", "LTO5", "VOL001")).code, 4);
  Bytes attr = Key("C001", "LTO5", "");
  // Cuts the key to its first 8 bytes, customer and media. The next line adds a zero number of 4
  // bytes, which makes a request of 12.
  attr.resize(8);
  attr.resize(12, 0);
  EXPECT_EQ(client_->Call(88, attr).count, 1u);  // VOL001's description went with it

  auto st = Dumped();
  EXPECT_TRUE(st.volumes.count(standin::VolumeKey("C001", "LTO5", "NEW001")));
  EXPECT_FALSE(st.volumes.count(standin::VolumeKey("C001", "LTO5", "VOL001")));
  EXPECT_EQ(st.server.nextIdentifier, 3u);
}

TEST_F(StandinVolume, FindByCustomerExpiryAndAbsoluteLocation) {
  // This look-up takes customer and volume name without the media, 4 + 10 bytes, and the reply
  // supplies the full key.
  Bytes generic = Text("C001", 4);
  Bytes v = Text("VOL001", 10);
  generic.insert(generic.end(), v.begin(), v.end());
  Answer a = client_->Call(126, generic);
  ASSERT_EQ(a.code, 0);
  ASSERT_EQ(a.data.size(), 20u);
  EXPECT_EQ(Bytes(a.data.begin(), a.data.begin() + 18), Key("C001", "LTO5", "VOL001"));
  // The same volume name under another customer is not found, so the name alone does not decide.
  generic = Text("C002", 4);
  generic.insert(generic.end(), v.begin(), v.end());
  EXPECT_EQ(client_->Call(126, generic).code, 4);

  a = client_->Call(177, Key("C001", "LTO5", "VOL001"));
  ASSERT_EQ(a.data.size(), 4u);
  // The packed date again: 31 December 2025 is 0xDF0C07E9.
  EXPECT_EQ(Get32(a.data, 0), 0xC0000000u | 31u << 24 | 12u << 16 | 2025u);

  // VOL003: target VLT1 slot 5 (no zones), current LIB1 slot 12 (zone 1, RACK-A, slot 12).
  a = client_->Call(38, Key("C001", "LTO5", "VOL003"));
  ASSERT_EQ(a.code, 0);
  ASSERT_EQ(a.data.size(), 120u);
  // The reply holds two location records of 32 bytes, the target at 0 and the current one at 32.
  // In each the zone number is at 24 and the position at 28. From 96 on, repository and slot
  // follow for both in the same order.
  EXPECT_EQ(a.text(0, 10), "VLT1");
  EXPECT_EQ(Get32(a.data, 24), 0u);
  EXPECT_EQ(Get32(a.data, 28), 5u);
  EXPECT_EQ(a.text(32, 10), "RACK-A");
  EXPECT_EQ(Get32(a.data, 56), 1u);
  EXPECT_EQ(Get32(a.data, 60), 12u);
  EXPECT_EQ(a.text(64, 10), "No-Alloc");
  EXPECT_EQ(a.text(96, 4), "VLT1");
  EXPECT_EQ(Get32(a.data, 100), 5u);
  EXPECT_EQ(a.text(104, 4), "LIB1");
  EXPECT_EQ(Get32(a.data, 108), 12u);

  // VOL001 at LIB1 slot 55: zone 2 holds 51-100 in levels of 10: position 5 is level 1 slot 5.
  a = client_->Call(38, Key("C001", "LTO5", "VOL001"));
  EXPECT_EQ(a.text(32, 10), "RACK-B");
  // A negative position stands for level and slot, -(level * 65536 + slot). Slot 55 is position 5
  // of its zone, so the value is -65541, which reads as 0xFFFEFFFB when unsigned.
  EXPECT_EQ(Get32(a.data, 60), static_cast<uint32_t>(-(1 * 65536 + 5)));
}

TEST_F(StandinVolume, ResolveLocationAndZones) {
  // Builds a 16-byte request: customer, media and repository of 4 bytes each, then the slot number
  // at offset 12.
  auto resolve = [&](const char* repo, uint32_t slot) {
    Bytes d = Text("C001", 4);
    for (const char* t : {"LTO5", repo}) {
      Bytes x = Text(t, 4);
      d.insert(d.end(), x.begin(), x.end());
    }
    d.resize(16, 0);
    Put32(d, 12, slot);
    return client_->Call(35, d);
  };
  // Position 20 is the last slot of a level: with levels of 10 it must give level 2 slot 10, not
  // level 3 slot 0.
  Answer a = resolve("LIB1", 70);
  ASSERT_EQ(a.code, 0);
  ASSERT_EQ(a.data.size(), 32u);
  EXPECT_EQ(a.text(0, 10), "RACK-B");
  EXPECT_EQ(Get32(a.data, 24), 2u);
  EXPECT_EQ(Get32(a.data, 28), static_cast<uint32_t>(-(2 * 65536 + 10)));  // position 20
  // Zone 2 ends at slot 100, so 101 belongs to no zone of LIB1. That has a different code from a
  // repository that does not exist.
  EXPECT_EQ(resolve("LIB1", 101).code, 39);
  EXPECT_EQ(resolve("ZZZZ", 1).code, 5);

  Bytes zone(4, 0);
  Put32(zone, 0, 2);
  a = client_->Call(24, zone);
  ASSERT_EQ(a.data.size(), 104u);
  EXPECT_EQ(a.text(36, 20), "Rack B");
  EXPECT_EQ(a.text(56, 10), "RACK-B");
  EXPECT_EQ(Get32(a.data, 72), 7u);
  Put32(zone, 0, 9);
  EXPECT_EQ(client_->Call(24, zone).code, 6);
}

TEST_F(StandinVolume, NotesAttributesCustomersAndRepositories) {
  Bytes note = Key("C001", "LTO5", "VOL001");
  // The text starts at offset 80, after the key and a stretch of zeros, and takes 256 bytes.
  note.resize(80, 0);
  Bytes text = Text("checked by hand", 256);
  note.insert(note.end(), text.begin(), text.end());
  EXPECT_EQ(client_->Call(86, note).code, 0);

  Bytes attr = Key("C001", "LTO5", "VOL003");
  attr.resize(20, 0);
  // The vector has to reach 24 bytes before Put32 can fill the attribute number at 20 to 23.
  attr.resize(24, 0);
  Put32(attr, 20, 5);
  // 52 zero bytes stand between the number and the value. The dump check below skips the same 52,
  // since the stored attribute begins after the 24-byte key part.
  attr.resize(24 + 52, 0);
  Bytes value = Text("POOL-B", 256);
  attr.insert(attr.end(), value.begin(), value.end());
  EXPECT_EQ(client_->Call(85, attr).code, 0);

  Bytes customer(336, 0);
  std::copy_n("C003", 4, customer.begin());
  std::copy_n("Third", 5, customer.begin() + 40);
  Answer a = client_->Call(1, customer);
  EXPECT_EQ(a.code, 0);
  EXPECT_GT(a.resultId, 0u);
  EXPECT_EQ(client_->Call(1, customer).code, 8);
  // A changed byte near the end of the 336 shows in the dump that the update reached the stored
  // customer.
  customer[320] = 0x08;
  EXPECT_EQ(client_->Call(5, customer).code, 0);
  // Only the identifier changes. An update does not create a customer, so C004 is refused.
  std::copy_n("C004", 4, customer.begin());
  EXPECT_EQ(client_->Call(5, customer).code, 2);

  Bytes repo = Text("C001", 4);
  Bytes m = Text("LTO6", 4);
  repo.insert(repo.end(), m.begin(), m.end());
  // Customer and media form the 8-byte key, and a body of 3164 bytes follows that begins with the
  // repository name. The later copies to offset 8 therefore change only that name.
  repo.resize(8 + 3164, 0);
  std::copy_n("VLT9", 4, repo.begin() + 8);
  EXPECT_EQ(client_->Call(18, repo).code, 0);
  EXPECT_EQ(client_->Call(18, repo).code, 11);
  std::copy_n("LIB1", 4, repo.begin() + 8);
  EXPECT_EQ(client_->Call(18, repo).code, 11);  // the shared LIB1 is already there
  std::copy_n("NONE", 4, repo.begin() + 8);
  EXPECT_EQ(client_->Call(22, repo).code, 5);

  // One dump is read after all requests, so it also shows that the refused ones did not disturb
  // the accepted ones.
  auto st = Dumped();
  ASSERT_EQ(st.notes.size(), 1u);
  EXPECT_EQ(st.notes[0].text, "checked by hand");
  EXPECT_EQ(st.notes[0].volume, "VOL001");
  EXPECT_EQ(standin::GetText(st.attributes
                                     .at(standin::MediaKey("C001", "LTO5") + standin::NumberKey(5) +
                                         standin::Padded("VOL003", 10))
                                     .data() +
                                 52,
                             256),
            "POOL-B");
  EXPECT_EQ(st.customers.at("C003")[320], 0x08);
  EXPECT_TRUE(st.repositories.count(standin::MediaKey("C001", "LTO6") + "VLT9"));
}

// Builds the 28-byte request of function 34: barcode 20, customer 4, media 4. An empty customer or
// media leaves the choice to the server.
Bytes Barcode(const std::string& code, const std::string& customer, const std::string& media) {
  Bytes d = Text(code, 20), c = Text(customer, 4), m = Text(media, 4);
  d.insert(d.end(), c.begin(), c.end());
  d.insert(d.end(), m.begin(), m.end());
  return d;
}

TEST_F(StandinVolume, SplitBarcode) {
  // The cases show the order of choice: a given customer or media is used, a name that exists once
  // finds its own key, and otherwise the defaults C001 and LTO5 fill in. A barcode longer than ten
  // characters is cut to ten.
  struct Case {
    const char* barcode;
    const char* customer;
    const char* media;
    uint8_t code;
    const char* key;  // customer.media.volume of the result
    uint32_t flags;
  } cases[] = {
      {"VOL003", "", "", 0, "C001.LTO5.VOL003", 0},  // the only VOL003
      {"VOL001", "", "", 0, "C001.LTO5.VOL001", 0},  // two: the defaults
      {"VOL001", "", "LTO6", 0, "C001.LTO6.VOL001", 0},
      {"D00001", "", "", 0, "C002.DLT.D00001", 0},
      {"UNKNOWN7", "C002", "DLT", 0, "C002.DLT.UNKNOWN7", 0},  // not there: still a key
      {"ABCDEFGHIJKLMN", "", "", 0, "C001.LTO5.ABCDEFGHIJ", 0},
      {"", "", "", 26, "", 0},
      {"AB C", "", "", 67, "", 0},
      {"AB*C", "", "", 67, "", 0},
  };
  for (const Case& k : cases) {
    Answer a = client_->Call(34, Barcode(k.barcode, k.customer, k.media));
    // ASSERT ends the loop at the first wrong code, because the data read below would mean nothing
    // then.
    ASSERT_EQ(a.code, k.code) << k.barcode;
    if (k.code) continue;
    ASSERT_EQ(a.data.size(), 72u);
    EXPECT_EQ(a.text(0, 4) + "." + a.text(4, 4) + "." + a.text(8, 10), k.key) << k.barcode;
    EXPECT_EQ(Get32(a.data, 28), k.flags) << k.barcode;
  }
}

// The configuration names no default customer or media, so the server has nothing to fill in for
// TAPE01.
TEST(StandinBarcodeWithoutDefaults, NamesNoVolumeWithoutCustomer) {
  vtest::TempDir dir;
  vtest::WriteFile(dir.File("f.cfg"),
                   "users = ( { id = \"u\"; password = \"p\"; } );\n"
                   "customers = ( { id = \"C1\"; } );\n");
  Standin s({}, {}, dir.File("f.cfg"));
  ASSERT_TRUE(s.started());
  auto c = s.LoggedOn("u", "p");
  Answer a = c->Call(34, Barcode("TAPE01", "", ""));
  ASSERT_EQ(a.code, 0);
  // The reply code is still 0, so a caller must look at the flags to see that the key is
  // incomplete. A value of at least 0x800000 means that bit 23 or a higher one is set.
  EXPECT_GE(Get32(a.data, 28), 0x800000u);
  // With both parts given no flag is raised, although the configuration has no media M1.
  a = c->Call(34, Barcode("TAPE01", "C1", "M1"));
  EXPECT_EQ(Get32(a.data, 28), 0u);
}

// Look-ups by slot, container and identifier follow volumes that are changed, added and deleted.
TEST_F(StandinVolume, LookupsFollowChangedVolumes) {
  // The zone number 1 written out as bytes, low byte first.
  Bytes zone = client_->Call(24, Bytes{1, 0, 0, 0}).data;
  ASSERT_EQ(zone.size(), 104u);
  Bytes usageRequest{1, 0, 0, 0};
  // The usage request repeats bytes 72 to 79 of the zone body after the zone number, 12 bytes in
  // all.
  usageRequest.insert(usageRequest.end(), zone.begin() + 72, zone.begin() + 80);
  // The volume key in the usage record of a slot of zone 1 (slots 1-50 of LIB1).
  auto inSlot = [&](uint32_t slot) {
    Answer a = client_->Call(181, usageRequest);
    EXPECT_EQ(a.code, 0);
    for (uint32_t i = 0; i < a.count; ++i) {
      const Bytes r = a.record(i);
      // The name follows customer and media in the record. It may fill all ten bytes without a
      // terminator, hence strnlen.
      const char* volume = reinterpret_cast<const char*>(r.data()) + 8;
      if (Get32(r, 28) == slot) return std::string(volume, strnlen(volume, 10));
    }
    // Tells a slot that has no record from an empty slot, which has a record with an empty name.
    return std::string("?");
  };
  auto number = [](uint32_t n) {
    Bytes b(4, 0);
    Put32(b, 0, n);
    return b;
  };
  EXPECT_EQ(inSlot(12), "VOL003");

  // VOL003 moves to slot 13 and becomes container 9; VOL001 goes into container 7.
  Bytes body = client_->Call(12, Key("C001", "LTO5", "VOL003")).data;
  Put32(body, 124, 13);
  // Flags are added with OR so that the others stay. With this flag the number at 264 is the
  // volume's own container number; without it, as for VOL001 below, it names the container the
  // volume lies in.
  Put32(body, 36, Get32(body, 36) | 0x00020000);
  Put32(body, 264, 9);
  ASSERT_EQ(client_->Call(15, Update(Key("C001", "LTO5", "VOL003"), body)).code, 0);
  // Read again just before the update, so that its stamp is current.
  body = client_->Call(12, Key("C001", "LTO5", "VOL001")).data;
  Put32(body, 264, 7);
  ASSERT_EQ(client_->Call(15, Update(Key("C001", "LTO5", "VOL001"), body)).code, 0);
  // Both slots are checked: an index that only added the new slot would still find VOL003 in 12.
  EXPECT_EQ(inSlot(12), "");
  EXPECT_EQ(inSlot(13), "VOL003");
  EXPECT_EQ(client_->Call(89, number(9)).data, Key("C001", "LTO5", "VOL003"));
  EXPECT_EQ(client_->Call(108).count, 2u);
  Bytes contents = Key("C001", "LTO5", "VOL001");
  Bytes second = Key("C001", "LTO5", "VOL002");
  contents.insert(contents.end(), second.begin(), second.end());
  EXPECT_EQ(client_->Call(95, number(7), 4).data, contents);
  // VOL003 carries the number 9 as a container, so it must not be listed as its own content.
  EXPECT_EQ(client_->Call(95, number(9), 4).count, 0u);

  // A deleted container is gone; an added volume is found by its identifier alone.
  ASSERT_EQ(client_->Call(14, Key("C001", "LTO5", "BOX0001")).code, 0);
  EXPECT_EQ(client_->Call(89, number(7)).code, 80);
  EXPECT_EQ(client_->Call(95, number(7), 4).code, 80);
  ASSERT_EQ(client_->Call(11, Update(Key("C002", "DLT", "NEW001"), Bytes(300, 0))).code, 0);
  Answer a = client_->Call(34, Barcode("NEW001", "", ""));
  // NEW001 exists only under C002 and DLT. A server that missed the added volume would answer with
  // the defaults C001 and LTO5.
  EXPECT_EQ(a.text(0, 4) + "." + a.text(4, 4), "C002.DLT");
  Bytes generic = Text("C002", 4), v = Text("NEW001", 10);
  generic.insert(generic.end(), v.begin(), v.end());
  EXPECT_EQ(client_->Call(126, generic).code, 0);
}

TEST_F(StandinVolume, CertificateCountsTheRepository) {
  Bytes d = Text("C001", 4);
  // Media, repository and description follow the customer, which makes 4 + 4 + 4 + 40 = 52 bytes.
  for (auto [t, w] : {std::pair<const char*, size_t>{"LTO5", 4}, {"LIB1", 4}, {"after scan", 40}}) {
    Bytes x = Text(t, w);
    d.insert(d.end(), x.begin(), x.end());
  }
  Answer a = client_->Call(144, d);
  ASSERT_EQ(a.code, 0);
  ASSERT_GE(a.data.size(), 124u);
  // In LIB1: BOX0001, VOL001, VOL003 (VOL003 moving to VLT1); VOL002 moves in from VLT1.
  EXPECT_EQ(Get32(a.data, 100), 3u);
  // VOL003 on its way out and VOL002 on its way in are counted apart, one each; the three above
  // include VOL003, which has not left yet.
  EXPECT_EQ(Get32(a.data, 104), 1u);
  EXPECT_EQ(Get32(a.data, 108), 1u);
  EXPECT_NE(Get32(a.data, 116), 0u);
  EXPECT_GT(a.resultId, 0u);
  auto st = Dumped();
  ASSERT_EQ(st.certificates.size(), 1u);
  EXPECT_EQ(st.certificates[0].description, "after scan");
  EXPECT_EQ(st.certificates[0].number, a.resultId);
  // Overwrites the repository name at offset 8. The dump was read before this, so it holds just
  // the one certificate.
  std::copy_n("ZZZZ", 4, d.begin() + 8);
  EXPECT_EQ(client_->Call(144, d).code, 5);
}

}  // namespace
