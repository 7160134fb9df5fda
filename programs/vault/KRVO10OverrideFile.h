// Override files of the move-pending program: rules read like command lines, each naming
// customer, media, volume and current repository patterns and a destination.
#pragma once

#include <string>
#include <vector>

struct QelBatchControl;

// Wildcard patterns, except the destination; NUL-padded, not terminated when full.
struct KRVO10OverrideRule {
  char customer[5];
  char media[5];
  char volume[11];
  char from[5];
  char destination[5];
};

// Reads one line into current: "-c x", "-cx", ... set a field; other letters and words are
// passed over, and a field without a value keeps what it held.
void KRVO10OverrideFile_ReadLine(const std::string& line, KRVO10OverrideRule& current);
// Loads every line of the file as a rule (each starting from the one before); 0 when the file
// cannot be opened or read (logged), else 1.
[[nodiscard]] int KRVO10OverrideFile_Load(const char* path, QelBatchControl* ctl,
                                          std::vector<KRVO10OverrideRule>& rules);
