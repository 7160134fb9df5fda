/*
 * Cuts an inventory line into trimmed strings and date views, then converts a date view to local
 * time; the views point into the caller's line, which must outlive their use.
 */
#include "KRVO10IRM_Inventory.h"

#include <cctype>

#include "QelDateRoutines.h"
#include "QelUtilities.h"

namespace {

// last is inclusive: columns 163 to 170 give 8 characters, or fewer when the line ends inside
// them.
std::string_view Columns(std::string_view line, size_t first, size_t last) {
  if (line.size() <= first) return {};
  return line.substr(first, last - first + 1);
}

bool Digits(std::string_view text) {
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return !text.empty();
}

int Number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

IRMInventoryRecord::IRMInventoryRecord(std::string_view line) {
  line = line.substr(0, std::min(line.size(), kLineLimit));
  account = QelStrTrim(Columns(line, 0, 5));
  serial = QelStrTrim(Columns(line, 7, 26));
  inDate = Columns(line, 163, 170);
  outDate = Columns(line, 209, 216);
}

IRMDateState IRMInventory_ReadDate(std::string_view field, bool us, time_t* when) {
  if (field.size() < 5 || field[4] == ' ') return IRMDateState::Absent;
  // Digits has to pass first, since Number subtracts '0' without checking.
  if (field.size() != 8 || !Digits(field)) return IRMDateState::Invalid;
  const int first = Number(field.substr(0, 2)), second = Number(field.substr(2, 2));
  // 03042024 is 3 April by default and 4 March when us is set.
  const int day = us ? second : first, month = us ? first : second;
  const int year = Number(field.substr(4, 4));
  // A day the month does not have (31 April) is no date, not the next month's first days.
  if (!QelDateDayExists(year, month, day)) return IRMDateState::Invalid;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 1;
  tm.tm_min = 1;
  tm.tm_sec = 0;
  tm.tm_isdst = 0;
  const time_t value = std::mktime(&tm);
  // mktime reports failure as -1, so when is written only for a valid date.
  if (value == static_cast<time_t>(-1)) return IRMDateState::Invalid;
  *when = value;
  return IRMDateState::Valid;
}
