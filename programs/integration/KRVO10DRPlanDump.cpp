/*
 * Carries out a plan dump: it builds the batch frame and the shared dump object, hands that object
 * to the dump function it was given, and ends the run with the function's result. The constructor
 * sets up the first two report columns and the set of volumes; the dump function adds its own
 * columns, prints the heading, then pulls lines and counts volumes, and finishes with End.
 */
#include "KRVO10DRPlanDump.h"

#include <cstdio>

#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelUtilities.h"

namespace {

constexpr size_t kLineLimit = 1023;

}  // namespace

std::vector<QelBatchArg> KRVO10DRPlanOptions::Table() {
  return {
      QelSwitchEntry('h', "Do not print header or footer", noHeader),
      QelSwitchEntry('u', "Unique Volume-IDs", unique),
  };
}

KRVO10DRPlanDump::KRVO10DRPlanDump(QelBatchControl* batchControl,
                                   const KRVO10DRPlanOptions& options, FILE* in)
    : batch(batchControl),
      input(batchControl, in, kLineLimit, nullptr),
      noHeader(options.noHeader),
      unique(options.unique) {
  QelReport_Init(&report, batchControl);
  report.lineWidth = 1;
  report.AddColumn(10, "Volume-ID", 0);
  report.AddColumn(10, "Instances", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
  KRVO10ScanFile_Init(&seen);
}

void KRVO10DRPlanDump::Heading(const char* title) {
  if (!noHeader) report.PrintHeadingEmptyNotes({}, title);
}

char* KRVO10DRPlanDump::NextLine() { return input.Next() ? QelStrTrim(input.line()) : nullptr; }

uint32_t KRVO10DRPlanDump::Count(std::string_view volume) {
  // Add gives the number of earlier sightings: a volume met for the third time has before = 2, so
  // the result is 3, or 0 under option u.
  const uint32_t before = seen.Add("", "", volume, 0);
  if (unique && before != 0) return 0;
  return before + 1;
}

int KRVO10DRPlanDump::End() {
  if (!noHeader) report.PrintFooter();
  seen.Term();
  report.Term();
  // NextLine returns nullptr for a failed read as well as for the end of the plan; the two are
  // told apart only here.
  return input.failed() ? 1 : 0;
}

void KRVO10DRPlanDump_Run(int argc, char** argv, const char* program, const char* description,
                          int (*dump)(KRVO10DRPlanDump& dump)) {
  KRVO10DRPlanOptions options;
  QelBatchFrame frame(argc, argv, options, program, description);
  KRVO10DRPlanDump plan(frame.ctl, options);
  frame.Exit(dump(plan));
}
