/*
 * Checks, by a table and a few sample names, how a zone slot's usage bits and identifiers become a
 * status word and how cluster names are brought to one form.
 */
#include <gtest/gtest.h>

#include "KRVO10Cluster_Cache.h"
#include "KRVO10Zone_Helper.h"

TEST(ZoneHelper, UsageStatusTable) {
  // 0x40 and 0x60 decide without the identifiers. Otherwise a volume means occupied and a media
  // alone empty; 0x1F changes nothing.
  struct Case {
    uint32_t usage;
    const char* media;
    const char* volume;
    const char* status;
  } cases[] = {
      {0x60, "M1", "V1", "Internal-Move"}, {0x40, "", "", "Moving-Out"},
      {0x20, "M1", "V1", "Occupied"},      {0, "M1", "V1", "Occupied"},
      {0, "", "V1", "Occupied"},           {0, "M1", "", "Empty"},
      {0, "", "", "Unallocated"},          {0x1F, "", "", "Unallocated"},
  };
  for (const Case& c : cases) {
    KRVO10ZoneSlotUsageRecord record{};
    record.setUsage(c.usage);
    record.setMediaId(c.media);
    record.setVolumeId(c.volume);
    EXPECT_EQ(KRVO10ZoneHelper_GetUsageStatus(record), c.status) << c.usage;
  }
}

TEST(ClusterCache, NameNormalisation) {
  EXPECT_EQ(KRVO10ClusterCache_Normalise("vault 1"), "VAULT_1");
  EXPECT_EQ(KRVO10ClusterCache_Normalise("VAULT-1"), "VAULT_1");
  EXPECT_EQ(KRVO10ClusterCache_Normalise(std::string(90, 'a')), std::string(80, 'A'));
}
