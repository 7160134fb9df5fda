/*
 * Brings one volume on the server into line with one import record. ProcExit drives a RecordSync
 * through fixed steps: build the key, load or add the volume, carry the fields into the body,
 * apply the location rules, then send the result. The stored volume stays in old as the reference,
 * while the steps edit body, and later decisions compare the two. A step that returns false ends
 * this record, not the import. Caches, rule tables and counters sit in the shared SyncControl and
 * carry over between records.
 */
#include "KRVO10SyncRecord.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KRVO10Attribute_Cache.h"
#include "KRVO10Attribute_Helper.h"
#include "KRVO10Barcode_Helper.h"
#include "KRVO10Cluster_Cache.h"
#include "KRVO10Customer_Cache.h"
#include "KRVO10Error.h"
#include "KRVO10MoveStats.h"
#include "KRVO10Repository_Cache.h"
#include "KRVO10SyncControl.h"
#include "KRVO10SyncTransfers.h"
#include "KRVO10Volume_Cache.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatch.h"
#include "QelCommand.h"
#include "QelDateRoutines.h"
#include "QelImport.h"
#include "QelQuote.h"

namespace {

// One record's work: the key, the volume as the server has it and the changed copy.
struct RecordSync {
  // ProcExit fills control and import by position, so these two must stay the first members, in
  // this order.
  SyncControl& control;
  QelImport& import;
  KRVO10VolumeKey key{};
  KRVO10VolumeBody old{};
  KRVO10VolumeBody body{};  // new
  // Holds back the location alone: ProcExit puts the old target and slot back, while flags, dates
  // and other fields are still sent.
  bool skip = false;
  // True once a move-date rule has picked the target; ProcExit then leaves out the write-time
  // rules, which could overwrite it.
  bool moveRule = false;
  bool targetKept = false;  // an empty REPOSITORY value: the target stays as it is

  std::string KeyText() const { return KRVO10VolumeHelper_FormatKeyAsString(key); }
  bool Test() const { return (control.options->flags & SYNC_TESTMODE) != 0; }
  bool Defined(const char* field) { return import.IsDefined(field) != 0; }
  // The extra zero byte ends a value that fills the whole width. Building the result from c_str()
  // drops the padding, so callers can test for an empty value with empty().
  std::string Text(const char* field, size_t width) {
    std::string buffer(width + 1, '\0');
    import.Get(field, buffer.data(), width);
    return std::string(buffer.c_str());
  }

  bool BuildKey();
  bool FindVolume();
  void Description();
  void Transfers();
  void MoveAndExpiry();
  bool TargetRepository();
  bool ClusterContainerSystem();
  bool WholeRecordSkip();
  void RunScript();
  void Update();
};

bool RecordSync::BuildKey() {
  char customer[5] = {}, media[5] = {};
  import.Get("CUSTOMER", customer, 4);
  import.Get("MEDIA", media, 4);
  if (control.options->flags & SYNC_PARSEBARCODE) {
    const std::string barcode = Text("VOLUME", 20);
    import.Log(QEL_NOTICE, "Parsing Barcode(%s)", barcode.c_str());
    KRVO10BarcodeResult result{};
    const int rc = control.barcodeHelper->ParseBarcode(barcode.c_str(), &result, customer, media);
    // A line that names no volume cannot be synchronised either.
    if (rc != 0 || result.flags >= kKRVO10BarcodeNoVolume) {
      // A refused barcode ends the record before any lookup, so nothing on the server changes.
      AddError(control, SYNC_ERR_BARCODE);
      return false;
    }
    key = result.key;
    return true;
  }
  char volume[10];
  import.Get("VOLUME", volume, sizeof volume);
  // Cleaning has to come before key.Set: the seen set and the volume cache both search by this
  // key, and a stray character would name a different volume.
  if (control.definitionFlags & SYNC_CLEANVOLUME) CleanUp(volume, sizeof volume);
  key.Set(krvo::FixedView(customer, 4), krvo::FixedView(media, 4), krvo::FixedView(volume, 10));
  return true;
}

// On true, body and old hold the volume's stored content, apart from a duplicate flag set in body.
// False means the record goes no further: a failed lookup or add, an option that rules the volume
// out, or a new volume in test mode.
bool RecordSync::FindVolume() {
  bool duplicate = false;
  KRVO10ScanFileEntry* entry = nullptr;
  // The key is entered before the customer and option checks, so a repeat counts as a duplicate
  // even when the first line was turned away. A new key on three lines raises duplicates by 2.
  if (control.seenSet.Lookup2(key, 1, &entry) && entry != nullptr) {
    ++entry->instances;
    import.Log(QEL_INFO, "Duplicate Volume detected. Flagging Volume (%s) as duplicate",
               KeyText().c_str());
    ++control.stats.duplicates;
    duplicate = true;
  } else {
    control.seenSet.Add2(key, 1);
  }
  if (control.customerCache->Get(key.customerId()) == nullptr) {
    import.Log(QEL_INFO, "Volume has invalid Customer-ID");
    AddError(control, SYNC_ERR_LOOKUP);
    return false;
  }
  KRVO10VolumeCache& volumes = *control.volumeCache;
  const KRVO10VolumeListEntry* found = volumes.Get(key.customerId(), key.mediaId(), key.volumeId());
  // The status separates a volume that does not exist, which may be added, from a lookup that
  // failed, which must not lead to an add.
  if (found != nullptr && volumes.status == 0) {
    if (control.options->flags & SYNC_ONLYNEW) {
      import.Log(QEL_NOTICE, "Slipping existing Volume as per options");
      return false;
    }
    old = body = found->body;
  } else if (volumes.status == KRVO10VolumeCache::kNotFound) {
    if (!(control.options->flags & SYNC_ADDUNKNOWN)) {
      ++control.stats.notAdded;
      import.Log(QEL_NOTICE, "Volume is unknown but 'Add' flag was not specified");
      return false;
    }
    // Test mode adds nothing, so there is no volume for the later steps to work on; the line is
    // printed here instead.
    if (Test()) {
      std::printf("%-20s # new Volume\n", KeyText().c_str());
      return false;
    }
    if (KRVO10VolumeHelper_AddVolume(control.session, key.customerId(), key.mediaId(),
                                     key.volumeId(), control.initialRepository, &body) != 0) {
      AddError(control, SYNC_ERR_ADD);
      return false;
    }
    ++control.stats.added;
    // The added body becomes the reference, so Update sends a further request only when the record
    // changes something in it.
    old = body;
  } else {
    import.Log(QEL_INFO, "Lookup failed: %s", KRVO10StrError(volumes.status));
    AddError(control, SYNC_ERR_LOOKUP);
    return false;
  }
  // Set after old was copied, so the flag counts as a change in Update if the stored volume did
  // not have it.
  if (duplicate) KRVO10VolumeHelper_SetFlags(body, KRVO10FlagDuplicate);
  return true;
}

// The description is an attribute outside the volume body. It is written here at once and stays
// written even when a later step ends or skips the record.
void RecordSync::Description() {
  if (!Defined("DESCRIPTION") || import.IsSkipRequired("DESCRIPTION")) return;
  KRVO10AttributeCache& cache = *control.attributeCache;
  const KRVO10AttributeEntry* attribute = cache.Get2(key, control.options->attribute);
  const std::string text = Text("DESCRIPTION", kKRVO10AttributeValueWidth);
  bool write = false;
  if (attribute != nullptr) {
    const std::string_view current = attribute->value();
    // An existing description can also be replaced by an empty one; the blank test further down
    // covers volumes that have none yet.
    if (current != text) {
      import.Log(QEL_NOTICE, "Description for volume %s has changed. Old(%.*s) New(%.*s)",
                 KeyText().c_str(), static_cast<int>(current.size()), current.data(), 256,
                 text.c_str());
      write = true;
    }
  } else if (cache.status == KRVO10AttributeCache::kNotFound) {
    if (text.empty()) {
      import.Log(QEL_NOTICE,
                 "Description for volume %s is blank and has not previously been set so no "
                 "updated will be performed",
                 KeyText().c_str());
    } else {
      write = true;
    }
  }
  // Test mode stops here, after the comparison, so a changed description is still logged. A lookup
  // that failed for another reason than not found has left write false.
  if (!write || Test()) return;
  KRVO10AttributeBody value{};
  value.setValue(text);
  if (KRVO10Attribute_Helper_Update(control.session, key.customerId(), key.mediaId(),
                                    key.volumeId(), control.options->attribute, value) != 0) {
    ++control.stats.errors;
  }
}

// The Sync helpers change their argument only when the record supplies a value. Each number or
// text is loaded from the body first and set back afterwards, so an absent field leaves the bytes
// equal for the comparison in Update.
void RecordSync::Transfers() {
  SyncFlag(import, "ENCRYPTED", "Encrypted", KRVO10FlagEncrypted, body);
  SyncFlag(import, "SCRATCH", "Scratch", KRVO10FlagScratch, body);
  SyncFlag(import, "QUALITYCHECK", "Quality Check", KRVO10FlagQualityCheck, body);
  SyncFlag(import, "HIDDEN", "Hidden", KRVO10FlagHidden, body);
  SyncFlag(import, "MOVELOCK", "Move Lock", KRVO10FlagMoveLock, body);
  uint8_t byte = body.stage();
  SyncInteger8(import, "STAGE", "Stage", byte);
  body.setStage(byte);
  byte = body.stockId();
  SyncInteger8(import, "STOCKID", "Stock-ID", byte);
  body.setStockId(byte);
  byte = body.usage();
  SyncInteger8(import, "USAGE", "Usage", byte);
  body.setUsage(byte);
  byte = body.generation();
  SyncInteger8(import, "GENERATION", "Generation", byte);
  body.setGeneration(byte);
  char home[4];
  krvo::FixedCopy(home, sizeof home, body.homeRepository());
  SyncString(import, "HOMEREPOSITORY", "Home Repository", home, sizeof home);
  body.setHomeRepository(krvo::FixedView(home, sizeof home));
  // The slot travels as an unsigned word and is cast back, so -1 in the record arrives as -1.
  uint32_t word = static_cast<uint32_t>(body.homeSlot());
  SyncInteger32(import, "HOMESLOT", "Home Slot", word);
  body.setHomeSlot(static_cast<int32_t>(word));
  uint16_t half = body.usageCount();
  SyncInteger16(import, "USAGECOUNT", "Usage Count", half);
  body.setUsageCount(half);

  // The results of the three time calls can be ignored: after an error word still holds the old
  // time, and the error is already recorded in control.
  word = body.lastWriteTime();
  SyncTime(import, "WRITETIME", "Write Time", "SetWriteTimeFormat", word, control.writeTimeFormat,
           SYNC_ERR_NOWRITEFORMAT, SYNC_ERR_BADWRITE, control);
  body.setLastWriteTime(word);
  word = body.lastReadTime();
  SyncTime(import, "READTIME", "Read Time", "SetReadTimeFormat", word, control.readTimeFormat,
           SYNC_ERR_NOREADFORMAT, SYNC_ERR_BADREAD, control);
  body.setLastReadTime(word);
  word = body.lastMountTime();
  SyncTime(import, "MOUNTTIME", "Mount Time", "SetMountTimeFormat", word, control.mountTimeFormat,
           SYNC_ERR_NOMOUNTFORMAT, SYNC_ERR_BADMOUNT, control);
  body.setLastMountTime(word);
}

// Has to run before TargetRepository, which tests the move-date flag set here. An absent or
// unreadable date leaves the stored one as it was.
void RecordSync::MoveAndExpiry() {
  uint32_t date = body.moveDate();
  if (SyncDate(import, "MOVEDATE", "Move Date", "SetMoveDateFormat", date, control.moveDateFormat,
               SYNC_ERR_NOMOVEFORMAT, SYNC_ERR_BADMOVE, control) == 1) {
    body.setMoveDate(date);
    // The rules work on the date in the body, so it is stored first, and the skip range judges the
    // adjusted date. With a rule of plus 7 days, 28 May becomes 4 June and is caught by a range of
    // 1 to 10 June.
    SyncRules::AdjustMoveDate(control, body);
    if (!(control.skipRange.flags & QEL_DATE_RANGE_UNSET) &&
        control.skipRange.TestDate(body.moveDate()) == 1) {
      import.Log(QEL_NOTICE, "Move Date (%s) is within skip range, so skipping the move",
                 QelDateAsString(body.moveDate(), "%Y-%m-%d").c_str());
      skip = true;
    }
    KRVO10VolumeHelper_SetFlags(body, KRVO10FlagMoveDate);
  }
  date = body.expiryDate();
  if (SyncDate(import, "EXPIRYDATE", "Expiry Date", "SetExpiryDateFormat", date,
               control.expiryDateFormat, SYNC_ERR_NOEXPIRYFORMAT, SYNC_ERR_BADEXPIRY,
               control) == 1) {
    if (control.permanentExpiryDate && control.permanentExpiryDate->TestDate(date) == 1) {
      date &= ~QEL_DATE_NOT_PERMANENT;
      import.Log(QEL_NOTICE,
                 "Setting Expiry Date to Permanent as value matches SetPermanentExpiryDateValue "
                 "value");
    }
    body.setExpiryDate(date);
  }
}

// A defined REPOSITORY takes precedence: REPOSITORY_DESC is then not consulted, even if the value
// is empty or bypassed. False is returned only when a description finds no repository.
bool RecordSync::TargetRepository() {
  if (Defined("REPOSITORY")) {
    if (import.IsSkipRequired("REPOSITORY")) return true;
    // An empty value (or NULL) changes nothing: it is no move to an empty repository.
    const std::string repository = Text("REPOSITORY", 4);
    if (repository.empty()) {
      targetKept = true;
      return true;
    }
    body.setTargetRepository(repository);
    // The flag may come from this record's MOVEDATE or from the stored volume, so the rules can
    // also act on a move date the volume already had.
    if (KRVO10VolumeHelper_CheckFlags(body.flags(), KRVO10FlagMoveDate)) {
      moveRule = SyncRules::RepositoryOnMoveDate(control, body);
    }
  } else if (Defined("REPOSITORY_DESC")) {
    const std::string description = Text("REPOSITORY_DESC", 21);
    const KRVO10RepositoryRecord* repository =
        control.repositoryCache->GetByDescription(key.customerId(), key.mediaId(), description);
    if (repository == nullptr) {
      import.Log(QEL_ERROR, "Failed to find Repository by description: '%s'", description.c_str());
      AddError(control, SYNC_ERR_REPOSITORY);
      return false;
    }
    const std::string_view id = repository->repositoryId();
    import.Log(QEL_NOTICE, "Repository lookup resolved to: '%.*s'", static_cast<int>(id.size()),
               id.data());
    body.setTargetRepository(id);
  }
  return true;
}

bool RecordSync::ClusterContainerSystem() {
  // The slot is the running record number, already raised for this record by ProcExit. Refused
  // lines count too: counting from 0, a refused third line gives slots 1, 2 and 4.
  if (control.options->flags & SYNC_SLOTFROMRECORD) {
    body.setTargetSlot(static_cast<int32_t>(control.stats.processed));
  } else if (const std::string slot = Text("SLOT", 9); !(targetKept && slot.empty())) {
    body.setTargetSlot(static_cast<int32_t>(std::strtol(slot.c_str(), nullptr, 10)));
  }
  // An empty DATACLUSTER or CONTAINER value (or NULL) changes nothing.
  if (Defined("DATACLUSTER") && !Text("DATACLUSTER", 81).empty()) {
    const std::string name = Text("DATACLUSTER", 81);
    const KRVO10DataClusterRecord* cluster = control.clusterCache->Get(key.customerId(), name);
    if (cluster == nullptr) {
      import.Log(QEL_INFO, "Data Cluster(%s) Lookup failed: %s", name.c_str(),
                 KRVO10StrError(control.clusterCache->status));
      AddError(control, SYNC_ERR_CLUSTER);
      return false;
    }
    body.setDataCluster(cluster->number());
  }
  if (Defined("CONTAINER") && !Text("CONTAINER", 20).empty()) {
    if (KRVO10VolumeHelper_CheckFlags(body.flags(), KRVO10FlagContainer)) {
      import.Log(QEL_ERROR, "Can not assign a container to a container");
      AddError(control, SYNC_ERR_CONTAINERINCONTAINER);
      return false;
    }
    const std::string barcode = Text("CONTAINER", 20);
    uint32_t number = 0;
    std::string error;
    if (!KRVO10VolumeHelper_GetContainerID(control.barcodeHelper, barcode.c_str(), &number,
                                           &error)) {
      import.Log(QEL_ERROR, "%s", error.c_str());
      AddError(control, SYNC_ERR_CONTAINER);
      return false;
    }
    body.setContainer(number);
  }
  if (Defined("SYSTEM")) {
    // The body stores a number for the system, so the text is reduced to its CRC-32. Equal texts
    // give equal numbers, which lets WholeRecordSkip detect a change.
    const std::string system = Text("SYSTEM", 256);
    body.setSystemId(static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(system.data()), static_cast<uInt>(system.size()))));
  }
  return true;
}

// True ends the record before the script and the update, so none of the edits in body are sent. An
// empty filter turns its rule off.
bool RecordSync::WholeRecordSkip() {
  const std::string oldTarget(old.targetRepository());
  const char* filter = control.systemChangeSkipFilter;
  if (body.systemId() != old.systemId() && filter[0] != '\0' &&
      SyncRules::Matches(filter, oldTarget.c_str(), 4)) {
    import.Log(QEL_NOTICE,
               "System-ID value differs and current Target Repository(%.*s) matches Filter(%s) "
               "so skipping",
               4, oldTarget.c_str(), filter);
    ++control.stats.skipped;
    return true;
  }
  // The scratch rule looks at the target the volume had before this record.
  filter = control.scratchSkipFilter;
  // The flag is read from body, so a SCRATCH value in this same record already counts.
  if (KRVO10VolumeHelper_CheckFlags(body.flags(), KRVO10FlagScratch) && filter[0] != '\0' &&
      SyncRules::Matches(filter, oldTarget.c_str(), 4)) {
    import.Log(QEL_NOTICE,
               "Volume is Scratch and current Target Repository(%.*s) matches Filter(%s) so "
               "skipping",
               4, oldTarget.c_str(), filter);
    ++control.stats.skipped;
    return true;
  }
  return false;
}

// Runs before Update, so the script starts while the edits of this record have not yet been sent.
void RecordSync::RunScript() {
  if (!(control.definitionFlags & SYNC_VOLUMESCRIPT)) return;
  QelVarString& variables = import.interpreter.variables;
  // Record values enter the command as single shell words only.
  variables.Add("CUSTOMER-ID", "%s", QelStrShellSingleQuote(std::string(key.customerId())).c_str());
  variables.Add("MEDIA-ID", "%s", QelStrShellSingleQuote(std::string(key.mediaId())).c_str());
  variables.Add("VOLUME-ID", "%s", QelStrShellSingleQuote(std::string(key.volumeId())).c_str());
  char command[1024 + 1];  // a script of the full 1024 characters and its end
  if (variables.Substitute(control.volumeScript, command, sizeof command, 0) == 0) return;
  const int status =
      QelRunCommand(import.logger, command);  // its output follows ours, its errors are logged
  import.Log(QEL_NOTICE, "Volume Script (%s) ended with RC=%u", command,
             static_cast<unsigned>(status));
}

void RecordSync::Update() {
  // A new slot in the same repository is sent to the server but does not count as a move.
  const bool moved = old.targetRepository() != body.targetRepository();
  // Comparing the raw bytes covers all fields at once, including flags set by rules, and saves a
  // request when nothing differs.
  if (std::memcmp(old.bytes, body.bytes, sizeof body.bytes) == 0) {
    import.Log(QEL_NOTICE, "Nothing to change so skipping update");
    ++control.stats.skipped;
    return;
  }
  if (Test()) {
    if (moved) {
      control.moveStats->Add(key.customerId(), key.mediaId(), old.targetRepository(),
                             body.targetRepository());
    }
    return;
  }
  KRVO10VolumeUpdate update{};
  update.key = key;
  update.body = body;
  // The body was edited from a copy (the volume list read at the start, or the added volume):
  // a newer record on the server gets the same changes.
  const int rc = KRVO10VolumeHelper_UpdateFromCopy(control.session, update, old);
  // A follow-up result is treated as a completed update and counted below; it is recorded as an
  // error unless the options accept warnings.
  if (rc == kKRVO10UpdateFollowup) {
    if (!(control.options->flags & SYNC_WARNINGSOK)) AddError(control, SYNC_ERR_WARNING);
  } else if (rc != 0) {
    AddError(control, SYNC_ERR_UPDATE);
    return;
  }
  if (moved) {
    control.moveStats->Add(key.customerId(), key.mediaId(), old.targetRepository(),
                           body.targetRepository());
  }
  ++control.stats.updated;
}

}  // namespace

// The order matters: dates before the repository, the repository before the slot, and the
// write-time rules before the new target is compared with the old one.
int ProcExit(QelImport& engine, SyncControl& control) {
  RecordSync record{control, engine};
  ++control.stats.processed;
  if (record.Test() && engine.recordsProcessed == 1) {
    engine.Log(QEL_INFO, "Running in test mode, no updates will be made");
  }
  if (!record.BuildKey()) return 1;
  engine.Log(QEL_NOTICE, "Processing Volume: %s", record.KeyText().c_str());
  if (!record.FindVolume()) return 1;
  record.Description();
  record.Transfers();
  record.MoveAndExpiry();
  if (!record.TargetRepository() || !record.ClusterContainerSystem()) return 1;
  KRVO10VolumeBody& body = record.body;
  const KRVO10VolumeBody& old = record.old;
  if (!record.moveRule) SyncRules::RepositoryOnWriteTime(control, body);
  {
    const std::string from(old.targetRepository()), to(body.targetRepository());
    engine.Log(QEL_NOTICE, "Updating Target Repository-ID from(%.*s:%u) to(%.*s:%u)", 4,
               from.c_str(), static_cast<unsigned>(old.targetSlot()), 4, to.c_str(),
               static_cast<unsigned>(body.targetSlot()));
  }
  if (record.WholeRecordSkip()) return 1;
  const bool sameTarget = old.targetRepository() == body.targetRepository();
  // Slot 0 in an unchanged repository is taken as no slot given: a volume in slot 12 stays in 12.
  // When the repository changes, 0 is kept as the new slot.
  if (body.targetSlot() == 0 && old.targetSlot() != 0 && sameTarget) {
    engine.Log(QEL_NOTICE, "Repository has not changed, but new slot is 0, so ignoring slot");
    body.setTargetSlot(old.targetSlot());
  }
  if (control.repositoryChangeSkips.count > 0 && !sameTarget &&
      SyncRules::SkipOnRepositoryChange(control, old, body)) {
    record.skip = true;
  }
  // Tested even when the repository stays the same, so a change of slot alone can be held back
  // too.
  if (!record.skip && control.minimumStay > 0 && SyncRules::SkipForMinimumStay(control, old)) {
    record.skip = true;
  }
  // Tests the date now in the body, whether it came from the record, a rule or the stored volume.
  if (control.permanentMoveDate && control.permanentMoveDate->TestDate(body.moveDate()) == 1) {
    KRVO10VolumeHelper_UnSetFlags(body, KRVO10FlagMoveDate);
    body.setMoveDate(body.moveDate() & ~QEL_DATE_NOT_PERMANENT);
    engine.Log(QEL_NOTICE,
               "Setting Move Date to Permanent as value matches SetPermanentMoveDateValue value");
  }
  if (control.options->flags & SYNC_DONOTSLOT) KRVO10VolumeHelper_SetFlags(body, KRVO10FlagNoSlot);
  // The skip rules needed the proposed target, so the old location returns only now, and before
  // printing, so that the line and the update agree.
  if (record.skip) {
    body.setTargetRepository(old.targetRepository());
    body.setTargetSlot(old.targetSlot());
  }
  {
    const std::string from(old.targetRepository()), to(body.targetRepository());
    std::printf("%-20s # moved from %.*s:%u to %.*s:%u\n", record.KeyText().c_str(), 4,
                from.c_str(), static_cast<unsigned>(old.targetSlot()), 4, to.c_str(),
                static_cast<unsigned>(body.targetSlot()));
    ++control.linesWritten;
  }
  record.RunScript();
  record.Update();
  return 1;
}
