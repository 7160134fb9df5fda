#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KRVO10Cluster_Cache.h"
#include "KRVO10Container_Cache.h"
#include "KRVO10Customer_Cache.h"
#include "KRVO10Repository_Cache.h"
#include "KRVO10Volume_Cache.h"
#include "KRVO10Volume_Helper.h"
#include "ModelSupport.h"

namespace {

constexpr unsigned kListCustomer = 3, kListVolume = 13, kAddRepository = 18, kListRepository = 20,
                   kUpdateRepository = 22, kListCluster = 56, kListContainer = 108;

class ModelCache : public ModelStandinTest {
 protected:
  // Counts the requests of one function since the last Mark. Opening the session ends with a Mark,
  // so a test starts from zero.
  size_t Sent(unsigned function) const { return standin->Sent(function).size(); }
};

}  // namespace

TEST_F(ModelCache, CustomerListIsLoadedOnceAndKept) {
  KRVO10CustomerCache cache;
  KRVO10CustomerCache_Init(&cache, &session->api);
  // Status 25 stands until the first lookup; afterwards it is 0 for a hit and 2 for a miss.
  EXPECT_EQ(cache.status, 25);
  const KRVO10CustomerRecord* c1 = cache.Get("C1");
  ASSERT_NE(c1, nullptr);
  EXPECT_EQ(c1->description(), "First customer");
  EXPECT_EQ(cache.status, 0);
  EXPECT_EQ(cache.Get("ZZ"), nullptr);
  EXPECT_EQ(cache.status, 2);
  ASSERT_NE(cache.Get("D1"), nullptr);
  EXPECT_EQ(cache.GetDescription("C9"), "Hidden customer");
  EXPECT_EQ(cache.GetDescription("ZZ"), "Unknown-Customer");
  EXPECT_EQ(cache.Get(""), nullptr);
  EXPECT_EQ(cache.status, 2);
  // One request covers all the lookups above: hits, misses, descriptions and the empty ID.
  EXPECT_EQ(Sent(kListCustomer), 1u);
  EXPECT_EQ(session->log.Take(),
            (std::vector<std::string>{"QVM000I Refreshing Customer Cache",
                                      "QVM000N Customer Cache refreshed with 3 entries"}));
  cache.Term();
}

TEST_F(ModelCache, EmptyCustomerFirstDoesNotKeepTheListFromLoading) {
  KRVO10CustomerCache cache;
  KRVO10CustomerCache_Init(&cache, &session->api);
  EXPECT_EQ(cache.Get(""), nullptr);
  EXPECT_EQ(cache.status, 2);
  // The empty ID is refused before a list is asked for. It must not count as a load either, or the
  // lookup of C1 below would miss in a list that was never fetched.
  EXPECT_EQ(Sent(kListCustomer), 0u);
  EXPECT_NE(cache.Get("C1"), nullptr);
  EXPECT_EQ(cache.status, 0);
  EXPECT_EQ(Sent(kListCustomer), 1u);
}

TEST_F(ModelCache, FailedCustomerRefreshIsRetriedByTheNextGet) {
  Start("faults = ( { function = 3; code = 44; times = 1; } );");
  KRVO10CustomerCache cache;
  KRVO10CustomerCache_Init(&cache, &session->api);
  EXPECT_EQ(cache.Get("C1"), nullptr);
  EXPECT_EQ(cache.status, 44);
  EXPECT_TRUE(CapturedLog::Contains(session->log.Take(),
                                    "QVM000E Cache Refresh failed: Database Read Failed"));
  EXPECT_NE(cache.Get("C1"), nullptr);
  EXPECT_EQ(Sent(kListCustomer), 2u);
}

TEST_F(ModelCache, RepositoryListOncePerPair) {
  KRVO10RepositoryCache cache;
  KRVO10RepositoryCache_Init(&cache, &session->api);
  const KRVO10RepositoryRecord* lib1 = cache.Get("C1", "M1", "LIB1");
  ASSERT_NE(lib1, nullptr);
  EXPECT_EQ(lib1->description(), "Main library");
  ASSERT_NE(cache.Get("C1", "M1", "VLT3"), nullptr);  // the pair's own repository
  EXPECT_EQ(cache.Get("C1", "M1", "NONE"), nullptr);
  // A repository missing from a list that did load gives 5, unlike the 2 and 3 for an empty
  // customer or media further down.
  EXPECT_EQ(cache.status, 5);
  EXPECT_EQ(cache.GetDescription("C1", "M1", "VLT2"), "Vault two");
  EXPECT_EQ(cache.GetDescription("C1", "M1", "ZZZZ"), "ID(ZZZZ)");
  EXPECT_EQ(Sent(kListRepository), 1u);
  EXPECT_EQ(cache.Get("C1", "M2", "VLT3"), nullptr);  // not a repository of this pair
  EXPECT_EQ(cache.status, 5);
  ASSERT_NE(cache.Get("C1", "M1", "VLT3"), nullptr);
  // Three requests: C1.M1, then C1.M2, then C1.M1 again, because loading C1.M2 displaced the first
  // list.
  EXPECT_EQ(Sent(kListRepository), 3u);
  // INIT needs no list.
  standin->Mark();
  EXPECT_EQ(cache.GetDescription("D1", "M2", "INIT"), "Initial Repository");
  EXPECT_EQ(standin->SentCount(), 0u);
  const auto sent = standin->Requests();
  // Requests still holds what was sent before Mark. The last entry is the reload of C1.M1, so the
  // INIT lookup for D1.M2 added nothing. The length 8 is spelled out because the text contains NUL
  // padding.
  EXPECT_EQ(sent.back().data, std::string("C1\0\0M1\0\0", 8));
  EXPECT_EQ(cache.Get("", "M1", "LIB1"), nullptr);
  EXPECT_EQ(cache.status, 2);
  EXPECT_EQ(cache.Get("C1", "", "LIB1"), nullptr);
  EXPECT_EQ(cache.status, 3);
  cache.Term();
}

TEST_F(ModelCache, RepositoryPrimaryAndDescriptionLookups) {
  KRVO10RepositoryCache cache;
  KRVO10RepositoryCache_Init(&cache, &session->api);
  // The last argument selects the kind of primary: 1 finds the offsite VLT1, 0 the onsite LIB1.
  const KRVO10RepositoryRecord* offsite = cache.GetPrimary("C1", "M1", 1);
  ASSERT_NE(offsite, nullptr);
  EXPECT_EQ(offsite->repositoryId(), "VLT1");
  const KRVO10RepositoryRecord* onsite = cache.GetPrimary("C1", "M1", 0);
  ASSERT_NE(onsite, nullptr);
  EXPECT_EQ(onsite->repositoryId(), "LIB1");
  const KRVO10RepositoryRecord* byText = cache.GetByDescription("C1", "M1", "Vault two");
  ASSERT_NE(byText, nullptr);
  EXPECT_EQ(byText->repositoryId(), "VLT2");
  // A description has to match in full; "Vault" does not find "Vault two".
  EXPECT_EQ(cache.GetByDescription("C1", "M1", "Vault"), nullptr);
  EXPECT_EQ(Sent(kListRepository), 1u);
}

TEST_F(ModelCache, RepositoryPairWhoseRefreshFailedAnswersItsFailure) {
  KRVO10RepositoryCache cache;
  KRVO10RepositoryCache_Init(&cache, &session->api);
  ASSERT_NE(cache.Get("C1", "M1", "LIB1"), nullptr);
  // The list of C1.ZZ fails (unknown media): never the list of C1.M1 instead.
  EXPECT_EQ(cache.GetPrimary("C1", "ZZ", 1), nullptr);
  EXPECT_EQ(cache.status, 3);
  EXPECT_EQ(Sent(kListRepository), 2u);
  // No list is left for a caller that walks the items after a failed Get.
  EXPECT_EQ(cache.items.count, 0u);
  EXPECT_EQ(cache.Get("C1", "ZZ", "LIB1"), nullptr);
  EXPECT_EQ(cache.status, 3);
  EXPECT_EQ(cache.GetByDescription("C1", "ZZ", "Main library"), nullptr);
  EXPECT_EQ(cache.GetPrimary("C1", "ZZ", 0), nullptr);
  EXPECT_EQ(cache.GetDescription("C1", "ZZ", "LIB1"), "ID(LIB1)");
  EXPECT_EQ(cache.status, 3);
  EXPECT_EQ(Sent(kListRepository), 2u);  // no second request for the failed pair
  const auto lines = session->log.Take();
  EXPECT_TRUE(CapturedLog::Contains(lines, "QVM000I Refreshing Repository Cache for C1.ZZ"));
  EXPECT_TRUE(CapturedLog::Contains(lines, "QVM000E Cache Refresh failed: Unknown Media-ID"));
  // The pair held before is loaded again; another pair and back retries.
  ASSERT_NE(cache.Get("C1", "M1", "VLT3"), nullptr);
  EXPECT_EQ(Sent(kListRepository), 3u);
  ASSERT_NE(cache.Get("D1", "M1", "LIB1"), nullptr);
  EXPECT_EQ(cache.Get("C1", "ZZ", "LIB1"), nullptr);
  EXPECT_EQ(cache.items.count, 0u);
  // D1.M1 is the fourth request and C1.ZZ the fifth. The failure of C1.ZZ was remembered only
  // while it was the current pair.
  EXPECT_EQ(Sent(kListRepository), 5u);
}

TEST_F(ModelCache, RepositoryAddAndUpdateSendTheNamedPair) {
  KRVO10RepositoryCache cache;
  KRVO10RepositoryCache_Init(&cache, &session->api);
  // Loads C1.M1 first so that Add and Update have a different pair at hand and must send the D1.M2
  // they are given.
  ASSERT_NE(cache.Get("C1", "M1", "LIB1"), nullptr);
  KRVO10RepositoryRecord record{};
  record.setRepositoryId("VLT9");
  record.setDescription("New vault");
  record.setOption(KRVO10Option::offsite, true);
  session->log.Take();
  EXPECT_EQ(cache.Add("D1", "M2", record), 0);
  record.setDescription("Renamed vault");
  EXPECT_EQ(cache.Update("D1", "M2", record), 0);
  const auto adds = standin->Sent(kAddRepository), updates = standin->Sent(kUpdateRepository);
  ASSERT_EQ(adds.size(), 1u);
  ASSERT_EQ(updates.size(), 1u);
  // Two IDs of 4 bytes each, padded with NULs, come before the record of 3164 bytes, whose first
  // field is the repository ID.
  EXPECT_EQ(adds[0].data.size(), 8u + 3164u);
  EXPECT_EQ(adds[0].data.substr(0, 12), std::string("D1\0\0M2\0\0VLT9", 12));
  EXPECT_EQ(updates[0].data.substr(0, 12), std::string("D1\0\0M2\0\0VLT9", 12));
  EXPECT_EQ(session->log.Take(),
            (std::vector<std::string>{"QVM000N Adding Repository: D1.M2.VLT9",
                                      "QVM000N Updating Repository: D1.M2.VLT9"}));
  // The list is not refreshed by Add; the new repository shows with its pair's next list.
  EXPECT_EQ(cache.GetDescription("D1", "M2", "VLT9"), "Renamed vault");
  // VLT9 now exists on the server, so adding it a second time is answered with 11.
  EXPECT_EQ(cache.Add("D1", "M2", record), 11);
  EXPECT_TRUE(CapturedLog::Contains(session->log.Take(),
                                    "QVM000E Add failed: Repository-ID already defined"));
}

TEST_F(ModelCache, ClusterNamesAreNormalisedAndListedPerCustomer) {
  KRVO10ClusterCache cache;
  KRVO10ClusterCache_Init(&cache, &session->api);
  // Lower case, a blank and a hyphen are all evened out before the comparison, so the three
  // spellings reach cluster 5.
  for (const char* name : {"vault 1", "VAULT-1", "Vault_1"}) {
    const KRVO10DataClusterRecord* cluster = cache.Get("C1", name);
    ASSERT_NE(cluster, nullptr) << name;
    EXPECT_EQ(cluster->number(), 5u);
    EXPECT_EQ(cache.status, 0);
  }
  EXPECT_EQ(cache.Get("C1", "CLUSTER B"), nullptr);
  EXPECT_EQ(cache.status, 0x4F);
  // The index is the cluster's own number, not its place in the list. Number 0 finds nothing.
  const KRVO10DataClusterRecord* byNumber = cache.GetByIndex("C1", 4);
  ASSERT_NE(byNumber, nullptr);
  EXPECT_EQ(byNumber->name(), "CLUSTER_A");
  EXPECT_EQ(cache.GetByIndex("C1", 0), nullptr);
  EXPECT_EQ(Sent(kListCluster), 1u);
  EXPECT_EQ(cache.Get("C1", ""), nullptr);
  EXPECT_EQ(cache.status, 0x4F);
  EXPECT_EQ(cache.Get("", "VAULT_1"), nullptr);
  EXPECT_EQ(cache.status, 2);
  EXPECT_EQ(Sent(kListCluster), 1u);
  // An unknown customer's list fails once and is not asked for again.
  EXPECT_EQ(cache.Get("ZZ", "VAULT_1"), nullptr);
  EXPECT_EQ(cache.status, 2);
  EXPECT_EQ(cache.GetByIndex("ZZ", 5), nullptr);
  // ZZ cost one request for two lookups, since the second was answered from the remembered
  // failure.
  EXPECT_EQ(Sent(kListCluster), 2u);
  EXPECT_NE(cache.GetByIndex("D1", 4), nullptr);
  EXPECT_EQ(Sent(kListCluster), 3u);
}

TEST_F(ModelCache, ContainerListReloadedAfterEveryMiss) {
  KRVO10ContainerCache cache;
  KRVO10ContainerCache_Init(&cache, &session->api);
  const KRVO10ContainerRecord* seven = cache.Get(7);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(KRVO10VolumeHelper_FormatKeyAsString(seven->key()), "C1.M1.BOX001");
  ASSERT_NE(cache.Get(9), nullptr);
  EXPECT_EQ(Sent(kListContainer), 1u);
  EXPECT_EQ(cache.Get(99), nullptr);
  EXPECT_EQ(cache.status, 2);
  // The first miss is answered from the list already held, so the count stays at 1. It does make
  // the next Get reload, whatever that Get asks for.
  EXPECT_EQ(Sent(kListContainer), 1u);
  EXPECT_EQ(cache.Get(99), nullptr);
  EXPECT_EQ(Sent(kListContainer), 2u);
  ASSERT_NE(cache.Get(7), nullptr);
  // The second miss reloaded for itself (2) and left another reload to this hit (3). The hit on 9
  // that follows leaves the count alone.
  EXPECT_EQ(Sent(kListContainer), 3u);
  ASSERT_NE(cache.Get(9), nullptr);
  EXPECT_EQ(Sent(kListContainer), 3u);
  for (const auto& request : standin->Sent(kListContainer)) {
    // The 0x6000 bits are masked off, as the traversal tests do with their transport flags.
    // Nothing else is set, and no customer or media is sent.
    EXPECT_EQ(request.flags & ~0x6000u, 0u);
    EXPECT_TRUE(request.data.empty());
  }
}

TEST_F(ModelCache, VolumeListOncePerPairUnlessRefreshIsAsked) {
  KRVO10VolumeCache cache;
  KRVO10VolumeCache_Init(&cache, &session->api);
  EXPECT_EQ(cache.status, 1);
  ASSERT_NE(cache.Get("C1", "M1", "V0001"), nullptr);
  ASSERT_NE(cache.Get("C1", "M1", "V0002"), nullptr);
  EXPECT_EQ(cache.Get("C1", "M1", "V9999"), nullptr);
  EXPECT_EQ(cache.status, 4);
  EXPECT_EQ(Sent(kListVolume), 1u);
  // The flag works once: the next Get reloads although the pair is unchanged, and clears it.
  cache.flags |= KRVO10VolumeCache::kRefreshNext;
  ASSERT_NE(cache.Get("C1", "M1", "V0001"), nullptr);
  EXPECT_EQ(cache.flags, 0);
  EXPECT_EQ(Sent(kListVolume), 2u);
  EXPECT_EQ(cache.Get("", "M1", "V0001"), nullptr);
  // An empty customer gives the same 4 as an unknown volume, and sends nothing.
  EXPECT_EQ(cache.status, 4);
  // A failed pair answers its failure without asking again.
  EXPECT_EQ(cache.Cache("C1", "ZZ"), 3);
  EXPECT_EQ(cache.Get("C1", "ZZ", "V0001"), nullptr);
  EXPECT_EQ(cache.status, 3);
  EXPECT_EQ(Sent(kListVolume), 3u);
}

TEST_F(ModelCache, VolumePairHeldBeforeAFailedPairIsLoadedAgain) {
  KRVO10VolumeCache cache;
  KRVO10VolumeCache_Init(&cache, &session->api);
  ASSERT_NE(cache.Get("C1", "M1", "V0001"), nullptr);
  EXPECT_EQ(cache.Cache("C1", "ZZ"), 3);
  EXPECT_EQ(cache.Count(), 0u);
  // The failed refresh left no list: the pair held before is asked for again, not "not found".
  ASSERT_NE(cache.Get("C1", "M1", "V0001"), nullptr);
  EXPECT_EQ(cache.status, 0);
  // C1.M1, C1.ZZ and C1.M1 again.
  EXPECT_EQ(Sent(kListVolume), 3u);
}

TEST_F(ModelCache, VolumeRepositoryFilterAndPrune) {
  KRVO10VolumeCache cache;
  KRVO10VolumeCache_Init(&cache, &session->api);
  // The filter is applied as the list is loaded, so it is set before Cache. Of the 12 volumes of
  // C1.M1 it drops 9 and leaves 3.
  cache.repositoryFilter = "VLT*";
  ASSERT_EQ(cache.Cache("C1", "M1"), 0);
  EXPECT_EQ(cache.Count(), 3u);
  EXPECT_TRUE(
      CapturedLog::Contains(session->log.Take(), "QVM000I Removed 9 items using filter: VLT*"));
  EXPECT_EQ(cache.Get("C1", "M1", "V0001"), nullptr);
  EXPECT_EQ(cache.status, 4);
  // The entry lies in the cache's own list, so the mark written through this pointer is what Prune
  // finds.
  KRVO10VolumeListEntry* v6 = cache.Get("C1", "M1", "V0006");
  ASSERT_NE(v6, nullptr);
  ASSERT_NE(cache.Get("C1", "M1", "V0009"), nullptr);
  std::memset(v6->volume, 0xFF, 4);  // a program marks the item removed
  // Prune returns the count from before it ran, 3, not the number removed; Count then gives the 2
  // that are left.
  EXPECT_EQ(cache.Prune(), 3u);
  EXPECT_EQ(cache.Count(), 2u);
  EXPECT_EQ(cache.Get("C1", "M1", "V0006"), nullptr);
  EXPECT_NE(cache.Get("C1", "M1", "V0003"), nullptr);
  EXPECT_NE(cache.Get("C1", "M1", "V0009"), nullptr);
  EXPECT_EQ(Sent(kListVolume), 1u);
}
