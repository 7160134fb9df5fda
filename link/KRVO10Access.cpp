/*
 * Checks rights held as bits and can also spell out the granted ones; the text describes granted
 * alone and has no effect on the result.
 */
#include "KRVO10API.h"

int KRVOCheckAccess(uint32_t required, uint32_t granted, std::string* text) {
  if (text) {
    static const char* const kNames[] = {"Read", "Write", "Alter", "Catalog"};
    if (granted == 0) {
      *text = "None";
    } else {
      bool first = true;
      for (unsigned bit = 0; bit < 4; ++bit) {
        // Bit n belongs to the n-th name: granted 5 has bits 0 and 2 and gives "Read,Alter".
        // Higher bits have no name, so granted 16 adds nothing, not even "None".
        if (!(granted & (1u << bit))) continue;
        if (!first) *text += ",";
        *text += kNames[bit];
        // Tracks the names added here, not whether text was empty, so text the caller already had
        // gets no comma after it.
        first = false;
      }
    }
  }
  // All required bits must be present: required 3 with granted 1 leaves 1, which is not 3, and
  // gives 0. A required value of 0 passes for any granted value.
  return (granted & required) == required ? 1 : 0;
}
