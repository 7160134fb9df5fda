// The common frame of the plan-file dumps: their report with optional heading and footer, the
// set of volumes seen, and the trimmed lines of standard input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "KRVO10ScanFile_Helper.h"
#include "QelBatch.h"
#include "QelReport.h"
#include "QelTextInput.h"

// The dumps' options, h and u.
struct KRVO10DRPlanOptions {
  int noHeader = 0;
  int unique = 0;

  std::vector<QelBatchArg> Table();
};

struct KRVO10DRPlanDump {
  QelBatchControl* batch = nullptr;
  QelReport report;
  KRVO10ScanFile seen;  // keyed by the volume identifier alone
  QelTextInput input;
  int noHeader = 0;  // option h
  int unique = 0;    // option u

  // The report gets its first two columns, "Volume-ID" and "Instances". The plan is read from
  // in.
  KRVO10DRPlanDump(QelBatchControl* batch, const KRVO10DRPlanOptions& options, FILE* in = stdin);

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
[[nodiscard]] int KRVO10DRP_TSMDump(KRVO10DRPlanDump& dump);
[[nodiscard]] int KRVO10DRP_BRMSDump(KRVO10DRPlanDump& dump);

// The run of a dump program: started in the frame with the dumps' options, the plan on standard
// input dumped by `dump`, whose code ends the run.
[[noreturn]] void KRVO10DRPlanDump_Run(int argc, char** argv, const char* program,
                                       const char* description,
                                       int (*dump)(KRVO10DRPlanDump& dump));
