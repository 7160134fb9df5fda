// Forecasts volume movements: the volumes with a next-move date (or every volume by its expiry
// date) in date order, grouped by date, then the number of volumes on each date.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Bytes.h"
#include "KRVO10Program.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseBind.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10VolumeFilter.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRoutines.h"
#include "QelServerArgs.h"
#include "QelUtilities.h"

namespace {

constexpr uint16_t kReportNumber = 106;

// One listed volume.
struct MoveDateEntry {
  // The text sizes equal the report's column widths, and the sort and the report read the fields
  // back with the literal widths 20 and 30, so all of them must change together. A full field may
  // have no NUL.
  KRVO10VolumeKey key{};
  char repository[20] = {};
  char location[30] = {};
  // Zero stands for no date; the sort and the totals both test for it.
  uint32_t date = 0;  // seconds
};

struct Options : QelServerOptions {
  int expiry = 0;
  int32_t range = 0;
  const char* volumeFilter = "*.*.*";

  std::vector<QelBatchArg> Table() {
    return {
        QelSwitchEntry('e', "Use Expiry Date (rather than Next Move)", expiry),
        QelNumberEntry('r', "Range (0=All, -n=Last n, +n=Last n)", range, -INT32_MAX, INT32_MAX),
        QelServerEntry(&serverText, &server),
        QelConfigEntry(&configFile),
        KRVO10VolumeFilterEntry(volumeFilter),
    };
  }
};

struct MoveDateRun {
  std::vector<MoveDateEntry>* list = nullptr;
  const Options* options = nullptr;
};

// Copies what the report needs of the current volume into an entry of its own, since the traversal
// then moves on. Sorting and printing wait until the walk is over.
int VolumeProc(KRVO10TraverseControl& trav, MoveDateRun& run) {
  const KRVO10VolumeBody& body = trav.currentVolume->body;
  // Only volumes with the D flag are listed by move date; with the expiry switch each volume
  // visited is listed.
  if (!run.options->expiry &&
      !KRVO10VolumeHelper_CheckFlags(body.flags(), KRVO10VolumeHelper_FlagBit('D')))
    return 1;
  MoveDateEntry entry;
  const std::string_view customer = trav.currentCustomer->customerId();
  const std::string_view media = trav.currentMedia->mediaId();
  const std::string_view volume = trav.currentVolume->volumeId();
  krvo::FixedCopy(entry.key.customer, sizeof entry.key.customer, customer);
  krvo::FixedCopy(entry.key.media, sizeof entry.key.media, media);
  krvo::FixedCopy(entry.key.volume, sizeof entry.key.volume, volume);
  // A permanent or missing date has no day: it lists last as "Not-Set", with no day count.
  const QelPackedDate date = run.options->expiry ? body.expiryDate() : body.moveDate();
  const QelPackedDate made = QEL_DATE_MADE | QEL_DATE_NOT_PERMANENT;
  // Both bits have to be set, so the masked value is compared with the mask and not just with
  // zero.
  entry.date = (date & made) == made ? static_cast<uint32_t>(QelDate(date)) : 0;
  KRVO10AbsoluteLocation location;
  char text[64] = {};
  KRVO10VolumeHelper_GetAbsoluteLocation(trav.api, customer, media, volume, &location, text,
                                         sizeof text);
  // The location is built in 64 bytes and cut here to the 30 that the report shows.
  krvo::FixedCopy(entry.location, sizeof entry.location, text);
  krvo::FixedCopy(entry.repository, sizeof entry.repository,
                  trav.repositoryCache.GetDescription(customer, media, body.currentRepository()));
  run.list->push_back(entry);
  return 1;
}

// By date (latest first while descending), then key, repository and location. A volume without
// a date never comes: it sorts after every dated one either way, out of the first n.
void SortList(std::vector<MoveDateEntry>& list, bool descending) {
  // The order has to be strict for the sort to be valid: each test decides only when its values
  // differ, and the last is a plain less-than.
  std::stable_sort(list.begin(), list.end(),
                   [descending](const MoveDateEntry& a, const MoveDateEntry& b) {
                     // Decided before the direction is looked at. Dates 0, 100 and 300 sort as
                     // 100, 300, 0 ascending and as 300, 100, 0 descending.
                     if ((a.date == 0) != (b.date == 0)) return b.date == 0;
                     if (a.date != b.date) return descending ? a.date > b.date : a.date < b.date;
                     if (const int k = KRVO10VolumeHelper_KeySort(a.key, b.key); k != 0)
                       return k < 0;
                     const std::string_view ra = krvo::FixedView(a.repository, 20),
                                            rb = krvo::FixedView(b.repository, 20);
                     if (ra != rb) return ra < rb;
                     return krvo::FixedView(a.location, 30) < krvo::FixedView(b.location, 30);
                   });
}

// One group of rows with the same date, gathered while the list is printed and then shown as a
// line of the totals.
struct DateCount {
  uint32_t time = 0;
  uint32_t count = 0;
};

// Needs the list sorted by date, because a row is compared only with the last group: an unsorted
// list would give one date several groups. An empty list prints both headings and no rows.
void PrintReport(KRVO10TraverseControl& trav, const std::vector<MoveDateEntry>& list, bool expiry) {
  const time_t started = time(nullptr);
  QelReport& report = trav.report;
  report.AddColumn(12, "Date", QELCOLUMN_TAGS | QELCOLUMN_FIXED);
  report.AddColumn(20, "Barcode", 0);
  report.AddColumn(20, "Repository", 0);
  report.AddColumn(30, "Location", 0);
  report.reportId = kReportNumber;
  report.PrintHeadingEmptyNotes(
      {}, expiry ? "Volume Expiry Date Prediction List" : "Volume Next Movement Prediction List");
  std::vector<DateCount> dates;
  // For PDF the date cell is put in brackets, even when it is empty; other formats get a space
  // after it.
  const char* rowFormat = report.format == QELREPORT_PDF ? "[%s]|%s|%s|%s" : "%s |%s|%s|%s";
  for (const MoveDateEntry& entry : list) {
    std::string dateText;
    // The date is shown on the first row of its group only. Three rows dated 5, 5 and 9 make two
    // groups, with counts 2 and 1.
    if (dates.empty() || dates.back().time != entry.date) {
      dates.push_back({entry.date, 0});
      dateText = QelTimeAsString(entry.date, "%Y-%m-%d");
    }
    ++dates.back().count;
    const std::string_view repository = krvo::FixedView(entry.repository, 20);
    const std::string_view location = krvo::FixedView(entry.location, 30);
    report.Print(rowFormat, dateText.c_str(),
                 KRVO10VolumeHelper_FormatKeyAsString(entry.key).c_str(),
                 std::string(repository).c_str(), std::string(location).c_str());
  }
  report.PrintFooter();

  QelReport totals;
  QelReport_Init(&totals, trav.batch);
  totals.master = &report;
  totals.lineWidth = 1;
  totals.reportId = kReportNumber;
  totals.AddColumn(30, "Date", 0);
  totals.AddColumn(10, "Days", QELCOLUMN_RIGHT);
  totals.AddColumn(10, "Total", QELCOLUMN_RIGHT);
  totals.PrintHeadingEmptyNotes({}, "Totals");
  for (const DateCount& date : dates) {
    char day[31], days[32], count[32];
    QelTimeAsStringR(date.time, day, sizeof day, "%A, %B %d, %Y");
    // Whole days, rounded toward zero: a date 36 hours ahead gives 1 and one 12 hours past gives
    // 0. The sign is dropped below, so past and coming dates show the same kind of number.
    const int64_t apart = (int64_t{date.time} - started) / 86400;
    QelInt2StringR(static_cast<uint64_t>(apart < 0 ? -apart : apart), days, sizeof days, 0);
    // Must follow the conversion, which it overwrites: without a date the difference would be the
    // days since 1970.
    if (date.time == 0) std::snprintf(days, sizeof days, " ");
    QelInt2StringR(date.count, count, sizeof count, 0);
    totals.Print("%s|%s|%s", day, days, count);
  }
  totals.PrintFooter();
  totals.Term();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10MoveDateList",
                      "this lists which Volumes are set to move on each given day");
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramMoveDateList);
  KRVO10TraverseControl& trav = KRVO10TraveseVolumes_Start(frame, api, KRVO10TRAVERSE_WALK);
  trav.filterText = options.volumeFilter;
  std::vector<MoveDateEntry> list;
  list.reserve(1024);
  // The hook writes through these pointers, so the list and the options must outlive the walk.
  MoveDateRun run{&list, &options};
  trav.VolumeProc = KRVO10TraverseBind(run, VolumeProc);
  (void)trav.Run();  // a failed walk is recorded: the run ends with 1

  const int64_t n = options.range;
  // A negative range needs the latest dates at the front, where the cut below keeps them.
  SortList(list, n < 0);
  if (n != 0) {
    // Negated as a 64-bit value. A range larger than the list keeps all of it.
    const size_t keep = static_cast<size_t>(n < 0 ? -n : n);
    if (list.size() > keep) list.resize(keep);
    // Puts the kept rows back in rising order, which the report groups by. With -2 and dates 1, 2,
    // 3 the first sort gives 3, 2, 1, the cut leaves 3, 2 and this gives 2, 3.
    if (n < 0) SortList(list, false);
  }
  PrintReport(trav, list, options.expiry != 0);
  frame.Exit(0);
}
