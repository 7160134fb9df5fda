// Joining an existing Berkeley DB environment and opening its databases.
#pragma once

#include <db.h>

#include <chrono>
#include <cstdint>

struct QelBatchControl;

// One database of a table given to DBOpen: the handle (filled by DBOpen), its file and a
// description for messages.
struct QelDBEntry {
  DB* db = nullptr;
  const char* file;
  const char* description;
};

// Joins the existing environment in home and opens the count databases of table with automatic
// commit; the table is attached to the environment (QelDB_Table). The join never registers and
// recovers the environment only when no other process has it open and it needs recovery (a
// transaction of a run that died, or the library's call for recovery); the library's recovery
// messages are logged. Lock time-outs are enforced while the run waits, and the library's
// messages go to the message log. The join names every subsystem the catalog's transactions
// need, whatever mode says. Returns the environment, or nullptr with nothing left open.
[[nodiscard]] DB_ENV* DBOpen(QelBatchControl* batch, const char* home, QelDBEntry* table,
                             uint32_t count, int mode);
// Closes the first count databases of table, then the environment.
void DBClose(QelBatchControl* batch, DB_ENV* environment, QelDBEntry* table, uint32_t count);
// 1 when result is a deadlock (after the notice and, from iteration 4 on, a one-second pause),
// else 0.
int DBDLCheck(DB_ENV* environment, int result, uint32_t iteration);

// The table DBOpen attached to the environment.
QelDBEntry* QelDB_Table(DB_ENV* environment);

// 0 while the run can go on in the environment; else the library's result that ends it
// (DB_RUNRECOVERY, or a lock that stayed held longer than kQelDBLockHeldSeconds), logged at
// level 0 with what the operator must do the first time it is returned.
[[nodiscard]] int QelDB_Fatal(DB_ENV* environment);
// True once QelDB_Fatal would not return 0: further operations are not begun, as they could
// only wait again for what ended the run.
[[nodiscard]] bool QelDB_Ended(const DB_ENV* environment);

// Attempts of an operation that reports deadlocks.
constexpr uint32_t kQelDBDeadlockAttempts = 100;
// How long an operation whose lock requests keep timing out is tried again: live runs hold
// their locks for moments, so a lock held this long belongs to a process that died or hangs.
constexpr std::chrono::seconds kQelDBLockHeldSeconds{15};

// Marks the scope of one operation in the environment (main thread): a call into the library
// that does not return for 20 seconds waits for a mutex that a process which died in the
// environment still holds, and the run is ended with a level-0 message and its closing lines.
class QelDBBusy {
 public:
  explicit QelDBBusy(DB_ENV* environment);
  ~QelDBBusy();
  QelDBBusy(const QelDBBusy&) = delete;
  QelDBBusy& operator=(const QelDBBusy&) = delete;

 private:
  DB_ENV* environment_;
};

// The retry rule of one operation in the environment; each attempt's return counts as progress
// of the operation (QelDBBusy).
class QelDBRetry {
 public:
  explicit QelDBRetry(DB_ENV* environment) : environment_(environment) {}
  // True when the attempt that returned result is to be repeated: a deadlock by the rule of
  // DBDLCheck, at most kQelDBDeadlockAttempts attempts; a lock time-out at once. An operation
  // refused for kQelDBLockHeldSeconds by deadlocks or time-outs is not repeated and ends the run
  // (QelDB_Fatal), as DB_RUNRECOVERY does.
  [[nodiscard]] bool Again(int result);
  uint32_t attempts() const { return attempts_; }

 private:
  DB_ENV* environment_;
  uint32_t attempts_ = 0;
  std::chrono::steady_clock::time_point firstTimeout_{};
};
