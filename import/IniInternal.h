// Internals of the script parser shared between its source files.
#pragma once

#include "QelINIParse.h"

// Registers SETVAR, SETVAR2DATE, EMBED, CONDITIONALEMBED, SETVAR2FILE and WRITEMSG.
void QelINIParse_RegisterBuiltins(QelINIParse& ini);
// Logs one argument rule as the syntax list shows it (level 3).
void QelINIParse_LogArgument(const QelINIParse& ini, const QelINIArgument& rule);
// Masks a secret value in every later message line and report row of the run.
void QelINIParse_AddSecret(const QelINIParse& ini, const char* value);
// Marks as secret the values of the secret-named variables and environment values a statement
// refers to, before it is substituted.
void QelINIParse_NoteSecretReferences(QelINIParse& ini, const char* statement);
