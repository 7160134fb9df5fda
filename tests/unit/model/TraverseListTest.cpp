// A volume's entry that a list cannot store is never dropped silently.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "KRVO10TraverseVolumes.h"
#include "ModelTestLog.h"
#include "QelArray.h"

namespace {

TEST(TraverseList, AnEntryTheListCannotStoreIsLoggedAndFailsTheRun) {
  CapturedLog log;
  KRVO10TraverseControl trav;
  trav.batch = &log.batch;
  trav.FormatVolume = [](KRVO10TraverseControl&) { return std::string("C001.LTO5.VOL001"); };
  QelArray list;
  ASSERT_TRUE(QelArray_Init(list, sizeof(uint64_t), 0, 1, 0, 0));
  const uint64_t entry = 7;

  KRVO10TraveseVolumes_AddToList(trav, list, &entry);
  EXPECT_EQ(list.count, 1u);
  EXPECT_TRUE(log.Take().empty());
  EXPECT_EQ(log.batch.ExitCode(0), 0);

  // The list is full at its largest count: the next append cannot grow it.
  list.count = UINT32_MAX;
  KRVO10TraveseVolumes_AddToList(trav, list, &entry);
  list.count = 1;  // only the first slot holds an element
  ASSERT_NE(list.At<uint64_t>(0), nullptr);
  EXPECT_EQ(*list.At<uint64_t>(0), 7u);  // what the list held is kept
  EXPECT_TRUE(CapturedLog::Contains(
      log.Take(), "QVM000E Volume C001.LTO5.VOL001 could not be added to the list"));
  EXPECT_EQ(log.batch.ExitCode(0), 1);
}

}  // namespace
