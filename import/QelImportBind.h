// Typed wiring of the import engine's callbacks and a program's definition functions: each takes
// the program's run record by reference, bound here once. A callback written for another record
// does not compile, and none casts an untyped pointer back.
#pragma once

#include "QelINIParse.h"
#include "QelImport.h"

// A record callback (recordCallback, cutRecordCallback) called with run.
template <typename Run>
QelImportCallback QelImportBind(Run& run, int (*callback)(QelImport& engine, Run& run)) {
  return [&run, callback](QelImport& engine) { return callback(engine, run); };
}

// A definition function's handler called with run.
template <typename Run>
QelINIHandler QelImportBind(Run& run,
                            int (*handler)(QelINIParse& ini, Run& run, int count, char** tokens)) {
  return [&run, handler](QelINIParse& ini, int count, char** tokens) {
    return handler(ini, run, count, tokens);
  };
}
