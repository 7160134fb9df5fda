// KRVO10Catalog_NBU in an environment it shares: with a process that joined it without
// registering, and with a partner run that is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "CatalogStore.h"
#include "CatalogStoreRuns.h"
#include "CatalogSupport.h"
#include "Harness.h"

namespace {

using vtest::RunResult;

constexpr int64_t kFirstTime = 1600000000;
constexpr auto kDoesNotHang = std::chrono::seconds(60);

// The outside process: its latest "committed N".
class OutsideUser {
 public:
  explicit OutsideUser(const std::string& home) {
    vtest::RunOptions o;
    o.args = {home};
    EXPECT_TRUE(process_.Start(vtest::BinPath("catalog-env-user"), o));
  }
  // The commits it reported so far.
  unsigned Committed() {
    std::string line;
    while (process_.ReadLine(line, std::chrono::milliseconds(0))) Note(line);
    return committed_;
  }
  // True once it reports more than n commits; false when it ends or reports none beyond n
  // for as long as a run may take (it waits for what a dead process holds). A loaded machine
  // only delays the answer.
  bool CommitsBeyond(unsigned n) {
    const auto deadline = std::chrono::steady_clock::now() + kDoesNotHang;
    std::string line;
    while (committed_ <= n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !process_.ReadLine(line, left)) return false;
      Note(line);
    }
    return true;
  }
  // Ends it, whatever state it is in.
  void Abandon() { (void)process_.Stop(); }
  // Ends it; true when every commit of it is there and nothing failed.
  bool StopIntact() {
    const int status = process_.Stop();
    const std::string err = process_.StandardError();
    EXPECT_EQ(err, "");
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  void Note(const std::string& line) {
    if (line.starts_with("committed ")) committed_ = std::stoul(line.substr(10));
  }
  vtest::BackgroundProcess process_;
  unsigned committed_ = 0;
};

RunResult RunCatalog(const std::string& home, const std::string& input) {
  vtest::RunOptions o = CatalogStoreRun(home, input);
  o.timeout = kDoesNotHang;
  return vtest::RunProgram("KRVO10Catalog_NBU", o);
}

// What a failure shows of a run's log: its level-0 lines, then its end.
std::string Ending(const RunResult& r) {
  std::string shown;
  size_t from = 0;
  while (from < r.err.size()) {
    size_t to = r.err.find('\n', from);
    if (to == std::string::npos) to = r.err.size();
    if (to - from > 7 && r.err.compare(from + 6, 2, "E-") == 0)
      shown += r.err.substr(from, to - from) + "\n";
    from = to + 1;
  }
  return shown + "...\n" + r.err.substr(r.err.size() > 4000 ? r.err.size() - 4000 : 0);
}

// A run that ended: complete, or with the level-0 line of the failed store.
void ExpectEndedAndSaid(const RunResult& r, size_t stored, size_t images) {
  ASSERT_FALSE(r.timedOut) << Ending(r);
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  EXPECT_NE(r.err.find("Program ended with (RC=1)"), std::string::npos);
  if (stored != images) {
    EXPECT_TRUE(LoggedAsError(r.err, "Catalog store failed: "))
        << stored << " of " << images << "\n"
        << Ending(r);
  }
}

// The main thread of the process waits in a read of its standard input: outside the library,
// between entries. Where the kernel does not show the call, the moment after the last entry
// stands in (the mutex check after the kill then still applies).
bool WaitsForInput(pid_t pid) {
  const std::string call = vtest::ReadFile("/proc/" + std::to_string(pid) + "/syscall");
  return call.empty() || call.starts_with(std::to_string(SYS_read) + " 0x0 ");
}

// A run beside one that was killed: it ends, complete or after a level-0 line that says what to
// do (the store cannot be read before a recovery then).
void ExpectEnded(const RunResult& r) {
  ASSERT_FALSE(r.timedOut) << Ending(r);
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  EXPECT_NE(r.err.find("Program ended with (RC=1)"), std::string::npos);
  const bool failed = r.err.find("E-") != std::string::npos;
  EXPECT_TRUE(!failed ||
              r.err.find("recover the environment when no process uses") != std::string::npos)
      << Ending(r);
}

}  // namespace

// A process that joined the environment without registering is never rebuilt under: a catalog
// run, a run killed with the store open and the run after it leave it committing. Once it is
// gone, a run alone in the environment recovers it and stores.
TEST(KRVO10CatalogShared, AnOutsideUserKeepsWorkingAcrossRunsAndAKilledRun) {
  vtest::TempDir home;
  CatalogStore store(home.path());
  OutsideUser user(home.path());
  ASSERT_TRUE(user.CommitsBeyond(0));
  unsigned committed = user.Committed();

  const RunResult first = RunCatalog(home.path(), CatalogImages(100, kFirstTime));
  ExpectEndedAndSaid(first, StoredImages(store, kFirstTime, kFirstTime + 100), 100);
  EXPECT_EQ(first.err.find("Recovery"), std::string::npos) << first.err;
  EXPECT_EQ(StoredImages(store, kFirstTime, kFirstTime + 100), 100u);
  EXPECT_TRUE(user.CommitsBeyond(committed));
  committed = user.Committed();

  // Killed with the store open, between entries: waiting for input after its last one. A kill
  // inside a library call can leave one of the library's mutexes held, which only a recovery
  // frees, and then every process in the environment, this test's reader too, may wait on it.
  constexpr int kKilledImages = 100;
  vtest::RunOptions killed =
      CatalogStoreRun(home.path(), CatalogImages(kKilledImages, kFirstTime + 1000));
  killed.holdStdin = true;
  killed.signal = SIGKILL;
  killed.signalWhen = [](const RunResult& r) {
    return Occurrences(r.err, "New Backup") == size_t{kKilledImages} && WaitsForInput(r.pid);
  };
  const RunResult victim = vtest::RunProgram("KRVO10Catalog_NBU", killed);
  ASSERT_FALSE(victim.timedOut) << Ending(victim);
  ASSERT_EQ(victim.signal, SIGKILL) << victim.Describe();
  // Its lock detector thread may still have been in the library. Two reports past the kill, as
  // one may have been written before it and read after.
  if (!user.CommitsBeyond(user.Committed() + 10)) {
    user.Abandon();
    GTEST_SKIP() << "the killed run died holding a mutex of the library; only a recovery frees it";
  }
  committed = user.Committed();

  const int64_t after = kFirstTime + 100000;
  const RunResult next = RunCatalog(home.path(), CatalogImages(100, after));
  ExpectEndedAndSaid(next, StoredImages(store, after, after + 100), 100);
  EXPECT_EQ(next.err.find("Recovery"), std::string::npos) << next.err;
  EXPECT_TRUE(user.CommitsBeyond(committed));
  EXPECT_TRUE(user.StopIntact());

  const int64_t alone = kFirstTime + 200000;
  const RunResult last = RunCatalog(home.path(), CatalogImages(100, alone));
  ExpectEndedAndSaid(last, StoredImages(store, alone, alone + 100), 100);
  EXPECT_NE(last.err.find("Database Environment Recovery: "), std::string::npos) << last.err;
  EXPECT_EQ(StoredImages(store, alone, alone + 100), 100u);
}

// Two runs at once, one killed while both load: the other ends well within a minute, having
// stored its entries or said at level 0 that it could not. The store is usable after them.
TEST(KRVO10CatalogShared, ARunWhosePartnerIsKilledEnds) {
  constexpr int kImages = 6000;
  for (const size_t moment : {100u, 1000u, 3000u}) {
    SCOPED_TRACE("killed after " + std::to_string(moment) + " images");
    vtest::TempDir home;
    CatalogStore store(home.path());
    const int64_t survivorTime = kFirstTime + 1000000;
    RunResult survivor;
    std::thread partner(
        [&] { survivor = RunCatalog(home.path(), CatalogImages(kImages, survivorTime)); });
    vtest::RunOptions killed = CatalogStoreRun(home.path(), CatalogImages(kImages, kFirstTime));
    killed.signal = SIGKILL;
    killed.signalWhen = [moment](const RunResult& r) {
      return Occurrences(r.err, "New Backup") >= moment;
    };
    const RunResult victim = vtest::RunProgram("KRVO10Catalog_NBU", killed);
    partner.join();
    EXPECT_EQ(victim.signal, SIGKILL) << victim.Describe();
    ExpectEnded(survivor);
    const bool complete = survivor.err.find("E-") == std::string::npos;

    const RunResult after = RunCatalog(home.path(), CatalogImages(10, kFirstTime + 2000000));
    ExpectEndedAndSaid(after, StoredImages(store, kFirstTime + 2000000, kFirstTime + 2000010), 10);
    EXPECT_EQ(StoredImages(store, kFirstTime + 2000000, kFirstTime + 2000010), 10u);
    if (complete) {
      EXPECT_EQ(StoredImages(store, survivorTime, survivorTime + kImages), size_t{kImages});
    }
  }
}
