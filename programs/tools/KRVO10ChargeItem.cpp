/*
 * Turns usage counts into charges in three steps. Match adds up table entries whose keys pass the
 * item's filters, Units applies the billing rules to that sum, and Element formats the result as
 * XML. Match can be called repeatedly on one item, since units and matches accumulate. Items share
 * the used marks in the tables, so the order in which they are matched decides which item gets an
 * entry.
 */
#include "KRVO10ChargeItem.h"

#include <cstring>

#include "QelFilter.h"
#include "QelFormat.h"
#include "QelUtilities.h"

namespace {

// Both lengths are bounded, so a filter that fills its array without a terminator is not read past
// its end.
bool Matches(const char* filter, const char* text, size_t textLimit) {
  return QelFilter(filter, text, strnlen(filter, KRVO10CHARGE_FILTER_SIZE),
                   strnlen(text, textLimit));
}

bool ContextMatches(const char* packageFilter, const char* customerFilter,
                    const KRVO10ChargeContext& context) {
  return Matches(packageFilter, context.package, 100) &&
         Matches(customerFilter, context.customer, 5);
}

// Visits the entries of one table: keys gives the entry's filter texts, values its values.
template <typename Entry, typename Keys>
void MatchTable(KRVO10ChargeItem& item, QelArray& array, uint32_t valueCount, Keys keys) {
  for (uint32_t i = 0; i < array.count; ++i) {
    auto* entry = array.At<Entry>(i);
    if (entry->used != 0) continue;
    bool all = true;
    const std::vector<std::string> texts = keys(*entry);
    // Identifiers come at most 5 long; a category of six digits is matched whole.
    for (size_t f = 0; all && f < texts.size(); ++f)
      all = Matches(item.filters[f], texts[f].c_str(), texts[f].size());
    // A model outside the value array skips the entry and leaves it unused, so a later item can
    // still take it.
    if (!all || item.model >= valueCount) continue;
    item.units += entry->values[item.model];
    ++item.matches;
    if (!item.continueFlag) entry->used = 1;
  }
}

std::string Key(const char* field) { return std::string(field, strnlen(field, 5)); }

}  // namespace

void KRVO10ChargeItem_Match(KRVO10ChargeItem& item, KRVO10ChargeKind kind, KRVO10StatTable& table,
                            const KRVO10ChargeContext& context) {
  if (!ContextMatches(item.packageFilter, item.customerFilter, context)) return;
  switch (kind) {
    case KRVO10CHARGE_STORAGE:
      MatchTable<KRVO10StorageStat>(item, table.storage, KRVO10STAT_STORAGE_VALUES, [](auto& e) {
        return std::vector<std::string>{Key(e.media), Key(e.repository)};
      });
      break;
    case KRVO10CHARGE_INVENTORY:
      MatchTable<KRVO10InventoryStat>(item, table.inventory, KRVO10STAT_VALUES, [](auto& e) {
        return std::vector<std::string>{Key(e.media)};
      });
      break;
    case KRVO10CHARGE_MOVEMENT:
      MatchTable<KRVO10MovementStat>(item, table.movement, KRVO10STAT_VALUES, [](auto& e) {
        return std::vector<std::string>{Key(e.media), Key(e.fromRepository), Key(e.toRepository)};
      });
      break;
    case KRVO10CHARGE_JOURNAL:
      MatchTable<KRVO10JournalStat>(item, table.journal, KRVO10STAT_VALUES, [](auto& e) {
        // Padded with zeros to five digits, so category 42 is matched as "00042".
        return std::vector<std::string>{QelFormat("%5.5u", e.category)};
      });
      break;
  }
}

// The order of the steps matters. With 23 units, round-up 10, minimum 50, threshold 20 and cap 25,
// the count goes 23, 30, 50, 30, 25. An item that matched entries totalling 0 is still raised to
// the minimum; one without matches is not charged.
bool KRVO10ChargeItem_Units(const KRVO10ChargeItem& item, uint32_t& units) {
  if (item.matches == 0) return false;
  units = item.units;
  // A round-up of 0 turns rounding off and must be tested before the modulo.
  if (units != 0 && item.roundUp != 0 && units % item.roundUp != 0)
    units += item.roundUp - units % item.roundUp;
  if (units < item.minimum) units = item.minimum;
  // Returning here also keeps the unsigned subtraction below from wrapping.
  if (units <= item.threshold) return false;
  units -= item.threshold;
  if (item.cap != 0 && units > item.cap) units = item.cap;
  return true;
}

// Prices are held in cents: 3 units at 1250 give a cost of 12.50 and a total of 37.50. The texts
// are escaped so that characters such as & cannot break the XML.
std::string KRVO10ChargeItem_Element(const KRVO10ChargeItem& item, uint32_t units) {
  // The product is taken in 64 bits so that large counts at large prices keep their total.
  const double cost = item.cents / 100.0;
  const double total = static_cast<double>(uint64_t{units} * item.cents) / 100.0;
  return QelFormat(
      "\t<item>\n\t\t<customer>%s</customer>\n\t\t<itemcode>%s</itemcode>\n"
      "\t\t<description>%s</description>\n\t\t<count>%u</count>\n\t\t<cost>%2.2f</cost>\n"
      "\t\t<total>%2.2f</total>\n\t</item>\n",
      QelStrXmlEscape(item.customer).c_str(), QelStrXmlEscape(item.itemCode).c_str(),
      QelStrXmlEscape(item.description).c_str(), units, cost, total);
}

bool KRVO10AppendEntry_Matches(const KRVO10AppendEntry& entry, const KRVO10ChargeContext& context) {
  return ContextMatches(entry.packageFilter, entry.customerFilter, context);
}
