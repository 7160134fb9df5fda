// One line of the vault provider's inventory file: fixed columns counted from 0.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

struct IRMInventoryRecord {
  static constexpr size_t kLineLimit = 1278;

  std::string account;       // columns 0-5, trimmed
  std::string serial;        // columns 7-26, trimmed
  std::string_view inDate;   // columns 163-170, as written
  std::string_view outDate;  // columns 209-216, as written

  // Cuts the fields of a line (without its line end); a line that ends early leaves the
  // fields it does not reach empty.
  explicit IRMInventoryRecord(std::string_view line);
};

enum class IRMDateState { Absent, Valid, Invalid };

// A date field: DDMMYYYY, or MMDDYYYY when us is set; absent when the year's first character
// is a blank or the field is short of it. A valid date stands for 01:01:00 local standard time
// of its day.
IRMDateState IRMInventory_ReadDate(std::string_view field, bool us, time_t* when);
