#include "KRVO10DRPlanDump.h"

#include <cstdio>

#include "QelBatch.h"
#include "QelUtilities.h"
#include "QelVersion.h"

namespace {

constexpr size_t kLineLimit = 1023;

int noHeaderOption = 0;
int uniqueOption = 0;

QelBatchArg argumentTable[] = {
    {'h', "Do not print header or footer", nullptr, 0, {}, &noHeaderOption},
    {'u', "Unique Volume-IDs", nullptr, 0, {}, &uniqueOption},
    {0, nullptr, nullptr, 0, {}, nullptr},
};

}  // namespace

void KRVO10DRPlanDump_Begin(QelBatchControl* batch, int argc, char** argv, const char* program,
                            const char* description) {
  QelBatch_Begin(batch, argc, argv, argumentTable, program, description);
  if (batch->argumentErrors != 0) batch->Exit(1);
}

KRVO10DRPlanDump::KRVO10DRPlanDump(QelBatchControl* batchControl, FILE* in)
    : batch(batchControl),
      input(batchControl, in, kLineLimit, nullptr),
      noHeader(noHeaderOption),
      unique(uniqueOption) {
  QelReport_Init(&report);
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
  const uint32_t before = seen.Add("", "", volume, 0);
  if (unique && before != 0) return 0;
  return before + 1;
}

int KRVO10DRPlanDump::End() {
  if (!noHeader) report.PrintFooter();
  KRVO10ScanFile_Term(&seen);
  report.Term();
  return input.failed() ? 1 : 0;
}
