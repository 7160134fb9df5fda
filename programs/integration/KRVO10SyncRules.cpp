// The rules of a synchronisation definition that choose or keep a volume's target location.
#include <cstring>
#include <ctime>
#include <string>

#include "KRVO10SyncControl.h"
#include "KRVO10SyncRecord.h"
#include "KRVO10VolumeRecord.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatch.h"
#include "QelDateRoutines.h"
#include "QelFilter.h"
#include "QelImport.h"

namespace {

// Limits both the read of a field and the part of it that a filter sees, so the two stay in step.
constexpr size_t kFieldWidth = 256;
constexpr const char* kDay = "%Y-%m-%d";

// The field's value (256 characters) when the field is defined.
bool FieldValue(QelImport& import, const char* field, std::string& value) {
  // An undefined field makes the calling rule fail to match; value is left as it was.
  if (!import.IsDefined(field)) return false;
  char buffer[kFieldWidth + 1] = {};
  import.Get(field, buffer, kFieldWidth);
  value = buffer;
  return true;
}

// The local time of moment moved by years, months and days, normalised; -1 when it cannot be
// (also when a count carries the calendar beyond what a broken-down time holds).
time_t AddToTime(time_t moment, int years, int months, int days) {
  // Works on calendar fields rather than seconds, so a month is a real month. One month after 31
  // January asks for 31 February, which mktime carries on to 3 March, or 2 March in a leap year.
  struct tm broken {};
  if (localtime_r(&moment, &broken) == nullptr) return -1;
  // The sums are checked because overflow of a signed int is undefined in C++; mktime would not
  // see that a count had wrapped.
  if (__builtin_add_overflow(broken.tm_year, years, &broken.tm_year) ||
      __builtin_add_overflow(broken.tm_mon, months, &broken.tm_mon) ||
      __builtin_add_overflow(broken.tm_mday, days, &broken.tm_mday)) {
    return -1;
  }
  // Lets mktime find out whether summer time applies on the new day, so the clock time is kept
  // when the move crosses a time change.
  broken.tm_isdst = -1;
  return mktime(&broken);
}

// The made date of a moment's local day; false when it cannot be packed (a packed date holds
// the year in 16 bits).
bool DateOf(time_t moment, QelPackedDate& date) {
  struct tm broken {};
  // The test for a negative moment also catches the -1 of a failed AddToTime, so callers can pass
  // its result straight in.
  if (moment < 0 || localtime_r(&moment, &broken) == nullptr || broken.tm_year > 0xFFFF - 1900)
    return false;
  return QelDateFromCalendar(&date, broken.tm_year + 1900, broken.tm_mon + 1, broken.tm_mday);
}

// The argument's type alone picks the overload. A packed date is not a count of seconds, so
// casting one to time_t would print a wrong day.
std::string Day(QelPackedDate date) { return QelDateAsString(date, kDay); }
std::string Day(time_t moment) { return QelTimeAsString(moment, kDay); }

}  // namespace

namespace SyncRules {

// The text is measured with strnlen, so it needs no terminator within width; the pattern must have
// one.
bool Matches(const char* pattern, const char* text, size_t width) {
  return QelFilter(pattern, text, std::strlen(pattern), strnlen(text, width));
}

// The first rule whose field matches its filter is the one applied, and later rules are not tried,
// even if its adjustment fails. Expects the date just read to be in the body already.
void AdjustMoveDate(SyncControl& control, KRVO10VolumeBody& body) {
  QelImport& import = *control.import;
  const auto& table = control.moveDateAdjustments;
  for (uint32_t i = 0; i < table.count; ++i) {
    const MoveDateAdjustmentRule& rule = table.rules[i];
    std::string value;
    if (!FieldValue(import, rule.field, value) || !Matches(rule.filter, value.c_str(), kFieldWidth))
      continue;
    import.Log(QEL_NOTICE, "Adjusting Move Date using Rule(%u): Years(%i) Months(%i) Days(%i)",
               i + 1, rule.years, rule.months, rule.days);
    QelPackedDate adjusted = 0;
    const time_t moment = AddToTime(QelDate(body.moveDate()), rule.years, rule.months, rule.days);
    if (moment != -1 && DateOf(moment, adjusted)) {
      body.setMoveDate(adjusted);
      import.Log(QEL_NOTICE, "Move Date has been adjusted as: %s", Day(adjusted).c_str());
    } else {
      // No calendar day: the move date stays as read and the record shows a bad move date.
      import.Log(QEL_ERROR, "Move Date (%s) cannot be adjusted by Rule(%u)",
                 Day(body.moveDate()).c_str(), i + 1);
      AddError(control, SYNC_ERR_BADMOVE);
    }
    return;
  }
}

// A rule needs both its filter on the repository the volume is in now and its date range to match;
// the first such rule sets the target. The result tells the caller to leave out the write-time
// rules.
bool RepositoryOnMoveDate(SyncControl& control, KRVO10VolumeBody& body) {
  QelImport& import = *control.import;
  const auto& table = control.moveDateRules;
  const QelPackedDate moveDate = body.moveDate();
  import.Log(QEL_NOTICE,
             "Checking to see if we need to set Repository based on the Move Date (%s). Rule "
             "Count=%u",
             Day(moveDate).c_str(), table.count);
  const std::string current(body.currentRepository());
  for (uint32_t i = 0; i < table.count; ++i) {
    const RepositoryOnMoveDateRule& rule = table.rules[i];
    const std::string from = Day(rule.range.from), to = Day(rule.range.to);
    if (!Matches(rule.currentRepositoryFilter, current.c_str(), 4)) {
      import.Log(QEL_NOTICE, "Skipping (Rule=%u). Current Repository=%s", i + 1, current.c_str());
      continue;
    }
    // Any result other than 1 counts as outside the range, and the next rule gets its turn.
    if (rule.range.TestDate(moveDate) != 1) {
      import.Log(QEL_NOTICE, "Skipping (Rule=%u). Range=%s to %s", i + 1, from.c_str(), to.c_str());
      continue;
    }
    import.Log(QEL_NOTICE, "Repository set to %.*s (Rule=%u). Range=%s to %s", 4, rule.repository,
               i + 1, from.c_str(), to.c_str());
    body.setTargetRepository(krvo::FixedView(rule.repository, 4));
    if (control.writeTimeRules.count > 0) {
      import.Log(QEL_INFO,
                 "You have %u RepositoryOnWriteTime rules. This logic will now be bypassed",
                 control.writeTimeRules.count);
    }
    return true;
  }
  return false;
}

// Picks the target by the age of the last write. Each rule covers volumes whose write time plus
// offset still lies ahead of the batch start, so shorter offsets belong first: with rules of 30
// and 90 days, a volume written 45 days ago passes the first and takes the second.
void RepositoryOnWriteTime(SyncControl& control, KRVO10VolumeBody& body) {
  const auto& table = control.writeTimeRules;
  const time_t writeTime = body.lastWriteTime();
  // A write time of 0 stands for none, and no age can be worked out from it.
  if (table.count == 0 || writeTime == 0) return;
  QelImport& import = *control.import;
  import.Log(QEL_NOTICE,
             "Checking to see if we need to set Repository based on Write Time (%s). Rule "
             "Count=%u",
             QelTimeAsString(writeTime, "%Y-%m-%d %H:%M:%S").c_str(), table.count);
  for (uint32_t i = 0; i < table.count; ++i) {
    const RepositoryOnWriteTimeRule& rule = table.rules[i];
    std::string value;
    if (!FieldValue(import, rule.field, value) || !Matches(rule.filter, value.c_str(), kFieldWidth))
      continue;
    const DayOffset& offset = rule.writeTimeOffset;
    const time_t threshold = AddToTime(writeTime, offset.years, offset.months, offset.days);
    // An offset that gives no valid time passes the rule over without recording an error.
    if (threshold == -1) continue;
    // The comparison is strict: a threshold equal to the batch start no longer matches. Using the
    // batch start judges the records of a run against the same moment.
    if (!(control.batch->startTime < threshold)) {
      import.Log(QEL_NOTICE, "Skipping (Rule %u). Threshold=%s", i + 1, Day(threshold).c_str());
      continue;
    }
    body.setTargetRepository(krvo::FixedView(rule.repository, 4));
    import.Log(QEL_NOTICE,
               "Setting Repository based upon Write Time Offset (Rule %u). Threshold=%s", i + 1,
               Day(threshold).c_str());
    const DayOffset& move = rule.moveDateOffset;
    QelPackedDate moveDate = 0;
    // A zero offset, or one that gives no valid day, clears the flag even if MOVEDATE set it
    // earlier in this record; the date itself stays in the body.
    if (!move.IsZero() &&
        DateOf(AddToTime(writeTime, move.years, move.months, move.days), moveDate)) {
      body.setMoveDate(moveDate);
      KRVO10VolumeHelper_SetFlags(body, KRVO10FlagMoveDate);
    } else {
      KRVO10VolumeHelper_UnSetFlags(body, KRVO10FlagMoveDate);
    }
    return;
  }
}

// A rule applies when its three filters all match: the new target, the old target and the
// repository the volume was actually in. A miss on one goes on to the next rule. The caller has
// already made sure that the target changes.
bool SkipOnRepositoryChange(SyncControl& control, const KRVO10VolumeBody& old,
                            const KRVO10VolumeBody& body) {
  QelImport& import = *control.import;
  const auto& table = control.repositoryChangeSkips;
  const std::string proposed(body.targetRepository()), target(old.targetRepository()),
      actual(old.currentRepository());
  for (uint32_t i = 0; i < table.count; ++i) {
    const SkipOnRepositoryChangeRule& rule = table.rules[i];
    import.Log(QEL_NOTICE, "Checking RepositorySkip. Iteration %u of %u", i + 1, table.count);
    if (!Matches(rule.proposed, proposed.c_str(), 4)) continue;
    import.Log(QEL_NOTICE,
               "Proposed Repository Change (%.*s) matches the Proposed Repository Filter (%s). "
               "Continue checking...",
               4, proposed.c_str(), rule.proposed);
    if (!Matches(rule.currentTarget, target.c_str(), 4)) continue;
    import.Log(QEL_NOTICE,
               "Existing Target Repository (%.*s) matches Target Repository Filter (%s). "
               "Continue checking...",
               4, target.c_str(), rule.currentTarget);
    if (!Matches(rule.currentActual, actual.c_str(), 4)) continue;
    import.Log(QEL_NOTICE,
               "Existing Actual Repository (%.*s) matches Actual Repository Filter (%s). "
               "Skipping move.",
               4, actual.c_str(), rule.currentActual);
    return true;
  }
  import.Log(QEL_NOTICE, "No matching RepositorySkip found. Move is permitted.");
  return false;
}

// Counts from the stored move time in seconds: with a stay of 86400, a volume moved at 10:00 is
// held for 24 hours. The filter looks at the old target, so the stay depends on where the volume
// is leaving from.
bool SkipForMinimumStay(SyncControl& control, const KRVO10VolumeBody& old) {
  QelImport& import = *control.import;
  import.Log(QEL_NOTICE, "Checking to see if Current Repository requires minimum time check");
  const std::string target(old.targetRepository());
  if (!Matches(control.minimumStayFilter, target.c_str(), 4)) return false;
  const time_t moved = old.moveTime();
  import.Log(QEL_NOTICE, "Volume was last updated on %s", QelTimeAsString(moved).c_str());
  const time_t end = moved + static_cast<time_t>(control.minimumStay);
  // At the exact end of the stay the move is already allowed.
  if (end > time(nullptr)) {
    import.Log(QEL_NOTICE, "Skipping move until %s", QelTimeAsString(end).c_str());
    return true;
  }
  import.Log(QEL_NOTICE, "No need to skip volume as it is after %s", QelTimeAsString(end).c_str());
  return false;
}

}  // namespace SyncRules
