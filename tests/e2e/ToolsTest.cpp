// The text tools end to end: input on standard input, output and exit code checked.
#include <dirent.h>
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "Harness.h"

using namespace vtest;

namespace {

// Runs a tool with the variables that change its behaviour removed, so the settings of the
// caller's shell cannot alter a result. A test that wants one of them passes it in env.
RunResult Tool(const std::string& name, const std::vector<std::string>& args,
               const std::string& input, const std::map<std::string, std::string>& env = {}) {
  RunOptions o;
  o.args = args;
  o.stdinData = input;
  o.env = env;
  o.unsetEnv = {"KRVODELIMITER", "KRVOCHOMP",   "KRVOVARFILE",
                "KRVOSTDERRDIR", "KRVOLOGSEAL", "KRVOSLACKURL"};
  return RunProgram(name, o);
}

// Runs a program with its log written to a per-run file and returns the log.
std::string LogOfRun(const TempDir& dir, const std::string& program, const std::string& input) {
  RunResult r = Tool(program, {}, input, {{"KRVOSTDERRDIR", dir.path()}});
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  DIR* d = opendir(dir.path().c_str());
  std::string log;
  // Takes the file whose name begins with the program's name. With several such files the last one
  // in directory order wins, so a directory must hold one run of a program at most.
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.rfind(program, 0) == 0) log = ReadFile(dir.File(name));
  }
  closedir(d);
  return log;
}

// Puts the byte order mark FF FE first and a zero byte after each character. This is right for
// ASCII text only, as bytes from 0x80 up would need a real conversion.
std::string Utf16le(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

}  // namespace

TEST(KRVO10CRC, VerifiesLogsAndRejectsTampering) {
  TempDir dir;
  std::string log = LogOfRun(dir, "KRVO10SingleSpace", "a  b\n");
  ASSERT_NE(log.find("CRC values for this session: 0x"), std::string::npos) << log;
  // This is the position of the text, not of its line: the message prefix of 17 characters comes
  // before it. The offsets below depend on that.
  const size_t crcLine = log.find("CRC values");
  std::string changed = log;
  // Flips the lowest bit of the third letter, which turns "Process" into "Prncess". The length
  // stays the same, so only the content can give the change away.
  changed[log.find("Process ID") + 2] ^= 1;
  std::string removed = log;
  // Removes one whole line including its newline, so that the rest is still a well-formed log.
  removed.erase(log.find("QVM002N"), log.find('\n', log.find("QVM002N")) + 1 - log.find("QVM002N"));
  std::string forged = log;
  // The text up to and including "0x" has 31 characters, so this is the first digit of the CRC. It
  // is replaced by a digit that is sure to differ.
  forged.replace(crcLine + 31, 1, forged[crcLine + 31] == '1' ? "2" : "1");
  // A line after the closing lines begins another run, which has no CRC line.
  std::string afterCrc = log + "QVM000N-00:00:00 appended after the signature\n";
  std::string other = LogOfRun(dir, "KRVO10Resolve", "x\n");
  // A second KRVO10SingleSpace log needs its own directory, because LogOfRun() finds the log by
  // the program's name.
  TempDir thirdDir;
  std::string third = LogOfRun(thirdDir, "KRVO10SingleSpace", "c   d\n");
  // Three runs appended to one log (2>>); each run's CRC line covers that run only.
  const std::string joined = log + other + third;
  // Changes the first "Process ID" at or after the position: log.size() reaches the second run,
  // and adding other.size() reaches the third.
  auto changeAt = [&](size_t at) {
    std::string s = joined;
    s[s.find("Process ID", at) + 2] ^= 1;
    return s;
  };
  // A run killed before its Exit has no CRC line: the next run's CRC line cannot cover it.
  const std::string killed = log.substr(0, crcLine - 17);
  std::string closingChanged = joined;
  // The label has 25 characters, so this changes the first digit of the number, and a digit with
  // its lowest bit flipped is still a digit. The line comes after the CRC line and is not covered
  // by it, so all three runs still verify.
  closingChanged[joined.find("Number of bytes written: ") + 25] ^= 1;
  // A line is examined in reads of 599 bytes: a CRC line that starts a read counts even inside
  // a long line. Extra bytes change the chain, so such a line is found and fails.
  auto atRead = [&](size_t before) {
    // The padding goes between the prefix and the CRC text. With 599 bytes the text starts at 17 +
    // 599 = 616, which is 17 bytes into the second read, just where it stands in a real CRC line.
    // With 598 it is one byte short of that and is not recognised, so the run counts as having no
    // CRC line.
    return log.substr(0, crcLine) + std::string(before, 'x') + log.substr(crcLine);
  };
  std::string padding;
  while (padding.size() + crcLine < 65536 - 200) padding += std::string(99, 'p') + "\n";
  padding += std::string(65536 - 10 - crcLine - padding.size() - 1, 'p') + "\n";

  // The three counts after the exit code are the expected OK, Error and Missing lines; noRun is 1
  // when the input holds no run at all. A run killed in the middle is joined to the next one and
  // gives a single error, while one killed at the end is reported as missing its CRC line.
  struct Case {
    const char* name;
    std::string input;
    int exitCode;
    int oks;
    int errors;
    int missing = 0;
    int noRun = 0;
  } cases[] = {
      {"intact", log, 0, 1, 0},
      {"one byte changed", changed, 1, 0, 1},
      {"line removed", removed, 1, 0, 1},
      {"forged CRC line", forged, 1, 0, 1},
      {"line appended after the closing lines", afterCrc, 1, 1, 0, 1},
      {"three runs appended", joined, 0, 3, 0},
      {"byte changed in the second run", changeAt(log.size()), 1, 2, 1},
      {"byte changed in the last run", changeAt(log.size() + other.size()), 1, 2, 1},
      {"closing lines of the first run changed", closingChanged, 0, 3, 0},
      {"killed run in the middle", log + killed + third, 1, 1, 1},
      {"killed run at the end", log + other + killed, 1, 2, 0, 1},
      {"killed run only", killed, 1, 0, 0, 1},
      {"no CRC line", "QVM000N-00:00:00 hello\n", 1, 0, 0, 1},
      {"CRC line at a read boundary of a long line", atRead(599), 1, 0, 1},
      {"CRC line inside a read of a long line", atRead(598), 1, 0, 0, 1},
      {"CRC line across input blocks, lines before the banner", padding + log, 1, 0, 1},
      {"long input without a newline", std::string(3 << 20, 'x'), 1, 0, 0, 1},
      {"empty input", "", 1, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    RunResult r = Tool("KRVO10CRC", {}, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.Describe();
    auto count = [&](const std::string& what) {
      int n = 0;
      // The search goes on one character after each hit, so several results in one log are counted
      // separately.
      for (size_t at = r.err.find(what); at != std::string::npos; at = r.err.find(what, at + 1))
        ++n;
      return n;
    };
    EXPECT_EQ(count(" CRC OK"), c.oks) << c.name;
    EXPECT_EQ(count(" CRC Error"), c.errors) << c.name;
    EXPECT_EQ(count(" CRC Missing"), c.missing) << c.name;
    // Error messages have "E-" in their number. Taking away the CRC errors and the missing lines
    // leaves the other errors, and the only one allowed is the message for input without a run.
    EXPECT_EQ(count("E-") - c.errors - c.missing, c.noRun) << c.name;
    EXPECT_EQ(count(" No run found in the input"), c.noRun) << c.name;
    EXPECT_EQ(r.err.find("Program Complete"), std::string::npos) << c.name;
  }
}

// A log one run wrote verifies whatever that run logged: lines before its banner, a value that
// reads like a banner, and runs appended to one another.
TEST(KRVO10CRC, EveryGenuineLogVerifies) {
  TempDir dir;
  // Takes the log from standard error and does not look at the end code, since a run that fails
  // also has to leave a log that verifies. The closing line must be there, as a run cut off
  // earlier would have no CRC line.
  auto logOf = [&](const std::string& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env) {
    RunResult r = Tool(program, args, "a  b\n", env);
    EXPECT_NE(r.err.find("Program ended with (RC="), std::string::npos) << r.Describe();
    return r.err;
  };
  const std::string plain = logOf("KRVO10SingleSpace", {}, {});
  const std::string other = logOf("KRVO10Resolve", {}, {});
  struct Case {
    const char* name;
    std::string log;
    // Shows that a case really produced the situation it is named for: an error or information
    // message (QVM000E, QVM000I) ahead of the banner, or the usual QVM001N.
    const char* firstLine;  // how the log begins
    int oks;
  } cases[] = {
      {"KRVOSTDERRDIR names a missing directory",
       logOf("KRVO10SingleSpace", {}, {{"KRVOSTDERRDIR", dir.File("missing")}}), "QVM000E-", 1},
      {"started by inetd", logOf("KRVO10SingleSpace", {}, {{"KRVOINETD", "1"}}), "QVM000I-", 1},
      {"both",
       logOf("KRVO10Resolve", {}, {{"KRVOSTDERRDIR", dir.File("missing")}, {"KRVOINETD", "1"}}),
       "QVM000E-", 1},
      {"a value that reads like a banner",
       logOf("KRVO10Sync", {"-d", "x Vellamorn Batch Suite 1.0", "-M"}, {}), "QVM001N-", 1},
      {"two runs appended", plain + other, "QVM001N-", 2},
      {"a run logging before its banner appended to another",
       plain + logOf("KRVO10SingleSpace", {}, {{"KRVOINETD", "1"}}), "QVM001N-", 2},
  };
  for (const Case& c : cases) {
    // Checked before the verification, because a log that began in the usual way would pass
    // without testing anything new.
    EXPECT_EQ(c.log.rfind(c.firstLine, 0), 0u) << c.name << "\n" << c.log;
    RunResult r = Tool("KRVO10CRC", {}, c.log);
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.err << "\n" << c.log;
    int oks = 0;
    for (size_t at = r.err.find(" CRC OK"); at != std::string::npos;
         at = r.err.find(" CRC OK", at + 1))
      ++oks;
    EXPECT_EQ(oks, c.oks) << c.name;
    EXPECT_EQ(r.err.find("CRC Error"), std::string::npos) << c.name;
    EXPECT_EQ(r.err.find("CRC Missing"), std::string::npos) << c.name;
  }
}

TEST(KRVO10CRC, SealSettingMustMatchTheWriter) {
  TempDir dir;
  // The log is written with KRVOLOGSEAL unset, so it carries the built-in setting. The first value
  // below is equal to that setting and verifies, the second differs, and the third is not a
  // hexadecimal number and is refused.
  std::string log = LogOfRun(dir, "KRVO10SingleSpace", "x\n");
  EXPECT_EQ(Tool("KRVO10CRC", {}, log, {{"KRVOLOGSEAL", "9E3779"}}).exitCode, 0);
  EXPECT_EQ(Tool("KRVO10CRC", {}, log, {{"KRVOLOGSEAL", "000001"}}).exitCode, 1);
  EXPECT_EQ(Tool("KRVO10CRC", {}, log, {{"KRVOLOGSEAL", "xyz"}}).exitCode, 1);
}

TEST(KRVO10CSV2Fixed, ConvertsBothArgumentForms) {
  // The plain form takes pairs of start and width, one pair for each field in order. With 0 5 6 3,
  // "ab" fills columns 0 to 4 and "cdefgh" is cut to three characters at column 6, which gives
  // "ab", four blanks and "cde". The enhanced form is field:start:width, with fields counted from
  // 1, so 2:0:3 puts the second field first. A field that the record lacks leaves blanks.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::map<std::string, std::string> env;
    std::string out;
  } cases[] = {
      {"plain", {"0", "5", "6", "3"}, "ab,cdefgh\n", {}, "ab    cde\n"},
      {"missing field stays blank", {"0", "2", "3", "2"}, "abc\n", {}, "ab   \n"},
      {"enhanced", {"2:0:3", "1:4:2"}, "xy,abcd\n", {}, "abc xy\n"},
      {"column 612 accepted", {"612:0:2", "1:3:1"}, "z\n", {}, "   z\n"},
      {"quoted field", {"0", "4", "5", "3"}, "\"a,b\",c\r\n", {}, "a,b  c  \n"},
      {"tab", {"0", "2", "2", "2"}, "a\tb\n", {{"KRVODELIMITER", "tab"}}, "a b \n"},
      {"semi-colon", {"0", "2", "2", "2"}, "a;b\n", {{"KRVODELIMITER", "Semi-Colon"}}, "a b \n"},
      {"colon", {"0", "2", "2", "2"}, "a:b\n", {{"KRVODELIMITER", "COLON"}}, "a b \n"},
      {"space", {"0", "2", "2", "2"}, "a b\n", {{"KRVODELIMITER", "space"}}, "a b \n"},
      {"UTF-16 input", {"0", "2", "2", "2"}, Utf16le("a,b\nc,d\n"), {}, "a b \nc d \n"},
  };
  for (const Case& c : cases) {
    RunResult r = Tool("KRVO10CSV2Fixed", c.args, c.input, c.env);
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.Describe();
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

TEST(KRVO10CSV2Fixed, RefusesBadArgumentsAndInput) {
  // One number more than the 1224 allowed, which is a start and a width for each of the 612
  // columns.
  std::vector<std::string> tooMany(1225, "1");
  // The cases with \x1b check that a control character from the environment or an argument is
  // shown in the log as visible text and not passed to the terminal. The last input has 700 commas
  // and so 701 fields, over the limit of 612.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::map<std::string, std::string> env;
    int exitCode;
    const char* message;
  } cases[] = {
      {"unknown delimiter", {"0", "1"}, "a\n", {{"KRVODELIMITER", "pipe"}}, 1, "Unknown delimiter"},
      {"delimiter name escaped in the log",
       {"0", "1"},
       "a\n",
       {{"KRVODELIMITER", "p\x1b[31m"}},
       1,
       "Requested alternate delimiter: p\\x1b[31m"},
      {"argument escaped in the log", {"0", "1\x1b"}, "a\n", {}, 1, "Argument 2 ('1\\x1b')"},
      // Refused arguments of the enhanced form are argument errors like those of the plain form.
      {"column 613",
       {"613:3:2", "1:0:1"},
       "a\n",
       {},
       1,
       "Argument 613 exceeds the maximum column value of 612"},
      {"column 0",
       {"0:1:1", "1:0:1"},
       "a\n",
       {},
       1,
       "Argument 0 exceeds the maximum column value of 612"},
      {"two elements", {"1:0:1", "2:5"}, "a,b\n", {}, 1, "Argument 2 does not have 3 elements"},
      {"too many numbers", tooMany, "a\n", {}, 1, "At most 1224 numbers"},
      {"not a number", {"0", "x"}, "a\n", {}, 1, "is not a decimal number"},
      {"huge width", {"0", "4000000000"}, "a\n", {}, 1, "exceeds the limit"},
      {"more fields than columns",
       {"0", "1"},
       std::string(700, ',') + "\n",
       {},
       1,
       "has more than 612 fields"},
  };
  for (const Case& c : cases) {
    RunResult r = Tool("KRVO10CSV2Fixed", c.args, c.input, c.env);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.Describe();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    // A refused run must not leave part of a result behind, since a later step could take it for
    // the whole.
    if (c.exitCode == 1) {
      EXPECT_EQ(r.out, "") << c.name;
    }
  }
}

TEST(KRVO10CSV2Fixed, StatisticsModeReportsLengthsAndUsage) {
  RunOptions o;
  // Without arguments the tool reports on its input instead of converting it. Each line gives the
  // column number, the shortest and the longest value and the heading. The heading counts as well:
  // the third column has values of 0 and 1 characters, but its longest is the 4 of "Note".
  o.stdinData = "Name,Id,Note\nalpha,7,\nbe,12345,x\n";
  o.env = {{"KRVOREPORTFORMAT", "CSV"}};
  o.unsetEnv = {"KRVODELIMITER"};
  RunResult r = RunProgram("KRVO10CSV2Fixed", o);
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_NE(r.out.find("0,2,5,Name"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1,1,5,Id"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2,0,4,Note"), std::string::npos) << r.out;
  // The suggestion leaves one blank between columns: widths 5, 5 and 4 give the starts 0, 0 + 5 +
  // 1 = 6 and 6 + 5 + 1 = 12.
  const std::string usage =
      "\n Suggested Usage:\n\n \t" + BinPath("KRVO10CSV2Fixed") + " 0 5 6 5 12 4\n";
  EXPECT_NE(r.out.find(usage), std::string::npos) << r.out;
}

TEST(KRVO10Page2CSV, CollectsValuesPerPage) {
  // A page ends at its "Page" line, so the values belong to the mark that follows them. The second
  // page has two volumes, of which the last one counts, and the third has none. The text after the
  // last mark still makes a row of its own.
  const std::string report =
      "Volume: A00001\n"
      "Slot:   17\n"
      "   Page 1\n"
      "Volume: A00002\n"
      "Volume: A00003, spare\n"
      "   Page 2\n"
      "   Page 3\n"
      "Volume: \"last\"\n";
  // KRVOCHOMP removes that many characters from the front of a value found: 8 is the length of
  // "Volume: " and of "Slot:" with its three blanks. Quotes are added afterwards, so they are not
  // counted. A count beyond the line's length leaves an empty value, which stays distinct from
  // <UNDEFINED> for a value that was not on the page.
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string out;
  } cases[] = {
      {"plain",
       {},
       "Volume: A00001,Slot:   17,\n"
       "\"Volume: A00003, spare\",<UNDEFINED>,\n"
       "<UNDEFINED>,<UNDEFINED>,\n"
       "\"Volume: \"\"last\"\"\",<UNDEFINED>,\n"},
      {"chomp",
       {{"KRVOCHOMP", "8"}},
       "A00001,17,\n\"A00003, "
       "spare\",<UNDEFINED>,\n<UNDEFINED>,<UNDEFINED>,\n\"\"\"last\"\"\",<UNDEFINED>,\n"},
      {"empty chomp is none",
       {{"KRVOCHOMP", ""}},
       "Volume: A00001,Slot:   17,\n"
       "\"Volume: A00003, spare\",<UNDEFINED>,\n"
       "<UNDEFINED>,<UNDEFINED>,\n"
       "\"Volume: \"\"last\"\"\",<UNDEFINED>,\n"},
      {"chomp longer than the line",
       {{"KRVOCHOMP", "40"}},
       ",,\n,<UNDEFINED>,\n<UNDEFINED>,<UNDEFINED>,\n,<UNDEFINED>,\n"},
  };
  for (const Case& c : cases) {
    // The first pattern marks the page and the others become the columns, in the order given.
    RunResult r = Tool("KRVO10Page2CSV", {"*Page *", "Volume:*", "Slot:*"}, report, c.env);
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.Describe();
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

TEST(KRVO10Page2CSV, RefusesAChompCountThatIsNotANumber) {
  // Covers a sign, plain text, a number with text after it, and 4294967296, which is one more than
  // 32 bits can hold. A wrapped value would become 0 and go unnoticed.
  for (const char* chomp : {"-1", "abc", "8x", "4294967296"}) {
    RunResult r = Tool("KRVO10Page2CSV", {"*Page *", "Volume:*"}, "Volume: A1\n   Page 1\n",
                       {{"KRVOCHOMP", chomp}});
    EXPECT_EQ(r.exitCode, 1) << chomp << "\n" << r.Describe();
    EXPECT_EQ(r.out, "") << chomp;
    EXPECT_NE(r.err.find("KRVOCHOMP is not a decimal number from 0 to 4294967295"),
              std::string::npos)
        << chomp << "\n"
        << r.err;
  }
}

TEST(KRVO10Page2CSV, ChecksTheArgumentCount) {
  // The counts in both messages include the program's own name: one argument is reported as 2 and
  // 128 as 129. The most that can be passed is therefore 127.
  RunResult few = Tool("KRVO10Page2CSV", {"x"}, "");
  EXPECT_EQ(few.exitCode, 1);
  EXPECT_NE(few.err.find("You must specify 3 or more arguments (not 2)"), std::string::npos);
  RunResult many = Tool("KRVO10Page2CSV", std::vector<std::string>(128, "p"), "");
  EXPECT_EQ(many.exitCode, 1);
  EXPECT_NE(many.err.find("You must specify no more than 128 or more arguments (not 129)"),
            std::string::npos);
}

TEST(KRVO10SingleSpace, CollapsesBlankRunsAndKeepsGroups) {
  // A run of blanks becomes one delimiter. A group is copied with its blanks and followed by a
  // delimiter of its own, so the blanks after it add a second: "Slot Number   17" becomes "Slot
  // Number,,17". A group pattern takes the longest match, so "*Total" runs on to the "Total"
  // within "Totals" and leaves the "s" as separate text.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string out;
  } cases[] = {
      {"blank delimiter", {}, "a   b    c\n", "a b c\n"},
      {"comma delimiter", {"-d", ","}, "a   b    c\n", "a,b,c\n"},
      {"leading blanks", {"-d", ","}, "   a\n", ",a\n"},
      {"tab is not a blank", {"-d", ","}, "a\t\tb\n", "a\t\tb\n"},
      {"group kept whole",
       {"-d", ",", "-g", "Slot Number"},
       "Slot Number   17\n",
       "Slot Number,,17\n"},
      {"group pattern", {"-d", ";", "-g", "Vol+([0-9])"}, "Vol12  x  Vol3\n", "Vol12;;x;Vol3;\n"},
      {"no final newline", {"-d", ","}, "a  b", "a,b"},
      // A group never takes the line end, DOS or not: its delimiter stays on its line.
      {"group to the line end",
       {"-d", ",", "-g", "Total*"},
       "Total   12\nTotal  3\r\n  x\n",
       "Total   12,\nTotal  3,\r\n,x\n"},
      {"group up to its last character",
       {"-d", ",", "-g", "*Total"},
       "x Total  Totals  y\n",
       "x Total  Total,s,y\n"},
  };
  for (const Case& c : cases) {
    RunResult r = Tool("KRVO10SingleSpace", c.args, c.input);
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.Describe();
    EXPECT_EQ(r.out, c.out) << c.name;
  }
  // An unknown option ends with 1 instead of being ignored.
  RunResult bad = Tool("KRVO10SingleSpace", {"-x"}, "a\n");
  EXPECT_EQ(bad.exitCode, 1) << bad.Describe();
}

TEST(KRVO10Resolve, ExpandsVariablesEnvironmentAndDates) {
  TempDir dir;
  WriteFile(dir.File("vars.cfg"),
            "variable = {\n"
            "  site = { value = \"vault-1\"; };\n"
            "  when = { type = \"date\"; date = \"2021-03-04\"; format = \"%Y/%m/%d\"; };\n"
            "};\n");
  // A dot directly after a variable's name ends the name and is dropped, so "$site.cfg" gives
  // "vault-1cfg", while a slash or a semicolon stays. An unknown variable is left as written, but
  // an unset environment name is replaced by a visible BADENV mark. The strings with a NUL byte
  // give their lengths, 17 and 21, because a plain literal would end at that byte.
  struct Case {
    const char* name;
    std::string input;
    std::string out;
  } cases[] = {
      {"variable", "site=$site/x $site.cfg\n", "site=vault-1/x vault-1cfg\n"},
      {"environment", "home=%VELLA_HOME;\n", "home=/h/x;\n"},
      {"unset environment", "%VELLA_NOT_SET\n", "***BADENV:VELLA_NOT_SET***\n"},
      {"unknown variable", "$nothing here\n", "$nothing here\n"},
      {"date variable", "on $when\n", "on 2021/03/04\n"},
      {"DOS line ends", "a\r\nb\r\n", "a\nb\n"},
      {"UTF-16", Utf16le("$site\n"), "vault-1\n"},
      {"NUL byte is copied", std::string("$site\0$site\nnext\n", 17),
       std::string("vault-1\0vault-1\nnext\n", 21)},
      {"over-long line is kept whole", std::string(10300, 'y') + "\nnext\n",
       std::string(10300, 'y') + "\nnext\n"},
  };
  for (const Case& c : cases) {
    RunResult r = Tool("KRVO10Resolve", {}, c.input,
                       {{"KRVOVARFILE", dir.File("vars.cfg")}, {"VELLA_HOME", "/h/x"}});
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.Describe();
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

// The variable file layouts that the README shows are the ones that expand.
TEST(KRVO10Resolve, VariableFileLayoutOfTheReadme) {
  const std::string readme = ReadFile(SourcePath("README.md"));
  // Returns the text between the backquote before start and the next one. When the text is not
  // found it records the failure and returns an empty string, as the position could not be used to
  // go on.
  auto example = [&](const std::string& start) {
    const size_t at = readme.find("`" + start);
    EXPECT_NE(at, std::string::npos) << start;
    if (at == std::string::npos) return std::string();
    return readme.substr(at + 1, readme.find('`', at + 1) - at - 1);
  };
  const std::string layout = example("variable = {");
  const std::string date = example("d = { type");
  TempDir dir;
  WriteFile(dir.File("layout.cfg"), layout + "\n");
  // The README shows the date variable alone, so the enclosing group is added here. The layout
  // example already has it.
  WriteFile(dir.File("date.cfg"), "variable = { " + date + " };\n");
  // A shorter form that looks plausible but is not supported: $x must come out unchanged.
  WriteFile(dir.File("guess.cfg"), "variable = { x = \"v\"; };\n");
  // The date example is yesterday.
  const time_t yesterday = time(nullptr) - 86400;
  tm day{};
  gmtime_r(&yesterday, &day);
  char expected[32];
  strftime(expected, sizeof expected, "%d/%m/%Y\n", &day);
  struct Case {
    const char* file;
    std::string input;
    std::string out;
  } cases[] = {
      {"layout.cfg", "[$x]\n", "[\u2026]\n"},
      {"date.cfg", "$d\n", expected},
      {"guess.cfg", "[$x]\n", "[$x]\n"},
  };
  for (const Case& c : cases) {
    RunOptions o;
    o.stdinData = c.input;
    o.env = {{"KRVOVARFILE", dir.File(c.file)}, {"TZ", "UTC"}};
    RunResult r = RunProgram("KRVO10Resolve", o);
    EXPECT_EQ(r.exitCode, 0) << c.file << "\n" << r.Describe();
    EXPECT_EQ(r.out, c.out) << c.file;
  }
}

TEST(KRVO10Resolve, LongExpansionIsKeptWhole) {
  const std::string big(6000, 'x');
  // The input line is short, but its result has 6000 + 1 + 6000 = 12001 characters, more than the
  // tool reads at once. The lines around it must come out whole as well.
  RunResult r = Tool("KRVO10Resolve", {}, "ok\n%BIG %BIG\nnext\n", {{"BIG", big}});
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.out, "ok\n" + big + " " + big + "\nnext\n");
}

// Lines longer than a tool reads at once: the tools that go through a line in order keep every
// byte, also of a blank run, a group or a reference across the read limit; the tools that need
// a whole line say so and end with 1.
TEST(TextTools, OverLongLines) {
  TempDir dir;
  WriteFile(dir.File("vars.cfg"), "variable = { site = { value = \"vault-1\"; }; };\n");
  // One read takes 10239 characters, which is why the case of twice the limit has 20478. Two of
  // the four blanks at 10237 to 10240 fall into the first read and two into the second, and they
  // must still become a single comma.
  const std::string a(10237, 'a');  // a blank run from 10237 to 10240 crosses the read limit
  const std::string tail(4760, 'b');
  const std::string x(10234, 'x');  // "Slot Number" from 10234 to 10244
  const std::string y(10236, 'y');  // "$site" from 10236 to 10240
  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::string out;  // checked when the run ends with 0
  } cases[] = {
      {"blank run across the limit",
       "KRVO10SingleSpace",
       {"-d", ","},
       a + "    " + tail + "\nx  y\n",
       0,
       a + "," + tail + "\nx,y\n"},
      {"group across the limit",
       "KRVO10SingleSpace",
       {"-d", ",", "-g", "Slot Number"},
       x + "Slot Number   17\r\n",
       0,
       x + "Slot Number,,17\r\n"},
      {"line of twice the limit without a newline",
       "KRVO10SingleSpace",
       {},
       std::string(20478, 'z'),
       0,
       std::string(20478, 'z')},
      {"reference across the limit",
       "KRVO10Resolve",
       {},
       y + "$site " + tail + "\r\nnext\n",
       0,
       y + "vault-1 " + tail + "\nnext\n"},
      {"line longer than CSV2Fixed reads",
       "KRVO10CSV2Fixed",
       {"0", "3"},
       "abc\n" + std::string(10300, 'c') + "\n",
       1,
       ""},
      {"line longer than Page2CSV reads",
       "KRVO10Page2CSV",
       {"*Page*", "V*"},
       "V" + std::string(1100, 'v') + "\nPage 1\n",
       1,
       ""},
  };
  for (const Case& c : cases) {
    RunResult r = Tool(c.program, c.args, c.input, {{"KRVOVARFILE", dir.File("vars.cfg")}});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.Describe() << r.err.substr(0, 2000);
    // Compared with EXPECT_TRUE so that a failure prints the two sizes and not two lines of many
    // thousand characters.
    if (c.exitCode == 0) {
      EXPECT_TRUE(r.out == c.out) << c.name << ": " << r.out.size() << " bytes, not "
                                  << c.out.size();
      EXPECT_EQ(r.err.find("is longer than"), std::string::npos) << c.name;
    } else {
      // The output of these runs is not compared, as records before the long line may already have
      // been written. The message and the end code are what tell the caller that the result is
      // incomplete.
      EXPECT_NE(r.err.find("is longer than"), std::string::npos) << c.name;
    }
  }
}
