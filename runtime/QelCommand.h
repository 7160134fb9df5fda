// Shell commands the suite runs for its users (import scripts, per-volume scripts).
#pragma once

#include <cstddef>

struct QelBatchControl;

// At most this many lines of a command's standard error are logged; the rest are counted.
constexpr size_t kQelCommandLogLines = 100;
// At most this many bytes of one such line are logged.
constexpr size_t kQelCommandLineBytes = 400;

// Runs command with /bin/sh -c, as system() does, but with the command's standard error read
// back and logged line by line (level 1, control characters escaped, within the bounds above)
// through log (none: not logged): nothing the command writes can land between the lines of
// the signed log. Standard input and output are the program's (its buffered output is flushed
// first, so the command's output follows it). Returns the wait status as system() does, -1 when
// the command could not be started. A Ctrl-C while it runs ends the run at once.
// A web request starts no command (its options and definitions are the requester's, not the
// administrator's): -1 with errno EPERM.
[[nodiscard]] int QelRunCommand(QelBatchControl* log, const char* command);
