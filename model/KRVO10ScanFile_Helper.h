// Scan files: lists of scanned barcodes loaded into a set of volume keys that counts every
// lookup, with the load, dump and statistics reports, and the header and footer of the scan
// files that programs write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "KRVO10VolumeRecord.h"
#include "QelBatchProgress.h"

struct KRVO10API;
struct QelBatchControl;
struct QelReport;

// Flags of KRVO10ScanFile: no-parse mode (KRVOSCANFILENOPARSE), in which a line's first 10
// characters are the volume identifier; unqualified mode (KRVOCANFILEUNQUALIFIED), in which
// keys hold the volume identifier alone.
enum : uint8_t { KRVO10SCANFILE_NOPARSE = 0x01, KRVO10SCANFILE_UNQUALIFIED = 0x02 };

// One distinct key of a scan file.
struct KRVO10ScanFileEntry {
  KRVO10VolumeKey key;
  uint8_t padding[2];
  uint32_t lookups;    // counted lookups that found it
  uint32_t instances;  // how many times Load added the key
};

// Hash set of entries keyed on the 18 bytes of the volume key. Entries never move once added;
// the list holds them in the order they were added until Sort orders it by key.
class KRVO10ScanFileSet {
 public:
  KRVO10ScanFileEntry* Find(const KRVO10VolumeKey& key) const;
  // The entry of the key; a new zeroed one (*added true) when the key is not present. nullptr
  // when the set is full (2^32 - 2 entries); memory that cannot be had ends the run.
  KRVO10ScanFileEntry* FindOrAdd(const KRVO10VolumeKey& key, bool* added);
  void Sort();
  void Clear();
  size_t size() const { return list_.size(); }
  const std::vector<KRVO10ScanFileEntry*>& list() const { return list_; }

 private:
  static constexpr size_t kChunkEntries = 4096;
  // Open addressing: the high half of the key's hash and the entry's number plus one (0: free).
  struct Slot {
    uint32_t tag;
    uint32_t number;
  };
  KRVO10ScanFileEntry& At(uint32_t number) const {
    return chunks_[number / kChunkEntries][number % kChunkEntries];
  }
  void Grow();

  std::vector<std::unique_ptr<KRVO10ScanFileEntry[]>> chunks_;  // entries in the order added
  std::vector<KRVO10ScanFileEntry*> list_;
  std::vector<Slot> slots_;  // size a power of two
};

struct KRVO10ScanFile;

// Told of every line or record that a load cannot use: its number, its text, the key (none
// here) and a note.
using KRVO10ScanFileErrorCallback =
    std::function<void(KRVO10ScanFile& scanFile, uint32_t number, const char* text,
                       const KRVO10VolumeKey* key, const char* notes)>;

struct KRVO10ScanFile {
  KRVO10ScanFileSet keySet;
  uint8_t flags = 0;
  time_t loadTime = 0;  // when the last Load began
  uint32_t misses = 0;  // counted lookups that found no entry
  std::string loadReportTitle;
  QelBatchProgress progress;
  uint32_t neverLookedUp = 0;
  uint32_t lookedUp = 0;          // looked up at least once
  uint32_t lookedUpMultiple = 0;  // looked up more than once
  uint32_t duplicates = 0;        // present more than once
  uint32_t recordsLoaded = 0;
  uint32_t recordsFailed = 0;
  KRVO10ScanFileErrorCallback errorCallback;

  KRVO10ScanFile() = default;
  KRVO10ScanFile(const KRVO10ScanFile&) = delete;
  KRVO10ScanFile& operator=(const KRVO10ScanFile&) = delete;

  // Loads a text file, or an import definition when the path ends in ".vmidef"; report is an
  // initialised report for the load report, or none. 1 when the input was read to its end.
  [[nodiscard]] int Load(KRVO10API* api, const char* path, QelReport* report);
  // Releases every entry; returns 1.
  int Term();
  // 1 when the key is in the set. With count, a hit adds one to the entry's lookups and a miss
  // one to misses. entry (optional) receives the entry or nullptr.
  int Lookup(std::string_view customer, std::string_view media, std::string_view volume, int count,
             KRVO10ScanFileEntry** entry = nullptr);
  int Lookup2(const KRVO10VolumeKey& key, int count, KRVO10ScanFileEntry** entry = nullptr);
  // Adds the key with one instance and the given lookups, or one instance to an existing
  // entry. Returns the instances before the call: 0 for a new key (also when no memory).
  uint32_t Add(std::string_view customer, std::string_view media, std::string_view volume,
               uint32_t lookups);
  uint32_t Add2(const KRVO10VolumeKey& key, uint32_t lookups);
  // Sets the four statistics counters from the set (and sorts it by key).
  int GetStats();
  // The dump report (every entry with all, else those never looked up or present more than
  // once) and, with statistics, the statistics report.
  int Dump(QelBatchControl* batch, const char* title, int all, int statistics);

  // The key as the set holds it: zeroed, then filled; customer and media stay empty in
  // unqualified mode.
  KRVO10VolumeKey MakeKey(std::string_view customer, std::string_view media,
                          std::string_view volume) const;
  const std::vector<KRVO10ScanFileEntry*>& Entries() const { return keySet.list(); }
  // Adds an entry's lookups and instances to the statistics counters.
  void CountStats(const KRVO10ScanFileEntry& entry);
};

int KRVO10ScanFile_Init(KRVO10ScanFile* scanFile);
// Key order: customer (4), media (4), volume (10), each as text up to its width or first NUL.
int KRVO10ScanFile_Compare(const KRVO10ScanFileEntry& a, const KRVO10ScanFileEntry& b);

// The fixed header and footer of the scan files that programs write on standard output.
void KRVO10ScanFile_WriteHeader(const char* program);
void KRVO10ScanFile_WriteFooter(uint32_t count);

// True when the path's last "." (not its first character) starts exactly ".vmidef".
bool KRVO10ScanFile_IsDefinition(std::string_view path);
