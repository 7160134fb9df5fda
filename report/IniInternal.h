// Internals of the script parser shared between its source files.
#pragma once

#include "QelINIParse.h"

// Registers SETVAR, SETVAR2DATE, EMBED, CONDITIONALEMBED, SETVAR2FILE and WRITEMSG.
void QelINIParse_RegisterBuiltins(QelINIParse& ini);
// Logs one argument rule as the syntax list shows it (level 3).
void QelINIParse_LogArgument(const QelINIParse& ini, const QelINIArgument& rule);
