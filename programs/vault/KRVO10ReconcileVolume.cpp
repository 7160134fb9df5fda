// Phase 2 of reconciliation: each volume at, or moving to or from, the subject repository gets
// its status, its audit flag and, when it arrived, its confirmation.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KRVO10API.h"
#include "KRVO10Attribute_Cache.h"
#include "KRVO10CertificateHelper.h"
#include "KRVO10ReconcileRun.h"
#include "KRVO10Repository_Cache.h"
#include "KRVO10TraverseBind.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatch.h"
#include "QelDateRoutines.h"
#include "QelFormat.h"
#include "QelUtilities.h"

namespace {

constexpr const char* kLongTime = "%A, %B %d, %Y - %H:%M:%S (%Z)";
constexpr size_t kDescriptionSize = 20;  // descriptions as 20-byte buffers hold them
constexpr size_t kAttributeText = 20;
constexpr uint32_t kDay = 86400;

// Both sides go through the same 4-character field, so identifiers are compared in one form
// whatever view they come from.
bool SameRepository(std::string_view a, std::string_view b) {
  return krvo::FieldOf(a, 4) == krvo::FieldOf(b, 4);
}

// Cuts to 19 characters, which leaves one of the 20 bytes for the terminator.
std::string Description(KRVO10TraverseControl& trav, std::string_view repository) {
  return QelTextCut(trav.repositoryCache.GetDescription(trav.currentCustomer->customerId(),
                                                        trav.currentMedia->mediaId(), repository),
                    kDescriptionSize - 1);
}

using ReconcileEditProc = int (*)(KRVO10VolumeUpdate&, const ReconcileEdit&, QelBatchControl*);

// A failed update is only counted. The walk goes on, and the volume still gets its report line.
void Update(KRVO10TraverseControl& trav, ReconcileRun& run, ReconcileEditProc proc,
            const ReconcileEdit& edit) {
  if (!KRVO10TraverseUpdate(trav, proc, edit)) ++run.updateFailures;
}

// The Status column of a status after its action.
const char* Act(KRVO10TraverseControl& trav, ReconcileRun& run, ReconcileStatus status,
                bool audit) {
  // The edit points at the volume as the list showed it, so the update procedures can tell whether
  // its move has changed since. required starts as false, which makes UpdateVolumeToggle clear the
  // flag unless a case below sets it.
  ReconcileEdit edit{&trav.currentVolume->body, false};
  switch (status) {
    case kReconciled:
    case kPendingConfirmation:
      // The flag is cleared only when the listed volume carries it, which saves an update for
      // volumes already in order.
      if (audit) Update(trav, run, UpdateVolumeToggle, edit);
      return "OK";
    case kReconciledConfirmed:
      // This update is not conditional on audit, because the confirmation has to be written in
      // either case. UpdateVolumeConfirm clears the audit flag along with it.
      Update(trav, run, UpdateVolumeConfirm, edit);
      return "OK";
    case kAbsentFromScanMap:
    case kUnexpectedInScanMap:
    case kOverdueAtSubject:
    case kOverdueAtTarget:
      // A volume already flagged needs no second update, but is still reported as NOT-OK.
      if (!audit) {
        edit.required = true;
        Update(trav, run, UpdateVolumeToggle, edit);
      }
      return "NOT-OK";
    // Bypassed, graced and other remaining statuses change nothing on the volume. Their "?" also
    // keeps them out of the error file, which takes only columns starting with N.
    default:
      return "?";
  }
}

std::string AttributeText(KRVO10TraverseControl& trav, unsigned type) {
  // The index comes from the options, so it may lie beyond the caches or name one that was not
  // loaded. Both give an empty column, as does a volume without the attribute.
  if (type >= trav.attributeCaches.size() || !trav.attributeCaches[type]) return std::string();
  const KRVO10AttributeEntry* entry = trav.attributeCaches[type]->Get(
      trav.currentCustomer->customerId(), trav.currentMedia->mediaId(),
      trav.currentVolume->volumeId(), type);
  if (entry == nullptr) return std::string();
  return QelTextCut(entry->value(), kAttributeText);
}

}  // namespace

// Confirms a move by copying the target repository and slot into the confirmed fields. If the move
// is no longer the one the decision was based on, the change is voided, so a volume redirected
// meanwhile is not confirmed into the wrong place.
int UpdateVolumeConfirm(KRVO10VolumeUpdate& update, const ReconcileEdit& edit,
                        QelBatchControl* batch) {
  if (!KRVO10VolumeHelper_SameMove(*edit.seen, update.body)) return kKRVO10ChangeVoided;
  const std::string_view target = update.body.targetRepository();
  batch->Print(QEL_NOTICE, 0, "Confirming Volume(%s) into Repository-ID(%.*s)",
               KRVO10VolumeHelper_FormatKeyAsString(update.key).c_str(),
               static_cast<int>(target.size()), target.data());
  KRVO10VolumeHelper_UnSetFlags(update.body, KRVO10FlagAuditFailed);
  update.body.setConfirmedRepository(target);
  update.body.setConfirmedSlot(update.body.targetSlot());
  return 1;
}

// Brings the audit flag to edit.required. Despite the name it does not flip the flag, so running
// it again on the same volume changes nothing.
int UpdateVolumeToggle(KRVO10VolumeUpdate& update, const ReconcileEdit& edit,
                       QelBatchControl* batch) {
  if (!KRVO10VolumeHelper_SameMove(*edit.seen, update.body)) return kKRVO10ChangeVoided;
  const bool required = edit.required;
  // The flag is read from the body being updated, not from the listed one, as it may have changed
  // in between. If it already has the wanted value, 0 is returned and the body stays untouched.
  const bool audit = (update.body.flags() & KRVO10FlagAuditFailed) != 0;
  if (audit == required) return 0;
  batch->Print(QEL_NOTICE, 0, "Modifying Audit Failed flag for Volume(%s). Old Value=%s",
               KRVO10VolumeHelper_FormatKeyAsString(update.key).c_str(), audit ? "true" : "false");
  if (required) {
    KRVO10VolumeHelper_SetFlags(update.body, KRVO10FlagAuditFailed);
  } else {
    KRVO10VolumeHelper_UnSetFlags(update.body, KRVO10FlagAuditFailed);
  }
  return 1;
}

int Reconcile_MediaProc(KRVO10TraverseControl& trav, ReconcileRun& run,
                        const KRVO10TraverseHook& next) {
  // The volumes are walked first, so the certificate is requested only after their confirmations
  // and flag changes.
  next(trav);
  // A certificate the server did not issue leaves the run incomplete: it ends with 1.
  if ((run.options.switches & RECONCILE_CERTIFY) &&
      KRVO10CertificateHelper_Add(trav.api, trav.currentCustomer->customerId(),
                                  trav.currentMedia->mediaId(), run.options.subject,
                                  run.options.description) != 0) {
    trav.batch->RecordFailure(QELBATCH_UPDATE_REFUSED);
  }
  return 1;
}

// Collects the facts about one volume, lets Reconcile_Decide turn them into a status, has Act
// carry out the update, and then writes the report line. Returning 1 goes on to the next volume.
int Reconcile_VolumeProc(KRVO10TraverseControl& trav, ReconcileRun& run) {
  QelBatchControl* batch = trav.batch;
  const std::string volumeText = trav.FormatVolume(trav);
  batch->Print(QEL_NOTICE, 0, "Processing Volume %s", volumeText.c_str());
  const std::string_view customer = trav.currentCustomer->customerId();
  const std::string_view media = trav.currentMedia->mediaId();
  const std::string_view volume = trav.currentVolume->volumeId();
  const std::string_view subject = run.options.subject;
  // This lookup has to come before the ListMissing test, since a null result alone cannot tell an
  // unknown repository from a list that failed to load.
  const bool subjectKnown = trav.repositoryCache.Get(customer, media, subject) != nullptr;
  // A list that failed says nothing about the repositories, so no volume of the media type is
  // judged (or changed) by it; the cache logged the failure and the run ends with 1.
  if (trav.repositoryCache.ListMissing()) return 0;
  if (run.sequence > 0 && !subjectKnown) {
    batch->Print(QEL_ERROR, 0, "Repository %s does not exist in this Media scope",
                 run.options.subject);
    return 0;
  }

  run.options.switches &= ~RECONCILE_SURPLUSMARK;
  const KRVO10VolumeBody& body = trav.currentVolume->body;
  ReconcileFacts facts;
  facts.scanned = run.scanFile.Lookup(customer, media, volume, 1) != 0;
  batch->Print(QEL_NOTICE, 0, "Volume is present in the Scan-File: %s",
               facts.scanned ? "true" : "false");
  const std::string_view current = body.currentRepository();
  // An empty target means the volume is not moving: its target is where it is.
  const std::string_view target =
      krvo::FieldOf(body.targetRepository(), 4).empty() ? current : body.targetRepository();
  // For a volume that is not moving, target equals current, so both facts are true or both are
  // false.
  facts.atSubject = SameRepository(current, subject);
  facts.toSubject = SameRepository(target, subject);
  // A scanned volume stays in scope even when its records place it elsewhere, because that is the
  // surplus case to be reported. The volumes leaving here are counted, but get no sequence number
  // and no report line.
  if (!facts.scanned && !facts.atSubject && !facts.toSubject) {
    batch->Print(QEL_NOTICE, 0,
                 "Volume is not moving to or at subject Repository so skipping further "
                 "processing");
    ++run.counters[kOutOfScope];
    return 1;
  }

  const std::string currentText = Description(trav, current);
  std::string targetText = Description(trav, target);
  const KRVO10RepositoryRecord* targetRecord = trav.repositoryCache.Get(customer, media, target);
  // A target repository without a record counts as one with distribution, so its volumes wait for
  // a confirmation.
  facts.noDistribution =
      targetRecord != nullptr && targetRecord->option(KRVO10Option::nodistribution);
  const uint32_t flags = body.flags();
  facts.overdue = flags & KRVO10FlagOverdue;
  facts.confirmed = flags & KRVO10FlagConfirmed;
  facts.confirmTime = body.confirmTime();
  // The state before any update. Act compares it with what the status calls for.
  const bool audit = flags & KRVO10FlagAuditFailed;
  // The same condition under which Reconcile_Decide reaches its grace test. It only logs here and
  // does not affect the status.
  if (facts.scanned && !facts.atSubject && !facts.toSubject && facts.confirmed) {
    batch->Print(QEL_NOTICE, 0,
                 "Volume was confirmed into Repository(%.*s) on %s, checking Grace Period",
                 static_cast<int>(target.size()), target.data(),
                 QelTimeAsString(facts.confirmTime, kLongTime).c_str());
  }
  const ReconcileStatus status =
      Reconcile_Decide(facts, run.options.switches & RECONCILE_BYPASS, run.graceStart);
  // The status value is the index of both its counter and its text.
  ++run.counters[status];
  ++run.sequence;

  std::string moveTimeText, durationText;
  std::string_view moveUser;
  // Internal moves are left out of the age counts, and their move columns stay empty.
  if ((flags & KRVO10FlagMoving) && !(flags & KRVO10FlagInternalMove)) {
    const int64_t age = static_cast<int64_t>(std::time(nullptr)) - body.moveTime();
    // Whole days select one of ten counters: an age of 200000 seconds gives 200000 / 86400 = 2.
    // Nine days or more share counter 9, and so does a move time in the future. The cap keeps the
    // index within range.
    const uint32_t days = age < 0 ? 9 : static_cast<uint32_t>(std::min<int64_t>(age / kDay, 9));
    // Everything not bound for the subject counts as outgoing, including a scanned volume moving
    // between two other repositories.
    ++(facts.toSubject ? run.incoming : run.outgoing)[days];
    moveTimeText = QelTimeAsString(body.moveTime(), "%Y-%m-%d %H:%M:%S");
    // A move time in the future shows the time still to go.
    durationText = QelInt2Duration(static_cast<uint64_t>(age < 0 ? -age : age));
    moveUser = body.moveUser();
  }
  // The target column is filled only when the volume is to change its repository.
  if (SameRepository(target, current)) targetText.clear();

  const char* column = Act(trav, run, status, audit);
  const std::string& statusText = run.texts[status];
  // Only NOT-OK starts with N, so the first character is enough to select the error lines. The
  // sequence number matches the one in the report.
  if (column[0] == 'N' && run.errorFile != nullptr) {
    run.errorFile->Line({"2", QelFormat("%u", run.sequence), "N/A", volumeText, moveTimeText,
                         durationText, moveUser, statusText});
  }
  const std::string attribute = AttributeText(trav, run.options.attributeIndex);
  trav.report.Print("%u|%s|%s|%s |%s |%s |%s |%.*s |%s |%s |%.*s ", run.sequence,
                    volumeText.c_str(), currentText.c_str(), targetText.c_str(),
                    durationText.c_str(), facts.overdue ? "Yes" : "No",
                    facts.scanned ? "Yes" : "No", static_cast<int>(moveUser.size()),
                    moveUser.data(), column, statusText.c_str(), 30, attribute.c_str());
  return 1;
}
