// Joining an existing Berkeley DB environment and opening its databases.
#pragma once

#include <db.h>

#include <cstdint>

struct QelBatchControl;

// One database of a table given to DBOpen: the handle (filled by DBOpen), its file and a
// description for messages.
struct QelDBEntry {
  DB* db = nullptr;
  const char* file;
  const char* description;
};

// Joins the existing environment in home as a registered process, with deadlock detection on
// every blocked lock request, and opens the count databases of table with automatic commit.
// When a process that used the environment died in it, the environment is recovered first (the
// library's recovery messages are logged). The join names every subsystem the catalog's
// transactions need, whatever mode says. Returns the environment, or nullptr with nothing left
// open.
DB_ENV* DBOpen(QelBatchControl* batch, const char* home, QelDBEntry* table, uint32_t count,
               int mode);
// Closes the first count databases of table, then the environment.
void DBClose(QelBatchControl* batch, DB_ENV* environment, QelDBEntry* table, uint32_t count);
// 1 when result is a deadlock (after the notice and, from iteration 4 on, a one-second pause),
// else 0.
int DBDLCheck(DB_ENV* environment, int result, uint32_t iteration);

// Attempts of an operation that reports deadlocks.
constexpr uint32_t kQelDBDeadlockAttempts = 100;
