// Typed wiring of the traversal's slots: a program's hooks take its run record (and an edit its
// argument) by reference, bound here once. A hook written for another record does not compile,
// and no hook casts an untyped pointer back.
#pragma once

#include "KRVO10TraverseVolumes.h"

// A hook, message or chained hook for the slot of that kind, called with run.
template <typename Run>
KRVO10TraverseHook KRVO10TraverseBind(Run& run, int (*hook)(KRVO10TraverseControl&, Run&)) {
  return [&run, hook](KRVO10TraverseControl& trav) { return hook(trav, run); };
}
template <typename Run>
KRVO10TraverseMessage KRVO10TraverseBind(Run& run, void (*hook)(KRVO10TraverseControl&, Run&)) {
  return [&run, hook](KRVO10TraverseControl& trav) { hook(trav, run); };
}
template <typename Run>
KRVO10ChainedHook KRVO10TraverseBind(Run& run, int (*hook)(KRVO10TraverseControl&, Run&,
                                                           const KRVO10TraverseHook& next)) {
  return [&run, hook](KRVO10TraverseControl& trav, const KRVO10TraverseHook& next) {
    return hook(trav, run, next);
  };
}

// The slot UpdateVolume with an edit that takes its argument by reference; the result as the
// slot gives it.
template <typename Arg>
[[nodiscard]] int KRVO10TraverseUpdate(KRVO10TraverseControl& trav,
                                       int (*edit)(KRVO10VolumeUpdate& update, Arg& arg,
                                                   QelBatchControl* batch),
                                       Arg& arg) {
  return trav.UpdateVolume(trav, [edit, &arg](KRVO10VolumeUpdate& update, QelBatchControl* batch) {
    return edit(update, arg, batch);
  });
}
// The same for an edit that needs no argument.
[[nodiscard]] inline int KRVO10TraverseUpdate(KRVO10TraverseControl& trav,
                                              int (*edit)(KRVO10VolumeUpdate& update,
                                                          QelBatchControl* batch)) {
  return trav.UpdateVolume(trav, edit);
}
