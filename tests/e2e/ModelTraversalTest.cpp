#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KRVO10TraverseVolumes.h"
#include "KRVO10Volume_Helper.h"
#include "ModelSupport.h"

namespace {

constexpr unsigned kListCustomer = 3, kListMedia = 8, kGetVolume = 12, kListVolume = 13,
                   kUpdateVolume = 15, kListCluster = 56;
// Bits that are masked off before the flags of a list request are compared.
constexpr uint32_t kTransportFlags = 0x6000;

// Keeps a traversal control set up on whatever session the fixture currently has.
class ModelTraversal : public ModelStandinTest {
 protected:
  // Start is not virtual, so the inherited SetUp would call the base version and leave trav
  // without a session.
  void SetUp() override { Start(""); }
  // Hides the base Start. A restart creates a new session, so trav has to be set up again on the
  // new API.
  void Start(const std::string& extra) {
    ModelStandinTest::Start(extra);
    EXPECT_EQ(KRVO10TraveseVolumes_Init(&trav, &session->api), 1);
  }
  // Runs before the fixture's members are destroyed, so trav is released while its session still
  // exists.
  void TearDown() override { trav.Term(); }

  // Runs the traversal with a VolumeProc that collects the key text of every volume.
  std::vector<std::string> Walk(int expectedRun = 1) {
    std::vector<std::string> keys;
    // The hook refers to the local vector and is good for this Run alone; each Walk installs its
    // own.
    trav.VolumeProc = [&keys](KRVO10TraverseControl& t) {
      keys.push_back(t.FormatVolume(t));
      return 1;
    };
    // Callers pass 0 where the filter is refused or a list fails. The keys gathered from the rest
    // of the walk are returned all the same.
    EXPECT_EQ(trav.Run(), expectedRun);
    return keys;
  }

  KRVO10TraverseControl trav;
};

using Keys = std::vector<std::string>;

// The order is the order of the walk, and later tests cut this list by position: 12 keys of C1.M1,
// 5 of C1.M2, then 10 of D1. The hidden customer C9 has no entry.
const Keys kAllVisible = {
    "C1.M1.ABC123", "C1.M1.BOX001", "C1.M1.V0001", "C1.M1.V0002", "C1.M1.V0003",  "C1.M1.V0004",
    "C1.M1.V0005",  "C1.M1.V0006",  "C1.M1.V0007", "C1.M1.V0008", "C1.M1.V0009",  "C1.M1.V0010",
    "C1.M2.ABC999", "C1.M2.V1001",  "C1.M2.V1002", "C1.M2.V1003", "C1.M2.V1004",  "D1.M1.BOX002",
    "D1.M1.V2001",  "D1.M1.V2002",  "D1.M1.V2003", "D1.M1.V2004", "D1.M2.ABC100", "D1.M2.V2101",
    "D1.M2.V2102",  "D1.M2.V2103",  "D1.M2.V2104",
};

}  // namespace

TEST_F(ModelTraversal, FilterTableGivesTheExactKeys) {
  // A filter reads customer.media.volume, then @repository, then + and flags, where ! asks for a
  // flag to be absent. With fewer parts the volume comes last: "ABC*" is a volume alone,
  // "C1.V100*" a customer and a volume. An empty filter lets everything through.
  struct Case {
    const char* filter;
    Keys keys;
  } cases[] = {
      {"C*.M1.*@VLT1+M!a", {"C1.M1.V0001", "C1.M1.V0005", "C1.M1.V0006", "C1.M1.V0007"}},
      {"*.*.*", kAllVisible},
      {"", kAllVisible},
      {"ABC*", {"C1.M1.ABC123", "C1.M2.ABC999", "D1.M2.ABC100"}},
      {"C1.V100*", {"C1.M2.V1001", "C1.M2.V1002", "C1.M2.V1003", "C1.M2.V1004"}},
      {"*.M2.*+!M",
       {"C1.M2.ABC999", "C1.M2.V1002", "C1.M2.V1003", "D1.M2.ABC100", "D1.M2.V2102",
        "D1.M2.V2104"}},
      {"*.*.*+d", {"D1.M2.V2103"}},
      {"D1.*.*@VLT*", {"D1.M1.V2001", "D1.M1.V2002", "D1.M2.V2101", "D1.M2.V2102", "D1.M2.V2103"}},
      {"C9.*.*", {}},  // the hidden customer is never walked
      {"C1.M1.V000[12]", {"C1.M1.V0001", "C1.M1.V0002"}},
  };
  for (const Case& c : cases) {
    // Sets the control up afresh so that nothing of the previous case carries over.
    EXPECT_EQ(KRVO10TraveseVolumes_Init(&trav, &session->api), 1);
    trav.filterText = c.filter;
    EXPECT_EQ(Walk(), c.keys) << c.filter;
  }
}

// A filter with a character that is no flag lists nothing at all: the walk is refused.
TEST_F(ModelTraversal, FilterWithAnUnknownFlagWalksNothing) {
  // The repository has to come before the flags. Here @VLT1 follows the +, so its characters are
  // read as flags.
  trav.filterText = "*.*.*+M@VLT1";
  EXPECT_EQ(Walk(0), Keys{});
}

TEST_F(ModelTraversal, MessagesOfOneWalkWithTheDefaultHooks) {
  trav.filterText = "C1.M1.V000[12]";
  ASSERT_EQ(trav.Run(), 1);
  // The whole log is compared, order included. The volume filter is applied after the list has
  // arrived: 12 volumes are listed, none counts as excluded, and two are processed. In the same
  // way 3 customers and 2 media are listed but one of each is processed.
  const std::vector<std::string> expected = {
      "QVM000I Initializaing Attribute Control: Index[0]",
      "QVM001N Volume filter interpreted as: Customer(C1) Media(M1) Volume(V000[12]) "
      "Repository(*) Flags()",
      "QVM000N Listing Customers",
      "QVM000N Customer List successful: Customers(3) Excluded(0)",
      "QVM000N Processing Customer: C1-First customer (12/3)",
      "QVM000N Listing Media",
      "QVM000N Media List successful: Media(2) Excluded(0)",
      "QVM000N Processing Media: M1-LTO-5 cartridges",
      "QVM000N Listing Volumes",
      "QVM000N Volume List successful: Volumes(12) Excluded(0)",
      "QVM000N Processing Volume: V0001",
      "QVM000N Processing Volume: V0002",
  };
  EXPECT_EQ(session->log.Take(), expected);
}

TEST_F(ModelTraversal, QuietOptionsAndSilencedMessageSlots) {
  trav.filterText = "C1.M1.V0001";
  // The quiet options drop the listing and success messages but not the "Processing" lines.
  trav.options |=
      KRVO10TRAVERSE_QUIETCUSTOMERS | KRVO10TRAVERSE_QUIETMEDIA | KRVO10TRAVERSE_QUIETVOLUMES;
  // An empty message slot silences its line, here "Processing Customer", and the walk goes on.
  trav.CustomerProc_Message = nullptr;
  ASSERT_EQ(trav.Run(), 1);
  const std::vector<std::string> expected = {
      "QVM000I Initializaing Attribute Control: Index[0]",
      "QVM001N Volume filter interpreted as: Customer(C1) Media(M1) Volume(V0001) Repository(*) "
      "Flags()",
      "QVM000N Processing Media: M1-LTO-5 cartridges",
      "QVM000N Processing Volume: V0001",
  };
  EXPECT_EQ(session->log.Take(), expected);
}

TEST_F(ModelTraversal, ServerFlagMaskOnlyWithItsOption) {
  trav.filterText = "C1.M1.*";
  trav.serverFlagMask = KRVO10FlagMoving;
  Keys all = Walk();
  auto lists = standin->Sent(kListVolume);
  ASSERT_EQ(lists.size(), 1u);
  // Without the option the mask is not sent: the flags stay at 4, the argument is 0 and all 12
  // volumes come back.
  EXPECT_EQ(lists[0].flags & ~kTransportFlags, 4u);
  EXPECT_EQ(lists[0].argument, 0u);
  EXPECT_EQ(all.size(), 12u);

  // Leaves the first walk's request out of the next count.
  standin->Mark();
  EXPECT_EQ(KRVO10TraveseVolumes_Init(&trav, &session->api), 1);
  trav.filterText = "C1.M1.*";
  trav.serverFlagMask = KRVO10FlagMoving;
  trav.options |= KRVO10TRAVERSE_SERVERFLAGMASK;
  const Keys moving = Walk();
  lists = standin->Sent(kListVolume);
  ASSERT_EQ(lists.size(), 1u);
  // The option adds 128 to the usual 4, and the argument then carries the mask.
  EXPECT_EQ(lists[0].flags & ~kTransportFlags, 132u);
  EXPECT_EQ(lists[0].argument, 0x40u);
  EXPECT_EQ(lists[0].data, std::string("C1\0\0M1\0\0", 8));
  EXPECT_EQ(moving, (Keys{"C1.M1.V0001", "C1.M1.V0002", "C1.M1.V0003", "C1.M1.V0005", "C1.M1.V0006",
                          "C1.M1.V0007", "C1.M1.V0008", "C1.M1.V0009"}));
  // The server left out 4 of the 12 volumes, and these do show as excluded, unlike volumes dropped
  // by the filter text.
  EXPECT_TRUE(CapturedLog::Contains(session->log.Take(),
                                    "QVM000N Volume List successful: Volumes(8) Excluded(4)"));
}

TEST_F(ModelTraversal, VolumeTestCanBeSwitchedOff) {
  trav.filterText = "C1.M1.X*";
  // No volume matches X*, so getting all 12 shows that the volume test was skipped while customer
  // and media were still matched.
  trav.options |= KRVO10TRAVERSE_NOVOLUMEFILTER;
  EXPECT_EQ(Walk().size(), 12u);
}

TEST_F(ModelTraversal, HooksEndTheirOwnLevelOnly) {
  // A CustomerProc that returns 0 ends the customer list after the first customer.
  std::vector<std::string> seen;
  // Replacing CustomerProc also replaces the step down to the media, so this walk sees customers
  // and nothing below them.
  trav.CustomerProc = [&seen](KRVO10TraverseControl& t) {
    seen.emplace_back(t.currentCustomer->customerId());
    return 0;
  };
  // Ending a list on request is no failure, so Run still returns 1.
  EXPECT_EQ(trav.Run(), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"C1"}));
  EXPECT_TRUE(CapturedLog::Contains(session->log.Take(),
                                    "QVM000W Exiting Customer List on request from sub-routine"));

  // The customer filter never sees the hidden customer and can leave a customer out.
  EXPECT_EQ(KRVO10TraveseVolumes_Init(&trav, &session->api), 1);
  std::vector<std::string> filtered;
  // Returning 1 keeps the customer and 0 leaves it out; C1 is seen here but not walked.
  trav.CustomerFilter = [&filtered](KRVO10TraverseControl& t) {
    filtered.emplace_back(t.currentCustomer->customerId());
    return t.currentCustomer->customerId() == "D1" ? 1 : 0;
  };
  // A VolumeProc that returns 0 ends its media's volume list; the next media goes on.
  std::vector<std::string> keys;
  trav.VolumeProc = [&keys](KRVO10TraverseControl& t) {
    keys.push_back(t.FormatVolume(t));
    return 0;
  };
  EXPECT_EQ(trav.Run(), 1);
  EXPECT_EQ(filtered, (std::vector<std::string>{"C1", "D1"}));
  // The first volume of each media of D1, since the hook ends each volume list after one call.
  EXPECT_EQ(keys, (Keys{"D1.M1.BOX002", "D1.M2.ABC100"}));
}

TEST_F(ModelTraversal, RunWithoutCustomerProcSendsNothing) {
  trav.CustomerProc = nullptr;
  EXPECT_EQ(trav.Run(), 0);
  // The missing hook is noticed before the customer list is requested.
  EXPECT_EQ(standin->SentCount(), 0u);
  EXPECT_EQ(session->log.Take(),
            (std::vector<std::string>{"QVM000W No Customer Sub-routine passed"}));
}

TEST_F(ModelTraversal, CurrentPointersAreClearedWhenTheirListIsReleased) {
  std::string textAfterList = "unset";
  int updateAfterList = -1;
  uint32_t countAfterList = 99;
  trav.filterText = "C1.M1.V0001";
  // Wraps the default MediaProc. When that returns, the volume list has been released, so the
  // lines after it see the state between two levels.
  trav.MediaProc = [&](KRVO10TraverseControl& t) {
    const int result = KRVO10TraveseVolumes_MediaProc(t);
    textAfterList = t.FormatVolume(t);
    // Both numbers are unsigned, so the sum is 0 only if each of them is.
    countAfterList = t.volumeCount + t.volumeIndex;
    EXPECT_EQ(t.currentVolume, nullptr);
    updateAfterList = t.UpdateVolume(t, [](KRVO10VolumeUpdate&, QelBatchControl*) { return 1; });
    return result;
  };
  trav.VolumeProc = [](KRVO10TraverseControl&) { return 1; };
  standin->Mark();
  EXPECT_EQ(trav.Run(), 1);
  EXPECT_EQ(textAfterList, "");
  EXPECT_EQ(countAfterList, 0u);
  EXPECT_EQ(updateAfterList, 0);
  // The refused update shows in rc, while Run returned 1. Neither a read nor an update was sent
  // for it.
  EXPECT_EQ(trav.rc, 4u);
  EXPECT_TRUE(standin->Sent(kGetVolume).empty());
  EXPECT_TRUE(standin->Sent(kUpdateVolume).empty());
  EXPECT_TRUE(CapturedLog::Contains(session->log.Take(),
                                    "QVM000E Update of Volume requested without a current Volume"));
  // After Run every level is released.
  EXPECT_EQ(trav.currentCustomer, nullptr);
  EXPECT_EQ(trav.currentMedia, nullptr);
  EXPECT_EQ(trav.currentVolume, nullptr);
  EXPECT_EQ(trav.customerCount + trav.mediaCount + trav.volumeCount, 0u);
  EXPECT_EQ(trav.FormatVolume(trav), "");
}

TEST_F(ModelTraversal, UpdateVolumeSendsTheEditedRecord) {
  trav.filterText = "C1.M1.V0004";
  int answer = 42;
  trav.VolumeProc = [&answer](KRVO10TraverseControl& t) {
    // UpdateVolume reads the current volume from the server, hands the record to the edit function
    // and sends it back if that returns 1.
    const int done =
        t.UpdateVolume(t, [&answer](KRVO10VolumeUpdate& update, QelBatchControl* batch) {
          // Shows that a variable captured by reference is still reachable through both nested
          // hooks.
          EXPECT_EQ(answer, 42);
          EXPECT_NE(batch, nullptr);
          KRVO10VolumeHelper_SetFlags(update.body, KRVO10FlagWarning);
          update.body.setTargetRepository("VLT2");
          return 1;
        });
    EXPECT_EQ(done, 1);
    return 1;
  };
  ASSERT_EQ(trav.Run(), 1);
  EXPECT_EQ(trav.rc, 0u);
  const auto updates = standin->Sent(kUpdateVolume);
  ASSERT_EQ(updates.size(), 1u);
  ASSERT_EQ(updates[0].data.size(), 320u);
  // Customer and media take 4 bytes each and the volume 12, padded with NULs, which makes the 20
  // bytes compared.
  EXPECT_EQ(updates[0].data.substr(0, 20), std::string("C1\0\0M1\0\0V0004\0\0\0\0\0\0\0", 20));
  EXPECT_TRUE(
      CapturedLog::Contains(session->log.Take(), "QVM000N Volume (C1.M1.V0004) updated OK"));

  KRVO10VolumeBody stored;
  // Reads the volume back from the server, so the check does not rest on the edited copy. The
  // current repository was not touched by the edit.
  ASSERT_EQ(KRVO10VolumeHelper_GetVolume(&session->api, "C1", "M1", "V0004", &stored), 0);
  EXPECT_EQ(KRVO10VolumeHelper_FormatFlagsAsString(stored.flags()), "W");
  EXPECT_EQ(stored.targetRepository(), "VLT2");
  EXPECT_EQ(stored.currentRepository(), "VLT1");
}

TEST_F(ModelTraversal, DecliningEditSendsNothing) {
  trav.filterText = "C1.M1.V0004";
  int calls = 0;
  trav.VolumeProc = [&calls](KRVO10TraverseControl& t) {
    EXPECT_EQ(t.UpdateVolume(t,
                             [&calls](KRVO10VolumeUpdate& update, QelBatchControl*) {
                               ++calls;
                               // A change to the record is dropped when the edit function returns
                               // 0. Declining is not an error: UpdateVolume still returns 1 and rc
                               // stays 0.
                               update.body.setFlags(0xFFFFFFFF);
                               return 0;
                             }),
              1);
    return 1;
  };
  ASSERT_EQ(trav.Run(), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(trav.rc, 0u);
  EXPECT_EQ(standin->Sent(kGetVolume).size(), 1u);
  EXPECT_TRUE(standin->Sent(kUpdateVolume).empty());
}

TEST_F(ModelTraversal, VanishedVolumeFailsTheUpdate) {
  // The fault hits the single read of V0001 and not the list, so the walk reaches a volume that
  // can no longer be read.
  Start("faults = ( { function = 12; code = 4; volume = \"V0001\"; } );");
  trav.filterText = "C1.M1.V0001";
  int result = -1;
  trav.VolumeProc = [&result](KRVO10TraverseControl& t) {
    result = t.UpdateVolume(t, [](KRVO10VolumeUpdate&, QelBatchControl*) { return 1; });
    return 1;
  };
  // The failed read ends the update with 0 and rc 4, but the walk itself still succeeds.
  ASSERT_EQ(trav.Run(), 1);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(trav.rc, 4u);
  EXPECT_TRUE(standin->Sent(kUpdateVolume).empty());
  EXPECT_TRUE(CapturedLog::Contains(
      session->log.Take(), "QVM000E Read of Volume failed (C1.M1.V0001): Unknown Volume-ID"));
}

TEST_F(ModelTraversal, FailedMediaListGoesOnWithTheNextCustomer) {
  Start("faults = ( { function = 8; code = 44; times = 1; } );");
  const Keys keys = Walk(0);
  // Skips the 17 keys of C1, whose media list failed; D1 is walked in full.
  EXPECT_EQ(keys, Keys(kAllVisible.begin() + 17, kAllVisible.end()));
  const auto lines = session->log.Take();
  EXPECT_TRUE(CapturedLog::Contains(lines, "QVM000E Media List Failed: Database Read Failed"));
  EXPECT_FALSE(
      CapturedLog::Contains(lines, "QVM000W Exiting Customer List on request from sub-routine"));
  // One request for C1 and one for D1; the failed list is not asked for again.
  EXPECT_EQ(standin->Sent(kListMedia).size(), 2u);
}

TEST_F(ModelTraversal, FailedVolumeListGoesOnWithTheNextMedia) {
  Start("faults = ( { function = 13; code = 44; times = 1; } );");
  const Keys keys = Walk(0);
  // Skips the 12 keys of C1.M1. The walk goes on with C1.M2, which makes 4 list requests for the 4
  // pairs.
  EXPECT_EQ(keys, Keys(kAllVisible.begin() + 12, kAllVisible.end()));
  EXPECT_TRUE(CapturedLog::Contains(session->log.Take(),
                                    "QVM000E Volume List Failed: Database Read Failed"));
  EXPECT_EQ(standin->Sent(kListVolume).size(), 4u);
}

TEST_F(ModelTraversal, FailedCustomerListEndsRun) {
  Start("faults = ( { function = 3; code = 44; } );");
  EXPECT_TRUE(Walk(0).empty());
  EXPECT_TRUE(CapturedLog::Contains(session->log.Take(),
                                    "QVM000E Customer List Failed: Database Read Failed"));
  EXPECT_TRUE(standin->Sent(kListMedia).empty());
}

TEST_F(ModelTraversal, DataClusterPattern) {
  // The pattern is matched against the cluster's name, which has to be looked up in the customer's
  // cluster list. D1's list is requested too, though none of its volumes match.
  trav.clusterFilter = "CLUSTER*";
  EXPECT_EQ(Walk(), (Keys{"C1.M1.V0001"}));
  // One cluster list per customer that has a volume with a cluster number.
  const auto lists = standin->Sent(kListCluster);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].data, std::string("C1\0\0", 4));
  EXPECT_EQ(lists[1].data, std::string("D1\0\0", 4));
}

TEST_F(ModelTraversal, ConfigurationRulesSkipAndTranslate) {
  QelBatchControl& batch = session->log.batch;
  // In a value ^ skips a character of the old ID and ~ copies one, so K^~ turns C1 into K1 and
  // X^~~~~ turns V0001 into X0001. The first media rule has no value and is passed over in favour
  // of the second. The customer rule under media works on the ID already translated, so it matches
  // K1, not C1.
  ASSERT_EQ(config_read_string(batch.configuration.get(), R"(
    rules = {
      customer = { translation_id = ( { filter = "C*"; value = "K^~"; } ); };
      media = { translation_id = ( { filter = "M*"; }, { filter = "M*"; value = "N^~"; } );
                translation_customer_id = ( { filter = "K1"; value = "KK"; } ); };
      skip = { skip = true; };
      volume = { translation_id = ( { filter = "V*"; value = "X^~~~~"; } ); };
    };
  )"),
            CONFIG_TRUE);
  batch.configurationLoaded = 1;
  config_t* tree = batch.configuration.get();
  trav.filterText = "C1.M1.V000[123]";
  trav.GetConfigCustomerMatch = [tree](KRVO10TraverseControl&) {
    return config_lookup(tree, "rules.customer");
  };
  trav.GetConfigMediaMatch = [tree](KRVO10TraverseControl&) {
    return config_lookup(tree, "rules.media");
  };
  // Picks the rule by the current volume: V0002 gets the one with skip = true and never reaches
  // VolumeProc.
  trav.GetConfigVolumeMatch = [tree](KRVO10TraverseControl& t) {
    return config_lookup(tree,
                         t.currentVolume->volumeId() == "V0002" ? "rules.skip" : "rules.volume");
  };
  std::vector<std::string> translated;
  // The translation goes into translatedKey alone; FormatVolume still gives the original key, as
  // the last part of each expected line shows.
  trav.VolumeProc = [&translated](KRVO10TraverseControl& t) {
    translated.push_back(KRVO10VolumeHelper_FormatKeyAsString(t.translatedKey) + " " +
                         std::to_string(t.options & KRVO10TRAVERSE_CUSTOMERTRANSLATED) + " " +
                         std::to_string(t.translated) + " " + t.FormatVolume(t));
    return 1;
  };
  ASSERT_EQ(trav.Run(), 1);
  EXPECT_EQ(translated, (std::vector<std::string>{"KK.N1.X0001 128 3 C1.M1.V0001",
                                                  "KK.N1.X0003 128 3 C1.M1.V0003"}));
  const auto lines = session->log.Take();
  EXPECT_TRUE(CapturedLog::Contains(lines, "QVM000I Translating Customer-ID from 'C1' to 'K1'"));
  EXPECT_TRUE(CapturedLog::Contains(lines, "QVM000I Translating Media-ID from 'M1' to 'N1'"));
  EXPECT_TRUE(CapturedLog::Contains(lines, "QVM000I Translating Customer-ID from 'K1' to 'KK'"));
  EXPECT_TRUE(
      CapturedLog::Contains(lines, "QVM000I Translating Volume-ID from 'V0001' to 'X0001'"));
}
