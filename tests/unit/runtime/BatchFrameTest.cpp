// The owning frame: the start from an options struct, what it closes and how the run ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "BatchTestSupport.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRange.h"
#include "QelOutput.h"
#include "QelServerArgs.h"

namespace {

// Records the order in which the frame closes it; Term is safe to call twice, as every owner's.
struct Closed {
  std::string name;
  std::vector<std::string>* order;
  int Term() {
    order->push_back(name);
    return 1;
  }
};

struct Options {
  QelServerArgs server;
  QelDateRange range;
  const char* serverText = "";
  const char* rangeText = "";
  const char* configFile = "";
  int count = 1;
  int flag = 0;

  std::vector<QelBatchArg> Table() {
    return {
        {'S', "Server", &serverText, QELBATCHARG_SERVER, {}, &server},
        {'R', "Date Range", &rangeText, QELBATCHARG_DATERANGE, {}, &range},
        {'c', "Configuration File", &configFile, QELBATCHARG_CONFIG, {}, nullptr},
        QelNumberEntry('n', "Count", count, 1, 9),
        {'f', "Flag", nullptr, 0, {}, &flag},
    };
  }
};

using Args = vtest::CommandLine;

TEST(BatchFrame, StartsFromTheOptionsWithTheDefaultsOfTheSuite) {
  vtest::TempDir dir;
  const std::string config = dir.File("run.cfg");
  vtest::WriteFile(config, "options = { };\n");
  {
    // A logon string gives only what it names; the rest is the suite's default.
    Options options;
    Args args({"-S", "other@", "-c", config, "-f", "-n", "7"});
    QelBatchFrame frame(args.argc(), args.argv.data(), options, "KRVO10Test", "tests the frame");
    EXPECT_STREQ(options.server.user, "other");
    EXPECT_STREQ(options.server.host, "127.0.0.1");
    EXPECT_STREQ(options.server.port, "5000");
    EXPECT_EQ(options.range.batch, frame.ctl);
    EXPECT_NE(options.range.flags & QEL_DATE_RANGE_UNSET, 0u);
    EXPECT_EQ(frame.batch.configurationLoaded, 1);  // the file of the QELBATCHARG_CONFIG entry
    EXPECT_EQ(options.flag, 1);
    EXPECT_EQ(options.count, 7);
    EXPECT_EQ(frame.End(0), 0);
  }
  Options options;
  Args args({});
  QelBatchFrame frame(args.argc(), args.argv.data(), options, "KRVO10Test", "tests the frame");
  EXPECT_STREQ(options.server.user, "batch");
  EXPECT_STREQ(options.server.password, "");
  EXPECT_EQ(frame.batch.configurationLoaded, 0);
  EXPECT_EQ(frame.End(0), 0);
}

// A program without options has no table: its start neither parses nor lists any.
TEST(BatchFrame, WithoutOptionsNothingIsParsed) {
  struct NoOptions {
    std::vector<QelBatchArg> Table() { return {}; }
  } none;
  Args args({"-x", "word"});
  testing::internal::CaptureStderr();
  {
    QelBatchFrame frame(args.argc(), args.argv.data(), none, "KRVO10Test", "frame");
    EXPECT_EQ(frame.batch.argumentTable, nullptr);
    EXPECT_EQ(frame.End(0), 0);
  }
  QelBatchFrame frame(args.argc(), args.argv.data(), "KRVO10Test", "frame");
  EXPECT_EQ(frame.End(0), 0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("Program Options"), std::string::npos) << log;
  EXPECT_EQ(log.find("Arguments parsed"), std::string::npos) << log;
  EXPECT_NE(log.find("Process ID"), std::string::npos) << log;
}

// Argument errors, a configuration file that cannot be read included, end the run in the start
// with the closing lines and 1.
TEST(BatchFrame, ArgumentErrorsEndTheRunInTheStart) {
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"-n", "10"}, {"-x"}, {"-c", "/nonexistent/run.cfg"}, {"word"}}) {
    Args args(bad);
    EXPECT_EXIT(
        {
          Options options;
          QelBatchFrame frame(args.argc(), args.argv.data(), options, "KRVO10Test", "frame");
          std::fputs("started\n", stderr);
          frame.Exit(0);
        },
        ::testing::ExitedWithCode(1), "Program ended with \\(RC=1\\)")
        << bad[0];
  }
}

// What the frame closes is closed once, the last registered first: owned records too.
TEST(BatchFrame, ClosesEachOnceTheLastRegisteredFirst) {
  Options options;
  Args args({});
  QelBatchFrame frame(args.argc(), args.argv.data(), options, "KRVO10Test", "frame");
  std::vector<std::string> order;
  Closed a{"a", &order}, c{"c", &order};
  frame.Close(a);
  Closed& b = frame.Own<Closed>();
  b = Closed{"b", &order};
  frame.Close(b);
  frame.AtEnd([&order] { order.push_back("step"); });
  frame.Close(c);
  frame.CloseAll();
  order.push_back("after");
  EXPECT_EQ(frame.End(0), 0);
  EXPECT_EQ(frame.End(0), 0);
  EXPECT_EQ(order, (std::vector<std::string>{"c", "step", "b", "a", "after"}));
}

// A frame made to end without the closing lines ends its start failures so too.
TEST(BatchFrame, QuietFrameEndsStartFailuresWithoutTheClosingLines) {
  Args args({"-n", "0"});
  EXPECT_EXIT(
      {
        Options options;
        QelBatchFrame frame(args.argc(), args.argv.data(), options, "KRVO10Test", "frame",
                            QelBatchFrame::kQuitOnStartFailure);
        frame.Exit(0);
      },
      ::testing::ExitedWithCode(1), "validated with 1 errors\n$");
}

void CloseAndQuit(int code, bool failure) {
  Options options;
  Args args({});
  QelBatchFrame frame(args.argc(), args.argv.data(), options, "KRVO10Test", "frame");
  Closed& closed = frame.Own<Closed>();
  static std::vector<std::string> order;
  closed = Closed{"closed", &order};
  frame.Close(closed);
  if (failure) frame.batch.RecordFailure(QELBATCH_UPDATE_REFUSED);
  frame.ctl->Print(QEL_NOTICE, 0, "quitting");
  frame.Quit(code);
}

// Quit closes and ends with the code as it is and no closing lines; a 0 after a recorded failure
// is still 1.
TEST(BatchFrame, QuitEndsWithTheCodeAsItIs) {
  EXPECT_EXIT(CloseAndQuit(5, true), ::testing::ExitedWithCode(5), "quitting\n$");
  EXPECT_EXIT(CloseAndQuit(0, false), ::testing::ExitedWithCode(0), "quitting\n$");
  EXPECT_EXIT(CloseAndQuit(0, true), ::testing::ExitedWithCode(1),
              "quitting\n.*Run incomplete.*Updates Refused\\(1\\).*\n$");
}

// A record that logs its closing.
struct Logged {
  QelBatchControl* ctl;
  const char* name;
  int Term() { return ctl->Print(QEL_NOTICE, 0, "closing %s", name); }
};

void CloseTwoAndExit(int code) {
  Options options;
  Args args({});
  QelBatchFrame frame(args.argc(), args.argv.data(), options, "KRVO10Test", "frame");
  Logged session{frame.ctl, "session"};
  Logged traversal{frame.ctl, "traversal"};
  frame.Close(session);
  frame.Close(traversal);
  frame.Exit(code);
}

TEST(BatchFrame, ExitClosesBeforeTheClosingLines) {
  EXPECT_EXIT(CloseTwoAndExit(2), ::testing::ExitedWithCode(2),
              "closing traversal.*closing session.*Program Complete.*Program ended with "
              "\\(RC=2\\)");
}

// A failed write to a device that is full, through the checked writer.
void WriteToFullDevice(const char* name) {
  FILE* full = std::fopen("/dev/full", "w");
  std::fputs(name, full);
  (void)QelOutput_Flush(full, name);  // the writer ends the run, or logs when it is ending
}

// Library code ends the run (a failed write, a signal) in a frame with three closers; the
// middle one fails a write of its own while the run ends.
[[noreturn]] void EndedByTheLibrary(const std::string& end, const std::string& marks) {
  Options options;
  Args args({});
  QelBatchFrame frame(args.argc(), args.argv.data(), options, "KRVO10Test", "frame");
  auto mark = [marks](const char* name) {
    FILE* file = std::fopen(marks.c_str(), "a");
    std::fputs(name, file);
    std::fclose(file);
  };
  frame.AtEnd([mark] { mark("a"); });
  frame.AtEnd([mark] {
    mark("b");
    WriteToFullDevice("closer output");
  });
  frame.AtEnd([mark] { mark("c"); });
  if (end == "write") {
    WriteToFullDevice("report");
  } else {
    raise(end == "SIGTERM" ? SIGTERM : SIGINT);
  }
  frame.ctl->Print(QEL_NOTICE, 0, "not reached");
  std::_Exit(5);
}

// Whatever ends the run, what the frame closes is closed once, the last opened first, before
// the closing lines (none after Ctrl-C); a closer whose write fails does not end the run again.
TEST(BatchFrame, RunsEndedByTheLibraryCloseOnce) {
  const struct {
    const char* end;
    const char* log;
  } cases[] = {
      {"write",
       "Write to report failed \\(No space left on device\\)\n.*Write to closer output failed.*"
       "Program Complete.*Program ended with \\(RC=1\\)\n$"},
      {"SIGTERM",
       "SIGTERM Received Program Terminating\n.*Write to closer output failed.*"
       "Program Complete.*Program ended with \\(RC=1\\)\n$"},
      {"SIGINT",
       "Control-C Entered Program Terminating\n.*Write to closer output failed \\(No space left "
       "on device\\)\n$"},
  };
  for (const auto& c : cases) {
    vtest::TempDir dir;
    const std::string marks = dir.File("marks");
    EXPECT_EXIT(EndedByTheLibrary(c.end, marks), ::testing::ExitedWithCode(1), c.log) << c.end;
    EXPECT_EQ(vtest::ReadFile(marks), "cba") << c.end;
  }
}

// Memory that cannot be had, asked for by new or by nothrow new. Under AddressSanitizer, whose
// allocator reports such a request itself, the rule's handler is called as new would call it.
void AskForTooMuchMemory(bool nothrow) {
  static char* volatile kept;
  static volatile size_t size = size_t{1} << 50;  // beyond any address space
#if defined(__SANITIZE_ADDRESS__)
  (void)nothrow;
  (void)size;
  std::get_new_handler()();
#else
  kept = nothrow ? new (std::nothrow) char[size] : new char[size];
#endif
  (void)kept;
}

void RunOutOfMemory(bool nothrow) {
  Options options;
  Args args({});
  QelBatchFrame frame(args.argc(), args.argv.data(), options, "KRVO10Test", "frame");
  Logged session{frame.ctl, "session"};
  frame.Close(session);
  AskForTooMuchMemory(nothrow);
  frame.ctl->Print(QEL_NOTICE, 0, "not reached");
  std::_Exit(5);
}

// Memory that cannot be had ends the run one way: a level-0 message, the closers, the closing
// lines and 1.
TEST(BatchFrame, OutOfMemoryEndsTheRunWithOne) {
  for (const bool nothrow : {false, true}) {
    EXPECT_EXIT(RunOutOfMemory(nothrow), ::testing::ExitedWithCode(1),
                "QVM000E-[0-9:]+ Out of memory\n.*closing session\n.*Program Complete.*"
                "Program ended with \\(RC=1\\)\n$")
        << "nothrow: " << nothrow;
  }
}

// End closes and returns the run's code without the closing lines: a recorded failure makes it 1.
TEST(BatchFrame, EndReturnsTheCodeOfTheRun) {
  Options options;
  Args args({});
  QelBatchFrame frame(args.argc(), args.argv.data(), options, "KRVO10Test", "frame");
  std::vector<std::string> order;
  Closed a{"a", &order};
  frame.Close(a);
  frame.batch.RecordFailure(QELBATCH_LIST_FAILED);
  EXPECT_EQ(frame.End(0), 1);
  EXPECT_EQ(order, std::vector<std::string>{"a"});
  EXPECT_EQ(frame.End(4), 4);
}

}  // namespace
