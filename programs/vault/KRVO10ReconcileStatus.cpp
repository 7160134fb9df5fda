// The statuses of reconciliation: their texts and the decision table.
#include <cstdlib>

#include "KRVO10ReconcileRun.h"
#include "QelBatch.h"
#include "QelFormat.h"

namespace {

// Indexed by the numeric value of ReconcileStatus, so the entries must stay in the order of that
// enum. The same position is the number at the end of the environment variable.
constexpr const char* kDefaultTexts[kReconcileStatusCount] = {
    "Reconciled",
    "Reconciled (Confirmed)",
    "Confirmation Bypass",
    "Pending confirmation",
    "Out of scope",
    "Absent from Scan-Map",
    "Unexpected in Scan-Map",
    "Overdue at subject repository",
    "Overdue at target repository",
    "Given grace",
    "Unknown",
};

}  // namespace

void ReconcileTexts_Init(QelBatchControl* batch, ReconcileRun& run) {
  for (unsigned n = 0; n < kReconcileStatusCount; ++n) run.texts[n] = kDefaultTexts[n];
  batch->Print(QEL_NOTICE, 0, "Loading Report Override Conditions: KRVORECONCILETEXTn");
  for (unsigned n = 0; n < kReconcileStatusCount; ++n) {
    // A variable that is set but empty still counts, and blanks the text. KRVORECONCILETEXT4
    // replaces "Out of scope".
    if (const char* text = std::getenv(QelFormat("KRVORECONCILETEXT%u", n).c_str())) {
      run.texts[n] = text;
    }
  }
}

// The first matching branch wins. A volume that is not scanned, is at the subject, has its target
// elsewhere and is overdue gives kOverdueAtTarget, unless noDistribution has already made it
// kReconciledConfirmed.
ReconcileStatus Reconcile_Decide(const ReconcileFacts& f, bool bypass, time_t graceStart) {
  if (f.scanned) {
    if (f.atSubject) {
      if (f.toSubject) return kReconciled;
      return f.overdue ? kOverdueAtTarget : kPendingConfirmation;
    }
    // Scanned here while still recorded elsewhere means the volume has arrived, so its move can be
    // confirmed.
    if (f.toSubject) return bypass ? kConfirmationBypass : kReconciledConfirmed;
    // Scanned here but placed elsewhere: a recent confirmation elsewhere gets grace.
    if (f.confirmed && static_cast<time_t>(f.confirmTime) > graceStart) return kGivenGrace;
    return kUnexpectedInScanMap;
  }
  if (f.atSubject) {
    if (f.toSubject) return kAbsentFromScanMap;
    if (f.noDistribution) return kReconciledConfirmed;
    return f.overdue ? kOverdueAtTarget : kPendingConfirmation;
  }
  if (f.toSubject) return f.overdue ? kOverdueAtSubject : kPendingConfirmation;
  return kOutOfScope;
}
