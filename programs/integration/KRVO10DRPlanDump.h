// The common frame of the plan-file dumps: their report with optional heading and footer, the
// set of volumes seen, and the trimmed lines of standard input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "KRVO10ScanFile_Helper.h"
#include "QelReport.h"
#include "QelTextInput.h"

struct QelBatchControl;

// The dumps' common start: options h and u, Set and Start without a configuration file; ends
// the run with code 1 on argument errors.
void KRVO10DRPlanDump_Begin(QelBatchControl* batch, int argc, char** argv, const char* program,
                            const char* description);

struct KRVO10DRPlanDump {
  QelBatchControl* batch = nullptr;
  QelReport report;
  KRVO10ScanFile seen;  // keyed by the volume identifier alone
  QelTextInput input;
  int noHeader = 0;  // option h
  int unique = 0;    // option u

  // Takes the options of KRVO10DRPlanDump_Begin; the report gets its first two columns,
  // "Volume-ID" and "Instances". The plan is read from in.
  explicit KRVO10DRPlanDump(QelBatchControl* batch, FILE* in = stdin);

  // Heading with empty notes unless option h; call after the remaining columns are added.
  void Heading(const char* title);
  // The next input line, trimmed at both ends; nullptr at the end of the input.
  char* NextLine();
  // Counts the volume; returns how often it has been seen including this time, or 0 when its
  // row is not to be printed (option u and seen before).
  uint32_t Count(std::string_view volume);
  // Footer unless option h, ends the set and the report; the run's exit code.
  int End();
};

// The two dumps: their columns, heading and rows from the plan; the run's exit code.
int KRVO10DRP_TSMDump(KRVO10DRPlanDump& dump);
int KRVO10DRP_BRMSDump(KRVO10DRPlanDump& dump);
