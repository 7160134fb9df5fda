// Every program's output is checked (a lost write fails the run) and Ctrl-C ends a busy run
// promptly with whole output lines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Harness.h"
#include "ToolStandin.h"

using namespace vtest;

namespace {

// Runs program with its standard output on /dev/full.
RunResult RunIntoFullDevice(const std::string& program, const std::vector<std::string>& args,
                            const std::string& input, const std::string& cwd = "",
                            const std::vector<std::string>& before = {},
                            const std::map<std::string, std::string>& env = {}) {
  RunOptions o;
  o.env = env;
  o.args = {"-c", "exec \"$0\" \"$@\" > /dev/full", BinPath(program)};
  o.args.insert(o.args.end(), before.begin(), before.end());
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.stdinData = input;
  o.cwd = cwd;
  o.unsetEnv = {"KRVODELIMITER", "KRVOCHOMP",    "KRVOVARFILE",
                "KRVOSTDERRDIR", "KRVOSLACKURL", "KRVOSERVERPROXY"};
  return RunProgram("/bin/sh", o);
}

}  // namespace

TEST(CheckedOutput, StandardOutputOnAFullDeviceFailsTheRun) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {"KRVO10SingleSpace", {}, "a  b\n"},
      {"KRVO10Resolve", {}, "x\n"},
      {"KRVO10CSV2Fixed", {"0", "5"}, "ab,cd\n"},
      {"KRVO10CSV2Fixed", {}, "ab,cd\n"},  // the statistics report
      {"KRVO10Page2CSV", {"*END*", "*x*"}, "x\nEND\n"},
  };
  for (const Case& c : cases) {
    RunResult r = RunIntoFullDevice(c.program, c.args, c.input);
    EXPECT_EQ(r.exitCode, 1) << c.program << "\n" << r.Describe() << "\n" << r.err;
    EXPECT_NE(r.err.find("E-"), std::string::npos) << c.program;
    EXPECT_NE(r.err.find("Write to standard output failed (No space left on device)"),
              std::string::npos)
        << c.program << "\n"
        << r.err;
    EXPECT_NE(r.err.find("Program ended with (RC=1)"), std::string::npos) << c.program;
  }

  // Two server programs: the data-set list and the scan list that reconciliation reads.
  ToolStandin standin(FixturePath("dsn-basic.cfg"));
  const std::vector<std::string> logon = {"-S", standin.Logon()};
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"KRVO10DSN", "-C", "C001", "-M", "LTO5", "-V", "VOL001", "-l"},
        std::vector<std::string>{"KRVO10Inventory", "-R", "-V", "C001.*.*"}}) {
    RunResult r =
        RunIntoFullDevice(args[0], {args.begin() + 1, args.end()}, "", standin.dir(), logon);
    EXPECT_EQ(r.exitCode, 1) << args[0] << "\n" << r.Describe() << "\n" << r.err;
    EXPECT_NE(r.err.find("Write to standard output failed (No space left on device)"),
              std::string::npos)
        << args[0] << "\n"
        << r.err;
  }
}

// A message log that cannot be written is a failed run, whether it is standard error on a full
// device or the per-run file of KRVOSTDERRDIR on a filesystem that takes no more (here: a file
// size limit of one block).
TEST(CheckedOutput, AMessageLogThatCannotBeWrittenFailsTheRun) {
  struct Case {
    const char* name;
    const char* script;  // runs "$0" with its log in trouble
    bool runFile;
  } cases[] = {
      {"standard error on /dev/full", "exec \"$0\" 2> /dev/full", false},
      {"per-run file cut at 512 bytes", "trap '' XFSZ; ulimit -f 1; exec \"$0\"", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunOptions o;
    o.args = {"-c", c.script, BinPath("KRVO10SingleSpace")};
    o.stdinData = "a  b\n";
    o.unsetEnv = {"KRVOSTDERRDIR", "KRVOSLACKURL", "KRVODELIMITER"};
    if (c.runFile) o.env = {{"KRVOSTDERRDIR", dir.path()}};
    RunResult r = RunProgram("/bin/sh", o);
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.Describe();
    if (c.runFile) {
      size_t files = 0;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++files;
        EXPECT_LE(std::filesystem::file_size(entry.path()), 512u) << c.name;
      }
      EXPECT_EQ(files, 1u) << c.name;
    }
  }
}

// Output large enough that the C library's buffer overflows in the middle of a write: the
// log names the real cause, whichever writer met it.
TEST(CheckedOutput, FullDeviceUnderLongOutputIsReportedAsNoSpace) {
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += "a  b,c  d\n";
  std::string wide;
  for (int row = 0; row < 40; ++row) {
    for (int column = 0; column < 400; ++column) wide += "value" + std::to_string(column) + ",";
    wide += "\n";
  }
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const std::string& input;
    const char* format;
  } cases[] = {
      {"KRVO10SingleSpace", {}, lines, "TEXT"},
      {"KRVO10CSV2Fixed", {"0", "5"}, lines, "TEXT"},
      {"KRVO10Page2CSV", {"*a*", "*a*"}, lines, "TEXT"},
      {"KRVO10CSV2Fixed", {}, wide, "TEXT"},  // the statistics report in each format
      {"KRVO10CSV2Fixed", {}, wide, "CSV"},
      {"KRVO10CSV2Fixed", {}, wide, "HTML"},
      {"KRVO10CSV2Fixed", {}, wide, "JSON"},
  };
  for (const Case& c : cases) {
    RunResult r =
        RunIntoFullDevice(c.program, c.args, c.input, "", {}, {{"KRVOREPORTFORMAT", c.format}});
    EXPECT_EQ(r.exitCode, 1) << c.program << " " << c.format << "\n" << r.err;
    EXPECT_NE(r.err.find("Write to standard output failed (No space left on device)"),
              std::string::npos)
        << c.program << " " << c.format << "\n"
        << r.err;
  }
}

TEST(CheckedOutput, LogThroughAPipeHasNoColourAndVerifies) {
  RunOptions o;
  o.args = {"-c", "\"$0\" < /dev/null 2>&1 >/dev/null | cat", BinPath("KRVO10SingleSpace")};
  o.unsetEnv = {"KRVOSTDERRDIR", "KRVOSLACKURL"};
  RunResult piped = RunProgram("/bin/sh", o);
  ASSERT_EQ(piped.exitCode, 0) << piped.Describe();
  EXPECT_EQ(piped.out.find('\033'), std::string::npos);
  RunOptions check;
  check.stdinData = piped.out;
  RunResult verified = RunProgram("KRVO10CRC", check);
  EXPECT_EQ(verified.exitCode, 0) << verified.err;
  EXPECT_NE(verified.err.find("CRC OK"), std::string::npos);
}

// A name planted where a fragment goes (a link, another's file, a FIFO) is replaced by a new
// file: never followed, written into or waited on.
TEST(CheckedOutput, DocBookFragmentsNeverReuseAPlantedName) {
  const char* kWhat[] = {"link", "file", "fifo"};
  for (const char* what : kWhat) {
    SCOPED_TRACE(what);
    TempDir dir;
    const std::string name = dir.File("KRVO10SingleSpace_options.xml");
    WriteFile(dir.File("victim"), "keep\n");
    struct stat planted {};
    if (std::string(what) == "link") {
      ASSERT_EQ(symlink(dir.File("victim").c_str(), name.c_str()), 0);
    } else if (std::string(what) == "file") {
      WriteFile(name, "keep\n");
      ASSERT_EQ(chmod(name.c_str(), 0666), 0);
      ASSERT_EQ(stat(name.c_str(), &planted), 0);
    } else {
      ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
    }
    RunOptions o;
    o.env = {{"DOCBOOK", "1"}};
    o.unsetEnv = {"KRVOSTDERRDIR", "KRVOSLACKURL"};
    o.cwd = dir.path();
    o.timeout = std::chrono::milliseconds(10000);
    RunResult r = RunProgram("KRVO10SingleSpace", o);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.File("victim")), "keep\n");
    struct stat info;
    ASSERT_EQ(lstat(name.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_NE(info.st_ino, planted.st_ino);
    EXPECT_EQ(info.st_mode & 0022, 0u);  // not the planted file's mode
    EXPECT_NE(ReadFile(name).find("<refsect1"), std::string::npos);
  }
}

// Ctrl-C at several moments of a busy run whose every line works out local dates in a zone with
// summer time: the run ends with 1 within a few seconds, its output holds whole lines only, and
// its log ends with the interrupt message.
TEST(Interrupt, BusyRunEndsPromptlyWithWholeLines) {
  TempDir dir;
  WriteFile(dir.File("vars.cfg"),
            "variable = {\n"
            "  when = { type = \"date\"; date = \"2021-03-04\"; format = \"%Y/%m/%d\"; };\n"
            "};\n");
  for (const char* delay : {"0.05", "0.3", "0.8"}) {
    RunOptions o;
    o.args = {"-c",
              // A background job starts with Ctrl-C ignored until the run sets its handler:
              // the delay counts from the run's first log line.
              "rm -f \"$2\"; yes 'at $when and $when' | \"$0\" > \"$1\" 2> \"$2\" & p=$!; "
              "while [ ! -s \"$2\" ]; do sleep 0.01; done; sleep \"$3\"; "
              "s=$(date +%s%N); kill -INT $p; wait $p; rc=$?; e=$(date +%s%N); "
              "echo \"$rc $(( (e - s) / 1000000 ))\"",
              BinPath("KRVO10Resolve"), dir.File("out"), dir.File("err"), delay};
    o.env = {{"TZ", "Europe/London"}, {"KRVOVARFILE", dir.File("vars.cfg")}};
    o.unsetEnv = {"KRVOSTDERRDIR", "KRVOSLACKURL"};
    o.timeout = std::chrono::milliseconds(20000);
    RunResult r = RunProgram("/bin/sh", o);
    ASSERT_FALSE(r.timedOut) << delay;
    int rc = -1;
    long milliseconds = -1;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "%d %ld", &rc, &milliseconds), 2) << r.out;
    EXPECT_EQ(rc, 1) << delay;
    EXPECT_LT(milliseconds, 3000) << delay;
    const std::string out = ReadFile(dir.File("out"));
    if (!out.empty()) {
      EXPECT_EQ(out.back(), '\n') << delay;
      const std::string first = "at 2021/03/04 and 2021/03/04\n";
      for (size_t at = 0; at < out.size(); at += first.size()) {
        ASSERT_EQ(out.compare(at, first.size(), first), 0) << delay << " at byte " << at;
      }
    }
    const std::string err = ReadFile(dir.File("err"));
    EXPECT_NE(err.find("I-"), std::string::npos);
    ASSERT_GE(err.size(), 39u);
    EXPECT_EQ(err.substr(err.size() - 38), "Control-C Entered Program Terminating\n") << delay;
    EXPECT_EQ(err.find("Program ended"), std::string::npos);
  }
}
