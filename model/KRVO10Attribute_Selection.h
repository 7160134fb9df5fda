// A program's choice of attribute types (a comma-separated list) as report columns filled
// from the traversal's attribute caches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct KRVO10AttributeCache;
struct KRVO10TraverseControl;
struct QelReport;
struct QelReportCells;

struct KRVO10AttributeSelection {
  static constexpr size_t kMaxTypes = 20;

  KRVO10AttributeCache* caches[kMaxTypes] = {};  // nullptr after the last
  uint32_t firstColumn = 0;                      // report column of the first cache

  // Appends the cell "value " per selected cache to cells, or " " for a volume without an
  // entry; values are cut to their column's width unless the report keeps whole values.
  int AppendColumns(QelReport& report, QelReportCells& cells, std::string_view customerId,
                    std::string_view mediaId, std::string_view volumeId);
  // Titles the columns with the customer's names of their types.
  int RefreshColumns(QelReport& report, std::string_view customerId, std::string_view mediaId);
  // One column of width 30 per selected cache.
  int AddColumns(QelReport& report);

  size_t Count() const;
};

// Takes the types of text (at most 255 characters) whose caches the traversal creates now,
// at most 20; repeated, out-of-range and unreadable items are passed over.
int KRVO10AttributeSelection_Init(KRVO10AttributeSelection* selection, KRVO10TraverseControl* trav,
                                  const char* text);
