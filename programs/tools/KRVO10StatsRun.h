// Working state of the statistics processor: customer, package, statistics tables, charge
// items and append entries, and the variables of the XML texts.
#pragma once

#include <cstdio>
#include <vector>

#include "KRVO10ChargeItem.h"
#include "KRVO10StatTable.h"
#include "QelVarString.h"

struct QelBatchControl;
struct QelINIParse;

struct KRVO10StatsRun {
  QelBatchControl* batch = nullptr;
  char customer[5] = {};  // from the last "C" record
  char package[101] = {};
  KRVO10StatTable tables;
  std::vector<KRVO10AppendEntry> appendEntries;
  std::vector<KRVO10ChargeItem> items[4];  // by KRVO10ChargeKind
  QelVarString variables;

  // Writes the charge items of every kind that are due, then the matching append texts.
  // False when a text did not fit its expansion buffer (logged; that text is not written).
  [[nodiscard]] bool WriteCharges(FILE* out);
};

// Registers ADDSTORAGECHARGEITEM, ADDINVENTORYCHARGEITEM, ADDMOVEMENTCHARGEITEM,
// ADDJOURNALCHARGEITEM and ADDAPPENDFILE, bound to run.
void KRVO10StatsRun_RegisterFunctions(QelINIParse& ini, KRVO10StatsRun& run);
