// What the movement programs share: the traversal set-up and identifier patterns.
#pragma once

#include <cstdint>
#include <string_view>

struct KRVO10API;
struct KRVO10TraverseControl;
class QelBatchFrame;

// The run's traversal on the session, owned and closed by the frame, with the volume filter
// text; a non-zero serverFlagMask makes List-Volume carry it (only volumes with those flags
// listed). A failed Init (the scan file that the configuration names could not be
// loaded, so that rules on it would select the wrong volumes) ends the run with 1
// (KRVO10TRAVERSE_ENDRUN).
KRVO10TraverseControl& KRVO10Move_StartTraversal(QelBatchFrame& frame, KRVO10API& api,
                                                 const char* volumeFilter, uint32_t serverFlagMask);
// A wildcard pattern against a fixed-width identifier (up to its first NUL within width).
bool KRVO10Move_Match(const char* pattern, std::string_view id, size_t width = 4);
// Width-bounded identifiers equal (a repository identifier of 4 characters by default).
bool KRVO10Move_SameId(std::string_view a, std::string_view b, size_t width = 4);
