// The traversal in the run's frame: the rule for a failed Init, and hooks chained to the ones
// they replace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Harness.h"
#include "KRVO10API.h"
#include "KRVO10TraverseBind.h"
#include "KRVO10TraverseVolumes.h"
#include "QelBatchFrame.h"

namespace {

struct Options {
  const char* configFile = "";
  std::vector<QelBatchArg> Table() {
    return {{'c', "Configuration File", &configFile, QELBATCHARG_CONFIG, {}, nullptr}};
  }
};

// A run whose configuration names a scan file that cannot be loaded: Init fails.
void StartWithMissingScanFile(KRVO10TraverseInitRule rule, const std::string& config) {
  Options options;
  std::string strings[] = {"KRVO10Test", "-c", config};
  char* argv[] = {strings[0].data(), strings[1].data(), strings[2].data(), nullptr};
  QelBatchFrame frame(3, argv, options, "KRVO10Test", "traversal rule");
  KRVO10API& api = frame.Own<KRVO10API>();
  KRVO10API_Init(&api);
  api.batch = frame.ctl;
  KRVO10TraverseControl& trav = KRVO10TraveseVolumes_Start(frame, api, rule);
  frame.ctl->Print(QEL_NOTICE, 0, "went on: scan file failed %d", trav.scanFileFailed ? 1 : 0);
  frame.Exit(trav.Run());
}

TEST(TraverseFrame, EachRuleForAFailedInit) {
  vtest::TempDir dir;
  const std::string config = dir.File("run.cfg");
  vtest::WriteFile(
      config, "traversal = { scanfile = { file = \"" + dir.File("absent.scan") + "\"; }; };\n");
  // End the run: at once, with 1, nothing walked.
  EXPECT_EXIT(StartWithMissingScanFile(KRVO10TRAVERSE_ENDRUN, config), ::testing::ExitedWithCode(1),
              "could not be loaded.*Program ended with \\(RC=1\\)");
  // Walk: the run goes on, Run refuses the walk and the failed list makes the run end with 1.
  EXPECT_EXIT(StartWithMissingScanFile(KRVO10TRAVERSE_WALK, config), ::testing::ExitedWithCode(1),
              "went on: scan file failed 1.*Volumes not walked.*Run incomplete.*\\(RC=1\\)");
}

// The run record of the hooks below.
struct CallLog {
  std::vector<std::string> calls;
};

int DefaultMedia(KRVO10TraverseControl&, CallLog& run) {
  run.calls.push_back("default");
  return 7;
}

int OuterMedia(KRVO10TraverseControl& trav, CallLog& run, const KRVO10TraverseHook& next) {
  run.calls.push_back("outer before");
  const int result = next(trav);
  run.calls.push_back("outer after " + std::to_string(result));
  return 1;
}

int LastMedia(KRVO10TraverseControl& trav, CallLog& run, const KRVO10TraverseHook& next) {
  run.calls.push_back("last");
  return next(trav) + 1;
}

void MediaMessage(KRVO10TraverseControl&, CallLog& run) { run.calls.push_back("message"); }

TEST(TraverseFrame, ChainedHooksRunAroundTheOnesTheyReplace) {
  KRVO10TraverseControl trav;
  CallLog run;
  trav.MediaProc = KRVO10TraverseBind(run, DefaultMedia);
  KRVO10TraveseVolumes_Chain(trav.MediaProc, KRVO10TraverseBind(run, OuterMedia));
  // A second chain wraps the first: each link reaches the one it replaced.
  KRVO10TraveseVolumes_Chain(trav.MediaProc, KRVO10TraverseBind(run, LastMedia));
  trav.MediaProc_Message = KRVO10TraverseBind(run, MediaMessage);
  EXPECT_EQ(trav.MediaProc(trav), 2);
  trav.MediaProc_Message(trav);
  EXPECT_EQ(run.calls, (std::vector<std::string>{"last", "outer before", "default", "outer after 7",
                                                 "message"}));
}

int MarkUpdate(KRVO10VolumeUpdate&, std::string& mark, QelBatchControl*) {
  mark += "edited";
  return 1;
}

int ScratchUpdate(KRVO10VolumeUpdate& update, QelBatchControl*) {
  update.body.setFlags(update.body.flags() | KRVO10FlagScratch);
  return 1;
}

TEST(TraverseFrame, AnEditReceivesItsArgument) {
  KRVO10TraverseControl trav;
  KRVO10VolumeUpdate update{};
  // The slot as a program may replace it: it hands the edit the argument it was given.
  trav.UpdateVolume = [&update](KRVO10TraverseControl&, const KRVO10VolumeEdit& edit) {
    return edit(update, nullptr) + 1;
  };
  std::string mark = "was ";
  EXPECT_EQ(KRVO10TraverseUpdate(trav, MarkUpdate, mark), 2);
  EXPECT_EQ(mark, "was edited");
  // An edit without an argument reaches the record the slot gives.
  EXPECT_EQ(KRVO10TraverseUpdate(trav, ScratchUpdate), 2);
  EXPECT_EQ(update.body.flags(), KRVO10FlagScratch);
}

}  // namespace
