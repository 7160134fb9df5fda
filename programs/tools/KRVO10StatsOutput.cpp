// The charge part of the XML report.
#include <vector>

#include "KRVO10StatsRun.h"
#include "QelBatch.h"
#include "QelUtilities.h"

namespace {

constexpr size_t kExpandedSize = 20480;

// Expands into a buffer first, so a text that does not fit is reported and left out whole, never
// written in part.
bool WriteExpanded(KRVO10StatsRun& run, const char* text, const char* what, FILE* out,
                   bool newline) {
  std::vector<char> expanded(kExpandedSize);
  if (run.variables.Substitute(text, expanded.data(), expanded.size(), 0) == 0) {
    run.batch->Print(QEL_ERROR, 0, "%s is too long after variable substitution; not written", what);
    return false;
  }
  std::fputs(QelStrUtf8(expanded.data()).c_str(), out);
  if (newline) std::fputc('\n', out);
  return true;
}

}  // namespace

// Expects filled tables, and the variables and package already set. Items come out grouped by kind
// in the order of this list, followed by the matching append texts.
bool KRVO10StatsRun::WriteCharges(FILE* out) {
  const KRVO10ChargeContext context{package, customer};
  bool ok = true;
  for (int kind : {KRVO10CHARGE_STORAGE, KRVO10CHARGE_INVENTORY, KRVO10CHARGE_MOVEMENT,
                   KRVO10CHARGE_JOURNAL}) {
    for (KRVO10ChargeItem& item : items[kind]) {
      KRVO10ChargeItem_Match(item, static_cast<KRVO10ChargeKind>(kind), tables, context);
      uint32_t units = 0;
      // An item without units is left out and does not count as a failure.
      if (!KRVO10ChargeItem_Units(item, units)) continue;
      // The &= still calls the function after an earlier failure, so one overlong item does not
      // suppress the rest.
      ok &= WriteExpanded(*this, KRVO10ChargeItem_Element(item, units).c_str(), "Charge item", out,
                          false);
    }
  }
  for (const KRVO10AppendEntry& entry : appendEntries) {
    if (KRVO10AppendEntry_Matches(entry, context))
      ok &= WriteExpanded(*this, entry.text, "Append file text", out, true);
  }
  return ok;
}
