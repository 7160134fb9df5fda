// The edits of reconciliation on a volume as just read from the server.
#include <gtest/gtest.h>

#include <cstring>

#include "../model/ModelTestLog.h"
#include "KRVO10ReconcileRun.h"
#include "KRVO10Volume_Helper.h"

namespace {

KRVO10VolumeUpdate Volume(uint32_t flags) {
  KRVO10VolumeUpdate update{};
  update.key.Set("C1", "L5", "V1");
  update.body.setFlags(flags);
  update.body.setTargetRepository("VLT1");
  update.body.setTargetSlot(-(2 * 65536 + 7));
  update.body.setConfirmedRepository("LIB1");
  update.body.setConfirmedSlot(3);
  return update;
}

// The flag is brought to what the status requires, whatever the list showed; a volume that is
// so already is not sent.
TEST(ReconcileEdit, AuditFlagSetOrClearedAsRequired) {
  CapturedLog log;
  struct Case {
    uint32_t flags;
    bool required;
    int sent;
    uint32_t after;
  } cases[] = {
      {KRVO10FlagAuditFailed | KRVO10FlagMoving, false, 1, KRVO10FlagMoving},
      {KRVO10FlagMoving, false, 0, KRVO10FlagMoving},
      {KRVO10FlagConfirmed, true, 1, KRVO10FlagConfirmed | KRVO10FlagAuditFailed},
      {KRVO10FlagAuditFailed, true, 0, KRVO10FlagAuditFailed},
  };
  for (const Case& c : cases) {
    KRVO10VolumeUpdate update = Volume(c.flags);
    const KRVO10VolumeBody seen = update.body;
    ReconcileEdit edit{&seen, c.required};
    EXPECT_EQ(UpdateVolumeToggle(update, edit, &log.batch), c.sent) << c.flags;
    EXPECT_EQ(update.body.flags(), c.after);
  }
  EXPECT_EQ(log.Take(),
            (std::vector<std::string>{
                "QVM000N Modifying Audit Failed flag for Volume(C1.L5.V1). Old Value=true",
                "QVM000N Modifying Audit Failed flag for Volume(C1.L5.V1). Old Value=false"}));
}

TEST(ReconcileEdit, ConfirmationTakesTheTargetAndClearsTheAuditFlag) {
  CapturedLog log;
  KRVO10VolumeUpdate update = Volume(KRVO10FlagAuditFailed | KRVO10FlagMoving);
  const KRVO10VolumeBody seen = update.body;
  ReconcileEdit edit{&seen, false};
  EXPECT_EQ(UpdateVolumeConfirm(update, edit, &log.batch), 1);
  EXPECT_EQ(update.body.flags(), KRVO10FlagMoving);
  EXPECT_EQ(update.body.confirmedRepository(), "VLT1");
  EXPECT_EQ(update.body.confirmedSlot(), -(2 * 65536 + 7));
  EXPECT_EQ(
      log.Take(),
      (std::vector<std::string>{"QVM000N Confirming Volume(C1.L5.V1) into Repository-ID(VLT1)"}));
}

// Another client moved the volume since the walk saw it: neither edit is made on it.
TEST(ReconcileEdit, AVolumeMovedMeanwhileIsNotChanged) {
  CapturedLog log;
  KRVO10VolumeUpdate update = Volume(KRVO10FlagMoving);
  KRVO10VolumeBody seen = update.body;
  seen.setTargetRepository("VLT2");
  const KRVO10VolumeBody before = update.body;
  ReconcileEdit edit{&seen, true};
  EXPECT_EQ(UpdateVolumeConfirm(update, edit, &log.batch), kKRVO10ChangeVoided);
  EXPECT_EQ(UpdateVolumeToggle(update, edit, &log.batch), kKRVO10ChangeVoided);
  EXPECT_EQ(std::memcmp(update.body.bytes, before.bytes, sizeof before.bytes), 0);
  EXPECT_TRUE(log.Take().empty());
}

}  // namespace
