#include "QelDB.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "QelBatch.h"
#include "QelDBUsers.h"

// What a run keeps with its environment (the handle's application-private pointer).
struct QelDBState {
  QelBatchControl* batch;
  QelDBEntry* table;
  QelDBHomeLock homeLock;
  std::thread::id owner = std::this_thread::get_id();
  std::atomic<bool> panicked{false};  // set by the library's panic event, in any thread
  int fatal = 0;
  bool reported = false;

  // The detector that ends lock waits past their time-out while the run waits, and the watch on
  // the run's calls into the library.
  std::thread detector;
  std::thread watch;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  // Steady-clock nanoseconds of the last return from the library within an operation; 0
  // outside one.
  std::atomic<int64_t> busySince{0};
  // The watch ends the run: what the environment holds is left to the end of the process.
  std::atomic<bool> abandoned{false};

  QelDBState(QelBatchControl* batch, QelDBEntry* table) : batch(batch), table(table) {}

  void Fail(int result) {
    if (fatal == 0) fatal = result;
  }
  bool Ended() const { return fatal != 0 || panicked; }
  // The operator's part, once per run.
  void Report() {
    if (reported) return;
    reported = true;
    if (fatal == DB_LOCK_NOTGRANTED)
      batch->Print(QEL_ERROR, 0,
                   "A lock in the catalog environment stayed held for %lld seconds: if its "
                   "holder has ended, recover the environment when no process uses it",
                   static_cast<long long>(kQelDBLockHeldSeconds.count()));
    else
      batch->Print(QEL_ERROR, 0,
                   "The catalog environment needs recovery: recover the environment when no "
                   "process uses it");
  }
};

namespace {

// Waits up to this long for a run that is opening (perhaps recovering) the environment.
constexpr unsigned kOpenWaitSeconds = 60;
// How often the detector looks for lock waits past their time-out.
constexpr std::chrono::milliseconds kDetectorPeriod{100};
// A call into the library that has not returned for this long waits for a mutex of a process
// that died in it: lock waits end after their time-out, and no operation takes this long.
constexpr std::chrono::seconds kStuckSeconds{20};

int64_t Now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

QelDBState& State(const DB_ENV* environment) {
  return *static_cast<QelDBState*>(environment->app_private);
}

// The main thread, back from a call the watch gave up on, waits for the watch to end the
// process: it must not run on beside the watch's closing.
void ParkIfAbandoned(const QelDBState& state) {
  while (state.abandoned) pause();
}

void CloseHandles(QelDBEntry* table, uint32_t count) {
  for (uint32_t n = 0; n < count; ++n) {
    if (table[n].db != nullptr) table[n].db->close(table[n].db, 0);
    table[n].db = nullptr;
  }
}

// The library's messages go to the message log. Those of the detector thread are left out: the
// log is the main thread's, which meets the same failure itself.
void LogLibraryMessage(const DB_ENV* environment, const char*, const char* message) {
  QelDBState& state = State(environment);
  if (std::this_thread::get_id() != state.owner) return;
  ParkIfAbandoned(state);
  state.batch->Print(QEL_WARNING, 0, "%s", message);
}

void LogRecoveryMessage(const DB_ENV* environment, const char* message) {
  State(environment).batch->Print(QEL_NOTICE, 0, "Database Environment Recovery: %s", message);
}

void NoteEvent(DB_ENV* environment, uint32_t event, void*) {
  if (event == DB_EVENT_PANIC) State(environment).panicked = true;
}

// A handle with the settings every join of the environment uses; nullptr after a logged failure.
DB_ENV* CreateEnvironment(QelBatchControl* batch, QelDBState* state) {
  DB_ENV* environment = nullptr;
  const int rc = db_env_create(&environment, 0);
  if (rc != 0) {
    batch->Print(QEL_ERROR, 0, "Failed to create Database Environment: %s", db_strerror(rc));
    return nullptr;
  }
  environment->app_private = state;
  environment->set_errcall(environment, LogLibraryMessage);
  environment->set_event_notify(environment, NoteEvent);
  environment->set_flags(environment, DB_CDB_ALLDB, 1);
  environment->set_timeout(environment, 5000, DB_SET_LOCK_TIMEOUT);
  environment->set_timeout(environment, 10000, DB_SET_TXN_TIMEOUT);
  // Deadlocks are broken whenever a lock request has to wait; the detector thread ends waits
  // past their time-out, which the library checks only when it runs.
  environment->set_lk_detect(environment, DB_LOCK_DEFAULT);
  return environment;
}

void Detect(DB_ENV* environment, QelDBState* state) {
  std::unique_lock<std::mutex> lock(state->mutex);
  while (!state->wake.wait_for(lock, kDetectorPeriod, [state] { return state->stop; })) {
    lock.unlock();
    // A failure here is met by the main thread's own requests.
    (void)environment->lock_detect(environment, 0, DB_LOCK_EXPIRE, nullptr);
    lock.lock();
  }
}

// Ends the run whose main thread is stuck in the library: nothing of the environment can be
// closed then, and the main thread logs nothing more, so this thread writes the closing lines
// and ends the process without the destructors the stuck thread may still use.
void Watch(QelDBState* state) {
  const int64_t stuck = std::chrono::nanoseconds(kStuckSeconds).count();
  std::unique_lock<std::mutex> lock(state->mutex);
  while (!state->wake.wait_for(lock, std::chrono::seconds(1), [state] { return state->stop; })) {
    const int64_t since = state->busySince;
    if (since == 0 || Now() - since < stuck) continue;
    state->abandoned = true;
    state->batch->Print(QEL_ERROR, 0,
                        "The catalog environment has not answered for %lld seconds: a process "
                        "that died in it may hold it; recover the environment when no process "
                        "uses it",
                        static_cast<long long>(kStuckSeconds.count()));
    lock.unlock();
    state->batch->Abandon(1);
  }
}

void StopThreads(QelDBState& state) {
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.stop = true;
  }
  state.wake.notify_all();
  if (state.detector.joinable()) state.detector.join();
  if (state.watch.joinable()) state.watch.join();
}

// Stops the detector, closes the environment and drops what the run kept with it.
void CloseEnvironment(DB_ENV* environment) {
  // Closing a stuck environment would wait for the same mutex as the main thread.
  ParkIfAbandoned(State(environment));
  std::unique_ptr<QelDBState> state(&State(environment));
  StopThreads(*state);
  environment->close(environment, 0);
}

// True when home holds an environment to join (its primary region file): the open below would
// make an empty directory an environment.
bool EnvironmentExists(const char* home) {
  struct stat info;
  return stat((std::string(home) + "/__db.001").c_str(), &info) == 0;
}

// Joins the environment. Recovery rebuilds the regions under every process attached to them,
// so it runs only when this run is alone in the environment; it then also releases whatever a
// run that died in it held (locks, transactions, the library's call for recovery).
int Join(DB_ENV* environment, const char* home, QelDBState& state) {
  const uint32_t flags = DB_THREAD | DB_INIT_TXN | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL;
  if (!state.homeLock.exclusive() || QelDBOthersUse(home)) {
    // Where a process died in the environment, its mutexes may never be released.
    state.busySince = Now();
    const int rc = environment->open(environment, home, flags, 0);
    state.busySince = 0;
    if (rc == DB_RUNRECOVERY) {
      state.Fail(rc);
      state.Report();
    }
    return rc;
  }
  environment->set_msgcall(environment, LogRecoveryMessage);
  environment->set_verbose(environment, DB_VERB_RECOVERY, 1);
  const int rc = environment->open(environment, home, flags | DB_CREATE | DB_RECOVER, 0);
  environment->set_verbose(environment, DB_VERB_RECOVERY, 0);
  environment->set_msgcall(environment, nullptr);
  return rc;
}

}  // namespace

int DBDLCheck(DB_ENV* environment, int result, uint32_t iteration) {
  if (result != DB_LOCK_DEADLOCK) return 0;
  if (environment != nullptr && iteration != 0) {
    environment->errx(environment, "Retrying after deadlock. Iteration=%u", iteration);
    if (iteration > 3) sleep(1);
  }
  return 1;
}

QelDBBusy::QelDBBusy(DB_ENV* environment) : environment_(environment) {
  State(environment_).busySince = Now();
}

QelDBBusy::~QelDBBusy() {
  ParkIfAbandoned(State(environment_));
  State(environment_).busySince = 0;
}

bool QelDBRetry::Again(int result) {
  ++attempts_;
  if (environment_ != nullptr) {
    QelDBState& state = State(environment_);
    ParkIfAbandoned(state);
    if (state.busySince != 0) state.busySince = Now();
    // The run is ending: another operation refused by a dead process's lock would only delay it.
    if (state.Ended()) return false;
  }
  if (result == DB_LOCK_DEADLOCK || result == DB_LOCK_NOTGRANTED) {
    // A lock that a dead process holds refuses every attempt, as a deadlock or a time-out.
    const auto now = std::chrono::steady_clock::now();
    if (firstTimeout_ == std::chrono::steady_clock::time_point{}) firstTimeout_ = now;
    if (now - firstTimeout_ >= kQelDBLockHeldSeconds) {
      if (environment_ != nullptr) State(environment_).Fail(DB_LOCK_NOTGRANTED);
      return false;
    }
  }
  if (result == DB_LOCK_DEADLOCK)
    return attempts_ < kQelDBDeadlockAttempts && DBDLCheck(environment_, result, attempts_) != 0;
  if (result == DB_LOCK_NOTGRANTED) {
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    return true;
  }
  if (environment_ != nullptr && result == DB_RUNRECOVERY) State(environment_).Fail(result);
  return false;
}

QelDBEntry* QelDB_Table(DB_ENV* environment) { return State(environment).table; }

bool QelDB_Ended(const DB_ENV* environment) { return State(environment).Ended(); }

int QelDB_Fatal(DB_ENV* environment) {
  QelDBState& state = State(environment);
  if (state.panicked) state.Fail(DB_RUNRECOVERY);
  if (state.fatal != 0) state.Report();
  return state.fatal;
}

DB_ENV* DBOpen(QelBatchControl* batch, const char* home, QelDBEntry* table, uint32_t count,
               int /*mode*/) {
  batch->Print(QEL_NOTICE, 0, "Opening Database Environment");
  auto state = std::make_unique<QelDBState>(batch, table);
  DB_ENV* environment = CreateEnvironment(batch, state.get());
  if (environment == nullptr) return nullptr;
  int rc = state->homeLock.Take(home, kOpenWaitSeconds);
  if (rc == 0) {
    state->watch = std::thread(Watch, state.get());
    rc = EnvironmentExists(home) ? Join(environment, home, *state) : ENOENT;
  }
  batch->Print(QEL_NOTICE, 0, "Database Environment Open Status: %s", db_strerror(rc));
  if (rc != 0) {
    StopThreads(*state);
    environment->close(environment, 0);
    return nullptr;
  }
  state->homeLock.Share();
  state->detector = std::thread(Detect, environment, state.get());
  QelDBState& opened = *state.release();  // closed with the environment
  for (uint32_t n = 0; n < count; ++n) {
    QelDBEntry& entry = table[n];
    // Each open is watched on its own: the opens before it answered.
    opened.busySince = Now();
    QelDBRetry retry(environment);
    do {
      // A handle whose open failed cannot be opened again: each attempt has a new one.
      if (entry.db != nullptr) entry.db->close(entry.db, 0);
      entry.db = nullptr;
      rc = db_create(&entry.db, environment, 0);
      if (rc != 0) {
        entry.db = nullptr;
        batch->Print(QEL_ERROR, 0, "Failed to create Database Handle: %s", db_strerror(rc));
        CloseHandles(table, n);
        CloseEnvironment(environment);
        return nullptr;
      }
      // Runs that open the same databases at once wait on each other's locks.
      rc = entry.db->open(entry.db, nullptr, entry.file, nullptr, DB_UNKNOWN, DB_AUTO_COMMIT, 0664);
    } while (rc != 0 && retry.Again(rc));
    batch->Print(QEL_NOTICE, 0, "Database(%s) File(%s) Open Status: %s", entry.description,
                 entry.file, db_strerror(rc));
    if (rc != 0) {
      (void)QelDB_Fatal(environment);  // the operator's part, when there is one
      CloseHandles(table, n + 1);
      CloseEnvironment(environment);
      return nullptr;
    }
  }
  opened.busySince = 0;
  return environment;
}

void DBClose(QelBatchControl*, DB_ENV* environment, QelDBEntry* table, uint32_t count) {
  // Closing flushes pages, which can wait for a mutex of a process that died in the environment;
  // once the watch gave up on the run, it is not tried.
  if (environment != nullptr) {
    if (State(environment).abandoned) return;
    State(environment).busySince = Now();
  }
  CloseHandles(table, count);
  if (environment != nullptr) CloseEnvironment(environment);
}
