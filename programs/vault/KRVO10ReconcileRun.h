// Reconciliation of a repository against a scan: the run record, the statuses and the CSV
// error file shared by its phases.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "KRVO10ScanFile_Helper.h"
#include "KRVO10TraverseVolumes.h"
#include "QelBatchFrame.h"
#include "QelFile.h"

struct KRVO10API;
struct QelBatchControl;
struct QelReport;

// The status of one volume.
enum ReconcileStatus : unsigned {
  kReconciled = 0,
  kReconciledConfirmed = 1,
  kConfirmationBypass = 2,
  kPendingConfirmation = 3,
  kOutOfScope = 4,
  kAbsentFromScanMap = 5,  // first error status
  kUnexpectedInScanMap = 6,
  kOverdueAtSubject = 7,
  kOverdueAtTarget = 8,  // last error status
  kGivenGrace = 9,
  kUnknownStatus = 10,
};
constexpr unsigned kReconcileStatusCount = 11;

// Option bits of ReconcileOptions.
enum : uint32_t {
  RECONCILE_CERTIFY = 0x01,      // option C
  RECONCILE_FIXSURPLUS = 0x02,   // set unless option F
  RECONCILE_SURPLUSMARK = 0x04,  // cleared for every volume; no status sets it
  RECONCILE_BYPASS = 0x08,       // option B
};

// The CSV error file: one line per error, each value quoted as CSV requires. The file record's
// owner word holds the current phase.
struct ReconcileErrorFile {
  QelFile file;

  // Opens path for writing and writes the caption line; false when it cannot be opened.
  [[nodiscard]] bool Open(QelBatchControl* batch, const char* path);
  bool IsOpen() const { return file.stream != nullptr; }
  void SetPhase(uint32_t phase) { file.owner = phase; }
  uint32_t Phase() const { return file.owner; }
  // One line of the values, each quoted when it needs to be.
  void Line(std::initializer_list<std::string_view> values);
  // Closes the file; a write that failed is logged at level 0.
  void Close();
};

// The scan file's error callback, bound to the error file: a line of the current phase for a
// line that could not be loaded (phase 1) or an entry that no volume looked up (phase 3).
void ScanFileErrorCallback(ReconcileErrorFile& errorFile, uint32_t number, const char* text,
                           const KRVO10VolumeKey* key, const char* message);

// The options as the table parses them; the run reads them from here.
struct ReconcileOptions : QelServerOptions {
  const char* volumeFilter = "*.*.*";
  const char* description = "";  // of the certificates
  const char* errorFile = "";
  const char* scanList = "";
  const char* subject = "";  // compared over its first 4 characters, shown in full
  uint32_t minimum = 10;
  int64_t graceHours = 24;
  unsigned attributeIndex = 0;
  uint32_t switches = RECONCILE_FIXSURPLUS;
  int add = 0;

  std::vector<QelBatchArg> Table();
};

struct ReconcileRun {
  explicit ReconcileRun(ReconcileOptions& runOptions) : options(runOptions) {}

  ReconcileOptions& options;
  uint32_t sequence = 0;  // rows of phase 2
  KRVO10ScanFile scanFile;
  std::array<std::string, kReconcileStatusCount> texts;
  std::array<uint32_t, kReconcileStatusCount> counters{};
  std::array<uint32_t, 10> incoming{}, outgoing{};  // external moves by age in days
  time_t graceStart = 0;
  ReconcileErrorFile* errorFile = nullptr;
  uint32_t updateFailures = 0;  // edits and additions the server refused
};

// Sets the default status texts and replaces those that KRVORECONCILETEXTn names.
void ReconcileTexts_Init(QelBatchControl* batch, ReconcileRun& run);

// The status of a volume by what was scanned and where the server places it.
struct ReconcileFacts {
  bool scanned = false;
  bool atSubject = false;  // current repository is the subject
  bool toSubject = false;  // target repository is the subject
  bool overdue = false;
  bool noDistribution = false;  // the target repository has the no-distribution option
  bool confirmed = false;
  uint32_t confirmTime = 0;
};
ReconcileStatus Reconcile_Decide(const ReconcileFacts& facts, bool bypass, time_t graceStart);

// Edits of phase 2 through the traversal's UpdateVolume, each with its ReconcileEdit. Each is
// voided when the volume as read now no longer holds the move its status was chosen by (another
// client moved it since). Confirm: the target becomes the confirmed location and the audit flag
// is cleared. Toggle: brings the audit flag of the volume as just read to what its status
// requires and declines when it is so already.
struct ReconcileEdit {
  const KRVO10VolumeBody* seen;  // the volume as the walk saw it
  bool required;                 // Toggle: the audit flag the status requires
};
int UpdateVolumeConfirm(KRVO10VolumeUpdate& update, const ReconcileEdit& edit,
                        QelBatchControl* batch);
int UpdateVolumeToggle(KRVO10VolumeUpdate& update, const ReconcileEdit& edit,
                       QelBatchControl* batch);

// Traversal hooks of phase 2; the media hook runs around the one it replaces (next).
int Reconcile_MediaProc(KRVO10TraverseControl& trav, ReconcileRun& run,
                        const KRVO10TraverseHook& next);
int Reconcile_VolumeProc(KRVO10TraverseControl& trav, ReconcileRun& run);

// Phases 3 and 4 and the additions from the scan file.
void ReportPhase3(QelBatchControl* batch, ReconcileRun& run, QelReport* master);
void ReportPhase4(QelBatchControl* batch, ReconcileRun& run, QelReport* master);
void AddFromScanfile(ReconcileRun& run, KRVO10API* api);
