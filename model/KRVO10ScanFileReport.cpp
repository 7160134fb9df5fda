// Statistics and dump of a loaded scan file; header and footer of written scan files.
#include <cstdio>
#include <ctime>
#include <string>

#include "KRVO10ScanFile_Helper.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatch.h"
#include "QelOutput.h"
#include "QelReport.h"

// Only adds to the counters. An entry with three lookups and two instances raises lookedUp,
// lookedUpMultiple and duplicates by one each.
void KRVO10ScanFile::CountStats(const KRVO10ScanFileEntry& entry) {
  if (entry.lookups == 0) {
    ++neverLookedUp;
  } else {
    ++lookedUp;
    if (entry.lookups > 1) ++lookedUpMultiple;
  }
  if (entry.instances > 1) ++duplicates;
}

int KRVO10ScanFile::GetStats() {
  // Starting from zero makes repeated calls give the same totals. misses is left alone, since it
  // is kept by Lookup and cannot be worked out from the entries.
  neverLookedUp = lookedUp = lookedUpMultiple = duplicates = 0;
  keySet.Sort();
  for (const KRVO10ScanFileEntry* entry : keySet.list()) CountStats(*entry);
  return 1;
}

namespace {

// Prints the counters as they stand, so they have to be filled before the call.
void StatisticsReport(KRVO10ScanFile& s, QelBatchControl* batch) {
  QelReport report;
  QelReport_Init(&report, batch);
  report.progress.batch = batch;
  report.lineWidth = 1;
  report.AddColumn(35, "Statistic", 0);
  report.AddColumn(10, "Total", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
  report.PrintHeadingEmptyNotes(nullptr, "Scan-File Statistics");
  report.Print("Total scanned at least once|%u", s.lookedUp);
  report.Print("Total with no looked-up|%u", s.neverLookedUp);
  report.Print("Total scanned multiple times|%u", s.lookedUpMultiple);
  report.Print("Total Scan-File duplicates|%u", s.duplicates);
  report.Print("Total scanned but not in Scan-File|%u", s.misses);
  report.PrintFooter();
  report.Term();
}

}  // namespace

int KRVO10ScanFile::Dump(QelBatchControl* batch, const char* title, int all, int statistics) {
  QelReport report;
  QelReport_Init(&report, batch);
  report.progress.batch = batch;
  report.lineWidth = 1;
  report.AddColumn(6, "Seq.", QELCOLUMN_RIGHT);
  report.AddColumn(20, "Barcode", 0);
  report.AddColumn(9, "Instances", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
  report.AddColumn(7, "Scanned", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
  report.AddColumn(60, "Notes", 0);
  report.PrintHeadingEmptyNotes(nullptr, title != nullptr ? title : "");

  // Puts the rows in key order; the set's list keeps that order after the dump.
  keySet.Sort();
  uint32_t number = 0;
  for (const KRVO10ScanFileEntry* entry : keySet.list()) {
    // Numbers every entry, printed or not, so the sequence can have gaps: if only the first and
    // third of three entries qualify, the rows are numbered 1 and 3.
    ++number;
    // Done before the skip below, so entries without a row still count in the statistics.
    CountStats(*entry);
    const bool unused = entry->lookups == 0, repeated = entry->instances > 1;
    if (!unused && !repeated && !all) continue;
    std::string notes;
    if (unused) notes = "No lookup";
    // Both notes can apply to one entry, and are then joined by a comma.
    if (repeated) {
      if (!notes.empty()) notes += ", ";
      notes += "Appears more than once in Scan-File";
    }
    report.Print("%u|%s |%u|%u|%s", number,
                 KRVO10VolumeHelper_FormatKeyAsString(entry->key).c_str(), entry->instances,
                 entry->lookups, notes.c_str());
  }
  report.PrintFooter();
  report.Term();

  // Comes last because it needs the counters from the loop above, and the dump report is closed by
  // then.
  if (statistics) StatisticsReport(*this, batch);
  return 1;
}

void KRVO10ScanFile_WriteHeader(const char* program) {
  char when[128];
  const time_t now = std::time(nullptr);
  struct tm local;
  // When strftime returns 0 the buffer's contents are undefined, so a fixed text replaces them;
  // the same text serves when the local time cannot be had.
  if (localtime_r(&now, &local) == nullptr ||
      std::strftime(when, sizeof when, "%A, %B %d, %Y - %H:%M:%S", &local) == 0) {
    std::snprintf(when, sizeof when, "%s", "unknown time");
  }
  std::printf("#\n# This Vellamorn-Scan File was produced by %s\n# Creation @ %s\n#\n",
              program != nullptr ? program : "", when);
}

void KRVO10ScanFile_WriteFooter(uint32_t count) {
  std::printf("#\n# End of Scan-File (%u records produced)\n#\n", count);
  QelOutput_Flush(stdout, kQelStandardOutput);  // a scan list that did not arrive fails the run
}

bool KRVO10ScanFile_IsDefinition(std::string_view path) {
  const size_t dot = path.rfind('.');
  // The comparison is exact, case included: "list.vmidef" is a definition, while "list.VMIDEF",
  // "list.vmidef.txt" and a bare ".vmidef" are not.
  return dot != std::string_view::npos && dot != 0 && path.substr(dot) == ".vmidef";
}
