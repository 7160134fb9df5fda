/*
 * Turns a comma-separated list of attribute types into report columns filled from the traversal's
 * caches. Init must run first, because the other methods walk the cache array it leaves.
 * AddColumns then records where the columns start, and RefreshColumns and AppendColumns rely on
 * that position. RefreshColumns retitles the columns for a customer and media type, while
 * AppendColumns adds the cells of one volume in the same cache order.
 */
#include "KRVO10Attribute_Selection.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KRVO10Attribute_Cache.h"
#include "KRVO10Attribute_Helper.h"
#include "KRVO10TraverseVolumes.h"
#include "QelReport.h"
#include "QelReportCells.h"
#include "QelUtilities.h"

namespace {

constexpr size_t kTextLimit = 255;
constexpr uint32_t kColumnWidth = 30;

void SetCaption(QelReportColumn& column, std::string_view caption) {
  // The copy stops one byte short of the cleared field, so the caption keeps a closing NUL.
  std::memset(column.caption, 0, sizeof column.caption);
  std::memcpy(column.caption, caption.data(), std::min(caption.size(), sizeof column.caption - 1));
}

std::string DefaultTitle(uint32_t type) {
  if (type == 0) return "Description";
  char title[32];
  std::snprintf(title, sizeof title, "Attribute-%u", type);
  return title;
}

// A decimal type, or -1 for an item that is none.
long ParseType(const std::string& item) {
  // The whole item must be a number: "7" gives 7, while "7x" stops at the x and gives -1. Negative
  // numbers pass through and are left to the caller's range check.
  const std::string text = QelStrTrim(item);
  if (text.empty()) return -1;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return -1;
  return value;
}

}  // namespace

int KRVO10AttributeSelection_Init(KRVO10AttributeSelection* selection, KRVO10TraverseControl* trav,
                                  const char* text) {
  KRVO10AttributeSelection& s = *selection;
  s = KRVO10AttributeSelection{};
  if (text == nullptr || trav == nullptr || !trav->InitAttrCacheType) return 1;
  const std::string list(text, strnlen(text, kTextLimit));
  size_t taken = 0, begin = 0;
  while (begin <= list.size() && taken < KRVO10AttributeSelection::kMaxTypes) {
    size_t end = list.find(',', begin);
    if (end == std::string::npos) end = list.size();
    const long type = ParseType(list.substr(begin, end - begin));
    begin = end + 1;
    if (type < 0 || type >= static_cast<long>(kKRVO10AttributeTypes)) continue;
    const unsigned t = static_cast<unsigned>(type);
    // Only a cache created by this call is taken. With the default InitAttrCacheType, the second 5
    // of "5,7,5" is passed over because its slot is already filled.
    if (trav->InitAttrCacheType(*trav, t) != 1) continue;
    KRVO10AttributeCache* cache = trav->attributeCaches[t].get();
    // Titles come from the first cache's type table alone, so the later caches are told not to
    // load one.
    if (taken > 0) cache->flags |= KRVO10ATTRIBUTE_NOTYPETABLE;
    s.caches[taken++] = cache;
  }
  return 1;
}

size_t KRVO10AttributeSelection::Count() const {
  size_t n = 0;
  while (n < kMaxTypes && caches[n] != nullptr) ++n;
  return n;
}

int KRVO10AttributeSelection::AddColumns(QelReport& report) {
  // Read before the columns are added, so that cache i belongs to column firstColumn + i.
  firstColumn = report.columnCount;
  for (size_t i = 0; i < Count(); ++i) {
    report.AddColumn(kColumnWidth, DefaultTitle(caches[i]->type()).c_str(), 0);
  }
  return 1;
}

int KRVO10AttributeSelection::RefreshColumns(QelReport& report, std::string_view customerId,
                                             std::string_view mediaId) {
  const size_t count = Count();
  if (count == 0) return 1;
  KRVO10AttributeCache& first = *caches[0];
  first.Refresh(customerId, mediaId, first.type());
  for (size_t i = 0; i < count; ++i) {
    const uint32_t type = caches[i]->type();
    const uint32_t column = firstColumn + static_cast<uint32_t>(i);
    // Type 0 has no name in the type table and keeps the title "Description".
    if (type == 0 || column >= report.columnCount) continue;
    const std::string_view name =
        first.typeTable ? first.typeTable->name(type) : std::string_view();
    // A type without a name for this customer must not keep another customer's name.
    SetCaption(report.columns[column], name.empty() ? std::string_view(DefaultTitle(type)) : name);
  }
  return 1;
}

int KRVO10AttributeSelection::AppendColumns(QelReport& report, QelReportCells& cells,
                                            std::string_view customerId, std::string_view mediaId,
                                            std::string_view volumeId) {
  const bool whole = report.flags & QELREPORT_FULL_VALUES;
  for (size_t i = 0; i < Count(); ++i) {
    const KRVO10AttributeEntry* entry =
        caches[i]->Get(customerId, mediaId, volumeId, caches[i]->type());
    if (entry == nullptr) {
      // A blank cell holds the place, so the cells of later caches stay under their own columns.
      cells.Add(" ");
      continue;
    }
    std::string value(entry->value());
    const uint32_t column = firstColumn + static_cast<uint32_t>(i);
    if (!whole && column < report.columnCount) {
      const size_t width = report.columns[column].width;
      // At width 30, a 40-character ASCII value gets dots at 28 and 29 and is then cut to 30;
      // SafeTruncate alone does not shorten it.
      value = QelTextCut(KRVO10Attribute_Helper_SafeTruncate(value, width), width);
    }
    cells.Add(value + " ");
  }
  return 1;
}
