/*
 * Loads a scan list through an import definition. The definition's AddAttributeResolution calls
 * add rules to a shared load state, and the import engine then hands over one record at a time.
 * The first rule whose barcode filter fits a record decides how it is resolved; without one, the
 * barcode is taken as it is or parsed, depending on the mode. The resulting key goes into the scan
 * file and the outcome into counters, report and error callback. A bad record is passed over,
 * while a link or server failure ends the run.
 */
#include "KRVO10ScanFileDefinition.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Attribute_Cache.h"
#include "KRVO10Barcode_Helper.h"
#include "KRVO10Error.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10ScanFile_Helper.h"
#include "KRVO10Volume_Cache.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatch.h"
#include "QelFilter.h"
#include "QelINIParse.h"
#include "QelImport.h"
#include "QelImportBind.h"
#include "QelReport.h"

namespace {

// Longer filter texts are cut to their first 63 characters without an error.
constexpr size_t kFilterLimit = 63;

struct AttributeResolutionRule {
  uint8_t type = 0;
  std::string barcodeFilter;
  std::string repositoryFilter;
  bool hasRepositoryFilter = false;
  // Carries its own copy of the pattern, so moving the rule into the vector does not disturb it.
  KRVO10AttributeEntryFilter entryFilter;  // used when hasRepositoryFilter
};

// Everything one definition-driven load works with; the engine's user data.
struct LoadState {
  KRVO10ScanFile& scanFile;
  KRVO10API* api;
  QelBatchControl* batch;
  QelReport* report;
  // The helper and the two caches are set up only after the definition has loaded and passed its
  // check, so earlier exits have nothing of theirs to end.
  KRVO10BarcodeHelper barcodes;
  KRVO10AttributeCache attributes;
  KRVO10VolumeCache volumes;
  std::vector<AttributeResolutionRule> rules;
  bool failed = false;  // the link or the server failed: the load fails
};

// AddAttributeResolution(attribute index, barcode filter, current repository filter).
int KRVO10ScanFile_ResolveProc(QelINIParse& ini, LoadState& state, int count, char** tokens);
// One record of the import: resolves its barcode to a key and adds it. Returns 1 (go on), 0 when
// the link or the server failed.
int KRVO10ScanFile_Load_ProcExit(QelImport& engine, LoadState& state);
// One report row of the load; ok adds to the records loaded, otherwise to the records failed
// (and the error callback is told).
void KRVO10ScanFile_Load_Message(QelImport& engine, LoadState& state, bool ok, const char* barcode,
                                 const KRVO10VolumeKey* key, const char* notes);

std::string Cut(const char* text, size_t limit) { return std::string(text, strnlen(text, limit)); }

// Takes an attribute entry only when its volume's current repository matches the pattern.
KRVO10AttributeEntryFilter CurrentRepositoryFilter(LoadState& state, const std::string& pattern) {
  KRVO10AttributeEntryFilter filter;
  filter.name = pattern;
  // The pattern is captured by value because the filter outlives the argument. The state is
  // captured by reference, so it must stay in place as long as its rules are used.
  filter.Test = [&state, pattern](KRVO10AttributeCache& cache, const KRVO10AttributeEntry& entry) {
    // The entry supplies only the volume identifier; the first two parts of the key come from the
    // cache's held key, four characters each.
    const KRVO10VolumeListEntry* volume = state.volumes.Get(
        krvo::FixedView(cache.heldKey, 4), krvo::FixedView(cache.heldKey + 4, 4), entry.volumeId());
    // An entry whose volume cannot be found is turned down, just like one whose repository does
    // not match.
    if (volume == nullptr) return false;
    const std::string_view current = volume->body.currentRepository();
    return QelFilter(pattern.c_str(), current.data(), pattern.size(), current.size());
  };
  return filter;
}

void Register(QelImport& engine, LoadState& state) {
  for (const char* name :
       {"BARCODE", "CUSTOMER", "MEDIA", "USER1", "USER2", "USER3", "USER4", "USER5"}) {
    engine.Add(name);
  }
  QelINIParse& ini = engine.interpreter;
  QelINIFunction* function =
      ini.AddFunction("AddAttributeResolution", "Resolve a volume from an attribute", 3,
                      QelImportBind(state, KRVO10ScanFile_ResolveProc));
  // The limits are set only when the argument was created. KRVO10ScanFile_ResolveProc checks the
  // same range again before it narrows the number to a byte.
  if (QelINIArgument* index =
          ini.AddArgument(function, 0, "Attribute index", QELINI_INTEGER, 1, 3)) {
    index->minValue = 0;
    index->maxValue = static_cast<int>(kKRVO10AttributeTypes) - 1;
  }
  ini.AddArgument(function, 1, "Barcode filter", QELINI_STRING, 1, 256);
  ini.AddArgument(function, 2, "Current Repository filter", QELINI_STRING, 1, 16);
}

// The key of a record through the first rule whose barcode filter matches; false when the
// record ends here (not resolved: its failure row is written).
enum class Resolution { kNoRule, kResolved, kFailed };

// Rule order matters: once a barcode filter matches, that rule alone decides. If its attribute is
// not found, the record fails and later rules are not tried, nor is the barcode parsed. Only
// kNoRule lets the caller go on to its own ways of making a key.
Resolution ByAttribute(LoadState& state, QelImport& engine, const char* barcode,
                       const char* customer, const char* media, KRVO10VolumeKey& key) {
  const size_t length = std::strlen(barcode);
  for (AttributeResolutionRule& rule : state.rules) {
    if (!QelFilter(rule.barcodeFilter.c_str(), barcode, rule.barcodeFilter.size(), length))
      continue;
    // The cache is shared by all rules, so the filter is set for every search, and to null where a
    // rule has none; otherwise the previous rule's filter would still apply. The pointer leads
    // into state.rules, which must not change during the run.
    state.attributes.entryFilter = rule.hasRepositoryFilter ? &rule.entryFilter : nullptr;
    const KRVO10AttributeEntry* entry = state.attributes.Find(customer, media, barcode, rule.type);
    if (entry != nullptr) {
      const std::string_view volume = entry->volumeId();
      // The volume is a view that need not end in a NUL, so its length is passed with it.
      KRVO10Log(state.batch, QEL_NOTICE, "Resolved attribute on line %u (%s) to Volume-ID(%.*s)",
                engine.recordsRead, barcode, static_cast<int>(volume.size()), volume.data());
      key = state.scanFile.MakeKey(customer, media, volume);
      return Resolution::kResolved;
    }
    // Type 0 has a fixed name; the others are looked up in the type table, and the name stays
    // empty when there is no table.
    std::string name = "Description";
    if (rule.type != 0) {
      name = state.attributes.typeTable ? std::string(state.attributes.typeTable->name(rule.type))
                                        : std::string();
    }
    KRVO10Log(state.batch, QEL_ERROR, "failed to lookup barcode as attribute (%s) at line: %u (%s)",
              name.c_str(), engine.recordsRead, barcode);
    std::memset(&key, 0, sizeof key);
    const std::string note = "Failed to resolve attribute (" + name + ")";
    // The failure row is written here, so the caller must not write another for kFailed.
    KRVO10ScanFile_Load_Message(engine, state, false, barcode, &key, note.c_str());
    return Resolution::kFailed;
  }
  return Resolution::kNoRule;
}

int KRVO10ScanFile_ResolveProc(QelINIParse&, LoadState& state, int count, char** tokens) {
  // Up to 32 rules are held; the 33rd call is refused and adds nothing.
  if (state.rules.size() >= kKRVO10MaxResolutionRules) {
    KRVO10Log(state.batch, QEL_ERROR, "Exceeded maximum of %u", kKRVO10MaxResolutionRules);
    return QELINI_ARGUMENT;
  }
  // The three arguments are read from tokens[1] to tokens[3], so four tokens are needed.
  if (count < 4) return QELINI_ARGCOUNT;
  // Checked as a number before it is kept in a byte.
  char* end = nullptr;
  // strtol reports overflow through errno and does not clear it, so an old value would look like
  // an error.
  errno = 0;
  const long type = std::strtol(tokens[1], &end, 10);
  // Turns down empty text, trailing characters as in "7x", and numbers out of range. Without the
  // range test, 300 would become 44 in the byte.
  if (errno != 0 || end == tokens[1] || *end != '\0' || type < 0 ||
      type >= static_cast<long>(kKRVO10AttributeTypes)) {
    KRVO10Log(state.batch, QEL_ERROR, "Attribute index must be 0 to %u: %s",
              kKRVO10AttributeTypes - 1, tokens[1]);
    return QELINI_ARGUMENT;
  }
  AttributeResolutionRule rule;
  rule.type = static_cast<uint8_t>(type);
  rule.barcodeFilter = Cut(tokens[2], kFilterLimit);
  rule.repositoryFilter = Cut(tokens[3], kFilterLimit);
  // An empty filter or "*" sets no condition, so no entry filter is built and the volume cache is
  // not asked.
  rule.hasRepositoryFilter = !rule.repositoryFilter.empty() && rule.repositoryFilter != "*";
  if (rule.hasRepositoryFilter)
    rule.entryFilter = CurrentRepositoryFilter(state, rule.repositoryFilter);
  state.rules.push_back(std::move(rule));
  return QELINI_OK;
}

// The sequence column shows the records loaded so far. A good record is counted first and shows
// its own number, while a failed one repeats the last: after five good records, a failing sixth
// starts its row with 5|6.
void KRVO10ScanFile_Load_Message(QelImport& engine, LoadState& state, bool ok, const char* barcode,
                                 const KRVO10VolumeKey* key, const char* notes) {
  KRVO10ScanFile& s = state.scanFile;
  if (ok) {
    ++s.recordsLoaded;
  } else {
    ++s.recordsFailed;
    if (s.errorCallback) s.errorCallback(s, engine.recordsRead, barcode, nullptr, notes);
  }
  if (state.report != nullptr) {
    // A missing key is printed as an all-zero one, so the row keeps its columns.
    KRVO10VolumeKey none;
    std::memset(&none, 0, sizeof none);
    state.report->Print("%u|%u|%s |%s |%s |%s", s.recordsLoaded, engine.recordsRead, barcode,
                        KRVO10VolumeHelper_FormatKeyAsString(key != nullptr ? *key : none).c_str(),
                        ok ? "OK" : "NOT-OK", notes != nullptr ? notes : "");
  }
}

// Returns 1 for a record that is merely unusable, so the import continues. Rules are tried first,
// even in no-parse mode.
int KRVO10ScanFile_Load_ProcExit(QelImport& engine, LoadState& state) {
  KRVO10ScanFile& s = state.scanFile;
  s.progress.Click();
  char barcode[256], customer[5], media[5];
  engine.Get("BARCODE", barcode, sizeof barcode - 1);
  engine.Get("CUSTOMER", customer, sizeof customer - 1);
  engine.Get("MEDIA", media, sizeof media - 1);
  // The reads were limited to one byte less than each buffer, and these zeros guarantee an end:
  // 255 characters for the barcode, four each for customer and media.
  barcode[sizeof barcode - 1] = customer[4] = media[4] = '\0';

  KRVO10VolumeKey key;
  std::memset(&key, 0, sizeof key);
  const Resolution resolution = ByAttribute(state, engine, barcode, customer, media, key);
  if (resolution == Resolution::kFailed) return 1;
  if (resolution == Resolution::kNoRule) {
    if (s.flags & KRVO10SCANFILE_NOPARSE) {
      // Like an empty line of a text scan file, a record without a barcode names no volume.
      if (std::string_view(barcode).find_first_not_of(" \t") == std::string_view::npos) return 1;
      // Only the first ten characters count: "ABCDEFGHIJKL" gives the volume "ABCDEFGHIJ".
      key = s.MakeKey(customer, media, std::string_view(barcode, strnlen(barcode, 10)));
    } else {
      KRVO10BarcodeResult result;
      const int rc = state.barcodes.ParseBarcode(barcode, &result, customer, media);
      // A refused barcode concerns this record alone. Other errors would hit the following records
      // too, so they stop the load.
      if (rc != 0 && !KRVO10Barcode_Refused(rc)) {
        KRVO10Log(state.batch, QEL_ERROR, "Scan-File load failed at line %u: %s",
                  engine.recordsRead, KRVO10StrError(rc));
        state.failed = true;
        return 0;  // ends the run
      }
      if (rc != 0) {
        KRVO10Log(state.batch, QEL_ERROR, "Error parsing Scan-File file record at line: %u",
                  engine.recordsRead);
        KRVO10ScanFile_Load_Message(engine, state, false, barcode, nullptr,
                                    "Failed barcode resolution");
        return 1;
      }
      // Such a record is passed over silently: it counts as neither loaded nor failed and gets no
      // row.
      if (result.flags >= kKRVO10BarcodeNoVolume) return 1;
      key = s.MakeKey(result.key.customerId(), result.key.mediaId(), result.key.volumeId());
    }
  }
  // A non-zero result means the key was already present. Its instances have gone up by then, but
  // the record is counted as failed and reported as a duplicate, unlike in the text loader, which
  // counts it as loaded.
  if (s.Add2(key, 0) != 0) {
    KRVO10ScanFile_Load_Message(engine, state, false, barcode, &key, "Duplicate");
  } else {
    KRVO10ScanFile_Load_Message(engine, state, true, barcode, &key, "");
  }
  return 1;
}

}  // namespace

int KRVO10ScanFile_LoadDefinition(KRVO10ScanFile& scanFile, KRVO10API* api, const char* path,
                                  QelReport* report) {
  QelBatchControl* batch = api != nullptr ? api->batch : nullptr;
  KRVO10Log(batch, QEL_NOTICE, "Loading Scan List from definition file");
  // The registered function and the record callback are bound to this object, so it has to outlive
  // the run.
  LoadState state{scanFile, api, batch, report, {}, {}, {}, {}, false};
  QelImport engine;
  QelImport_Init(engine, batch);
  Register(engine, state);
  if (!engine.LoadDef(path)) {
    engine.Term();
    return 0;
  }
  // Checked before the run, because without a barcode no record could be resolved.
  const QelImportField* field = engine.GetItem("BARCODE");
  if (field == nullptr || !(field->flags & QELIMPORT_REFERENCED)) {
    KRVO10Log(batch, QEL_ERROR, "Field 'BARCODE' has not been referenced");
    engine.Term();
    return 0;
  }
  KRVO10Barcode_Helper_Init(&state.barcodes, api);
  state.barcodes.flags |= kKRVO10BarcodeScanFileLines;
  KRVO10AttributeCache_Init(&state.attributes, api);
  KRVO10VolumeCache_Init(&state.volumes, api);
  engine.recordCallback = QelImportBind(state, KRVO10ScanFile_Load_ProcExit);
  const bool result = engine.Run();
  // Drops the pointer into state.rules before the caches are ended.
  state.attributes.entryFilter = nullptr;
  state.volumes.Term();
  state.attributes.Term();
  state.barcodes.Term();
  engine.Term();
  // Both are needed: the engine's own result, and the flag the record callback sets when the link
  // or server failed.
  return result && !state.failed ? 1 : 0;
}
