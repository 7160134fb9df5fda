// Charge items of a charge-definition script, their evaluation against the statistics tables
// and the XML charge report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "KRVO10StatTable.h"

struct QelBatchControl;
struct QelVarString;

enum KRVO10ChargeKind : int {
  KRVO10CHARGE_STORAGE = 0,
  KRVO10CHARGE_INVENTORY = 1,
  KRVO10CHARGE_MOVEMENT = 2,
  KRVO10CHARGE_JOURNAL = 3,
};

constexpr size_t KRVO10CHARGE_FILTER_SIZE = 1024;
constexpr size_t KRVO10CHARGE_TEXT_SIZE = 128;
constexpr size_t KRVO10APPEND_TEXT_SIZE = 10240;

struct KRVO10ChargeItem {
  char packageFilter[KRVO10CHARGE_FILTER_SIZE];
  char customerFilter[KRVO10CHARGE_FILTER_SIZE];
  // storage: media, repository; movement: media, from, to repository; inventory: media;
  // journal: journal item
  char filters[3][KRVO10CHARGE_FILTER_SIZE];
  uint32_t roundUp;
  uint32_t minimum;
  uint32_t model;
  uint32_t cap;
  uint32_t threshold;
  char customer[KRVO10CHARGE_TEXT_SIZE + 1];
  char itemCode[KRVO10CHARGE_TEXT_SIZE + 1];
  char description[KRVO10CHARGE_TEXT_SIZE + 1];
  uint32_t cents;
  bool continueFlag;  // entries stay available to later items
  uint32_t units;
  uint32_t matches;
};

struct KRVO10AppendEntry {
  char packageFilter[KRVO10CHARGE_FILTER_SIZE];
  char customerFilter[KRVO10CHARGE_FILTER_SIZE];
  char text[KRVO10APPEND_TEXT_SIZE];
};

// What a charge item is evaluated against.
struct KRVO10ChargeContext {
  const char* package;   // at most 100 characters count
  const char* customer;  // at most 5
};

// Adds the chosen value of every unused matching entry of the item's table to its units and
// marks the entry used unless the item continues.
void KRVO10ChargeItem_Match(KRVO10ChargeItem& item, KRVO10ChargeKind kind, KRVO10StatTable& table,
                            const KRVO10ChargeContext& context);

// The chargeable units after round-up, minimum, threshold and cap; false when nothing is due.
bool KRVO10ChargeItem_Units(const KRVO10ChargeItem& item, uint32_t& units);

// The item's XML element before variable expansion.
std::string KRVO10ChargeItem_Element(const KRVO10ChargeItem& item, uint32_t units);

// True when both filters of an append entry match.
bool KRVO10AppendEntry_Matches(const KRVO10AppendEntry& entry, const KRVO10ChargeContext& context);
