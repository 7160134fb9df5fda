// Run state of the synchronisation program: options, rule tables filled by the import
// definition, components, counters; and the record errors with their error-file texts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "KRVO10ScanFile_Helper.h"
#include "QelDateRange.h"

struct KRVO10API;
struct KRVO10AttributeCache;
struct KRVO10BarcodeHelper;
struct KRVO10ClusterCache;
struct KRVO10CustomerCache;
struct KRVO10MoveStats;
struct KRVO10RepositoryCache;
struct KRVO10VolumeCache;
struct QelBatchControl;
struct QelFile;
struct QelImport;

// Option flags.
enum : uint8_t {
  SYNC_TESTMODE = 0x01,
  SYNC_ADDUNKNOWN = 0x02,
  SYNC_PARSEBARCODE = 0x04,
  SYNC_SLOTFROMRECORD = 0x08,
  SYNC_DONOTSLOT = 0x10,
  SYNC_WARNINGSOK = 0x20,
  SYNC_ONLYNEW = 0x80,
};

// Definition flags.
enum : uint8_t { SYNC_CLEANVOLUME = 0x01, SYNC_VOLUMESCRIPT = 0x02 };

// The options the record work reads, as the option table stores them.
struct SyncOptions {
  uint32_t flags = SYNC_ADDUNKNOWN;  // SYNC_*: unknown volumes are added unless the run says
  uint32_t attribute = 0;            // the attribute type that holds the volume description
};

enum SyncErrorCode : unsigned {
  SYNC_ERR_BARCODE = 1,
  SYNC_ERR_ADD = 2,
  SYNC_ERR_LOOKUP = 3,
  SYNC_ERR_NOWRITEFORMAT = 4,
  SYNC_ERR_BADWRITE = 5,
  SYNC_ERR_NOMOVEFORMAT = 6,
  SYNC_ERR_BADMOVE = 7,
  SYNC_ERR_REPOSITORY = 8,
  SYNC_ERR_CLUSTER = 9,
  SYNC_ERR_CONTAINERINCONTAINER = 10,
  SYNC_ERR_CONTAINER = 11,
  SYNC_ERR_WARNING = 12,
  SYNC_ERR_UPDATE = 13,
  SYNC_ERR_NOEXPIRYFORMAT = 14,
  SYNC_ERR_BADEXPIRY = 15,
  SYNC_ERR_NOREADFORMAT = 16,
  SYNC_ERR_BADREAD = 17,
  SYNC_ERR_NOMOUNTFORMAT = 18,
  SYNC_ERR_BADMOUNT = 19,
  SYNC_ERR_LINELENGTH = 20,
};

struct SyncStats {
  uint32_t processed = 0;
  uint32_t updated = 0;
  uint32_t skipped = 0;
  uint32_t duplicates = 0;
  uint32_t added = 0;
  uint32_t notAdded = 0;
  uint32_t errors = 0;
};

// Text fields hold their full width and one terminating NUL, so a filter or format as long as
// its argument allows still ends where it should.
struct SkipOnRepositoryChangeRule {
  char proposed[128 + 1] = {};
  char currentTarget[128 + 1] = {};
  char currentActual[128 + 1] = {};
};

struct MoveDateAdjustmentRule {
  char field[40 + 1] = {};
  char filter[256 + 1] = {};
  int32_t years = 0;
  int32_t months = 0;
  int32_t days = 0;
};

struct DayOffset {
  uint16_t days = 0;
  uint8_t months = 0;
  uint8_t years = 0;
  bool IsZero() const { return days == 0 && months == 0 && years == 0; }
};

struct RepositoryOnWriteTimeRule {
  char field[40 + 1] = {};
  char filter[256 + 1] = {};
  char repository[4] = {};
  DayOffset writeTimeOffset;
  DayOffset moveDateOffset;
};

struct RepositoryOnMoveDateRule {
  QelDateRange range;
  char currentRepositoryFilter[256 + 1] = {};
  char repository[4] = {};
};

// A table of rules that grows by one entry per definition call, up to its capacity.
template <typename Rule, uint32_t N>
struct SyncRuleTable {
  static constexpr uint32_t kCapacity = N;
  uint32_t count = 0;
  std::array<Rule, N> rules{};
  bool Full() const { return count >= N; }
};

struct SyncControl {
  KRVO10API* session = nullptr;
  const SyncOptions* options = nullptr;  // the run's, set before the import runs
  uint8_t definitionFlags = 0;

  KRVO10VolumeCache* volumeCache = nullptr;
  KRVO10ClusterCache* clusterCache = nullptr;
  KRVO10RepositoryCache* repositoryCache = nullptr;
  KRVO10AttributeCache* attributeCache = nullptr;
  KRVO10MoveStats* moveStats = nullptr;
  KRVO10BarcodeHelper* barcodeHelper = nullptr;
  KRVO10CustomerCache* customerCache = nullptr;

  SyncStats stats;
  uint32_t linesWritten = 0;  // volume lines on standard output

  QelDateRange skipRange;
  KRVO10ScanFile seenSet;
  std::optional<QelDateRange> permanentMoveDate;    // none until the definition sets it
  std::optional<QelDateRange> permanentExpiryDate;  // likewise

  SyncRuleTable<SkipOnRepositoryChangeRule, 20> repositoryChangeSkips;
  SyncRuleTable<MoveDateAdjustmentRule, 256> moveDateAdjustments;
  SyncRuleTable<RepositoryOnWriteTimeRule, 256> writeTimeRules;
  SyncRuleTable<RepositoryOnMoveDateRule, 20> moveDateRules;

  char initialRepository[5] = {'I', 'N', 'I', 'T', '\0'};
  char scratchSkipFilter[64 + 1] = {};
  char systemChangeSkipFilter[256 + 1] = {};
  char moveDateFormat[32 + 1] = {};
  char expiryDateFormat[32 + 1] = {};
  char writeTimeFormat[32 + 1] = {};
  char readTimeFormat[32 + 1] = {};
  char mountTimeFormat[32 + 1] = {};
  char volumeScript[1024 + 1] = {};
  char minimumStayFilter[101] = {};
  uint32_t minimumStay = 0;  // seconds

  QelFile* errorFile = nullptr;
  QelImport* import = nullptr;
  QelBatchControl* batch = nullptr;  // where messages go
};

// The error-file text of a record error.
const char* SyncErrorText(unsigned code);
// Records an error of the current record: one error-file line when the file is open, one more
// error counted. Returns 1.
int AddError(SyncControl& control, unsigned code);
// The import's callback for a record whose line was cut: processed, and in error. Returns 1.
int CutRecordExit(QelImport& engine, SyncControl& control);
// Logs the counters; 1 when no error was counted.
int PrintStats(const SyncStats& stats, QelBatchControl* batch);

// Registers the definition functions, bound to control, and the named fields with the engine.
void SyncControl_Register(QelImport& engine, SyncControl& control);
// Reads a "days:months:years" offset (at most 32 characters looked at).
DayOffset SyncControl_ParseDayOffset(const char* text);
