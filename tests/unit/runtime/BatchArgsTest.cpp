/*
 * Runs whole command lines through the option parser and checks four results together: the error
 * count, the bound variables, the flags on the table entries and the text of the log. Each test
 * builds a fresh ArgsProgram, adjusts defaults or entries, calls Parse once and then inspects the
 * outcome; the adjustments must come first because parsing reads them. Tables of cases use a new
 * program per case, so flags and log lines do not carry over. Files named by the cases belong to a
 * separate probe program that outlives the loop.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BatchArgsProgram.h"
#include "QelBatchArgsTyped.h"

namespace {

using batchtest::ArgsProgram;

TEST(BatchArgs, ListingInLetterOrderWithDefaults) {
  ArgsProgram p;
  EXPECT_EQ(p.Parse({"-v", "-V", "ABC*.*.*"}), 0u);
  // The table is built in the order V, S, c, R, o, v, but the listing is sorted by character code,
  // so capitals come before small letters. Options that were not given are listed with their
  // defaults, and the comparison is exact, so an extra log line fails the test.
  EXPECT_EQ(p.Texts(), (std::vector<std::string>{
                           "Parsing and validating command arguments",
                           "Program Options:",
                           "\t(R) Date Range=",
                           "\t(S) Server=batch@127.0.0.1:5000",
                           "\t(V) Volume Filter=ABC*.*.*",
                           "\t(c) Configuration File=",
                           "\t(o) Output Directory=.",
                           "\t(v) Verbose=true",
                           "Arguments parsed and validated with 0 errors",
                       }));
  EXPECT_EQ(p.verbose, 1);
  // This counts the table's entries without the closing one, not the options given: two were given
  // here, and six are expected.
  EXPECT_EQ(p.b.ctl.argumentCount, 6u);
  // Only a switch answers 1. V was given too but takes a value, and q is not in the table at all;
  // both give 0 rather than an error.
  EXPECT_EQ(p.b.ctl.GetBoolArg('v'), 1);
  EXPECT_EQ(p.b.ctl.GetBoolArg('V'), 0);
  EXPECT_EQ(p.b.ctl.GetBoolArg('q'), 0);
  EXPECT_EQ(p.dates.flags & QEL_DATE_RANGE_UNSET, QEL_DATE_RANGE_UNSET);
}

// A switch is listed as the run will use it: a program may preset its integer on.
TEST(BatchArgs, SwitchesAreListedWithTheValueTheRunUses) {
  struct Case {
    int preset;
    bool withObject;
    std::vector<std::string> args;
    const char* listed;
  } cases[] = {
      {1, true, {}, "\t(v) Verbose=true"},  // preset on, not given
      {1, true, {"-v"}, "\t(v) Verbose=true"},
      {0, true, {}, "\t(v) Verbose=false"},
      {0, true, {"-v"}, "\t(v) Verbose=true"},
      {0, false, {}, "\t(v) Verbose=false"},  // no integer: whether it was given
      {0, false, {"-v"}, "\t(v) Verbose=true"},
  };
  for (const Case& c : cases) {
    ArgsProgram p;
    p.verbose = c.preset;
    // Without an integer to read, the listing can only report whether the switch was given.
    if (!c.withObject) p.Entry('v').object = nullptr;
    EXPECT_EQ(p.Parse(c.args), 0u);
    EXPECT_TRUE(p.Logged(c.listed)) << c.listed << " preset " << c.preset << "\n" << p.b.Log();
  }
}

TEST(BatchArgs, ChecksCountErrors) {
  // The probe's temporary directory holds the paths used below, so it must live until the loop
  // ends.
  ArgsProgram probe;
  const std::string file = probe.File("present.cfg", "x");
  const std::string directory = probe.b.dir.path();
  // Repeated options are checked each time: the two absent files after -c count 2, although both
  // set the flag on the same entry. An unknown letter has no entry to flag, hence 0 in the last
  // column. For "garbage" the message is left empty, so just the count and the flag are checked.
  struct Case {
    std::vector<std::string> args;
    uint32_t errors;
    std::string message;  // logged when not empty
    char flagged;         // entry that carries the error flag, 0 for none
  } cases[] = {
      {{"-c", file, "-o", directory, "-R", "2021-09-18:2021-09-30"}, 0, "", 0},
      {{"-c", directory + "/absent.cfg"}, 1, "Argument -c is not a valid file", 'c'},
      {{"-o", directory + "/absent"}, 1, "Argument -o is not a valid directory", 'o'},
      {{"-o", file}, 1, "Argument -o is not a valid directory", 'o'},
      {{"-R", "garbage"}, 1, "", 'R'},
      {{"-z"}, 1, "Argument -z is not a valid option", 0},
      {{"-V"}, 1, "Argument -V requires a value", 'V'},
      {{"-c", "/absent", "-c", "/absent2"}, 2, "Argument -c is not a valid file", 'c'},
      {{"-v", "-z", "-y"}, 2, "Argument -y is not a valid option", 0},
      {{"-\n"}, 1, "Argument -\\n is not a valid option", 0},  // a line end stays on its line
  };
  for (const Case& c : cases) {
    ArgsProgram p;
    EXPECT_EQ(p.Parse(c.args), c.errors)
        << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
    if (!c.message.empty()) {
      EXPECT_TRUE(p.Logged(c.message)) << c.message;
    }
    if (c.flagged != 0) {
      EXPECT_TRUE(p.Entry(c.flagged).flags & QELBATCHARG_ERROR) << c.flagged;
    }
    // The summary has to be the last line, so nothing may be logged after it, and its number must
    // equal the returned count.
    std::vector<std::string> texts = p.Texts();
    EXPECT_EQ(texts.back(),
              "Arguments parsed and validated with " + std::to_string(c.errors) + " errors");
    const std::string log = p.b.Log();
    // Works both ways: an error must leave a message code ending in E, and a run without errors
    // must not contain one.
    EXPECT_EQ(log.find("E-") != std::string::npos, c.errors != 0);
  }
}

TEST(BatchArgs, IdentifierLongerThanItsFieldIsAnError) {
  // The limit is tested on both sides: the four characters of "ACME" fit, the five of "ACMEX" do
  // not. An empty value passes, because the length check does not make a value required.
  for (const auto& [value, errors] : std::vector<std::pair<std::string, uint32_t>>{
           {"", 0}, {"C1", 0}, {"ACME", 0}, {"ACMEX", 1}}) {
    ArgsProgram p;
    p.Entry('V').flags |= QELBATCHARG_ID4;
    EXPECT_EQ(p.Parse({"-V", value}), errors) << value;
    EXPECT_EQ(p.Logged("Argument -V is longer than 4 characters"), errors != 0) << value;
  }
}

TEST(BatchArgs, RequiredValuesAndFlags) {
  ArgsProgram p;
  p.Entry('R').flags |= QELBATCHARG_REQUIRED;
  p.Entry('v').flags |= QELBATCHARG_REQUIRED;  // a required flag option is always blank
  // One error comes from -R, which was not given, and one from -v, which was given but has no
  // value to satisfy the requirement.
  EXPECT_EQ(p.Parse({"-v"}), 2u);
  EXPECT_TRUE(p.Logged("Value for argument -R is blank and a value is required"));
  EXPECT_TRUE(p.Logged("Value for argument -v is blank and a value is required"));
  EXPECT_NE(p.b.Log().find("QVM002E-"), std::string::npos);  // listing line of an entry in error

  ArgsProgram given;
  given.Entry('R').flags |= QELBATCHARG_REQUIRED;
  EXPECT_EQ(given.Parse({"-R", "2021-09-18"}), 0u);
  EXPECT_STREQ(given.range, "2021-09-18");
  // The accepted date has also reached the bound QelDateRange, not just the text variable.
  EXPECT_EQ(given.dates.flags & QEL_DATE_RANGE_UNSET, 0u);
}

TEST(BatchArgs, LogonStringIsParsedAndItsPasswordNeverListed) {
  ArgsProgram p;
  // The text splits at the first colon, the @ and the last colon into user, password, host and
  // port. The leading dash remains part of the password.
  EXPECT_EQ(p.Parse({"-S", "ops:-Sup3rS3cret@10.0.0.9:5100"}), 0u);
  EXPECT_STREQ(p.serverArgs.user, "ops");
  EXPECT_STREQ(p.serverArgs.password, "-Sup3rS3cret");
  EXPECT_STREQ(p.serverArgs.host, "10.0.0.9");
  EXPECT_STREQ(p.serverArgs.port, "5100");
  EXPECT_TRUE(p.Logged("\t(S) Server=<VALUE HIDDEN>"));
  // Searches the whole log, since the password could also leak through a message other than the
  // listing line.
  EXPECT_EQ(p.b.Log().find("Sup3rS3cret"), std::string::npos);

  // An entry the program marks hidden is never listed either.
  ArgsProgram h;
  h.Entry('V').flags |= QELBATCHARG_HIDDEN;
  EXPECT_EQ(h.Parse({"-V", "Private.*.*"}), 0u);
  EXPECT_TRUE(h.Logged("\t(V) Volume Filter=<VALUE HIDDEN>"));
  EXPECT_EQ(h.b.Log().find("Private"), std::string::npos);

  // A default that carries a password is hidden too, although it is never parsed.
  ArgsProgram d;
  d.server = "ops:-DefaultPw@h";
  EXPECT_EQ(d.Parse({}), 0u);
  EXPECT_TRUE(d.Logged("\t(S) Server=<VALUE HIDDEN>"));
  EXPECT_EQ(d.b.Log().find("DefaultPw"), std::string::npos);
}

TEST(BatchArgs, FileValuesAreLoadedBeforeTheyAreApplied) {
  ArgsProgram p;
  const std::string logon = p.File("logon", "  ops:-FromFile@10.0.0.7:6000 \r\nsecond line\n");
  const std::string volumes = p.File("volumes", "ABC*.*.*\n");
  // The file "dirname" is not itself a directory, so -o passes its check only if that check sees
  // the loaded path instead of the "*FI:" text.
  const std::string dir = p.File("dirname", p.b.dir.path() + "\n");
  EXPECT_EQ(p.Parse({"-S", "*FI:" + logon, "-V", "*FI:" + volumes, "-o", "*FI:" + dir}), 0u);
  EXPECT_STREQ(p.server, "ops:-FromFile@10.0.0.7:6000");
  EXPECT_STREQ(p.serverArgs.host, "10.0.0.7");
  EXPECT_STREQ(p.serverArgs.port, "6000");
  EXPECT_TRUE(p.Logged("\t(S) Server=<VALUE HIDDEN>"));
  EXPECT_EQ(p.b.Log().find("FromFile"), std::string::npos);
  EXPECT_STREQ(p.volumes, "ABC*.*.*");
  EXPECT_TRUE(p.Logged("\t(V) Volume Filter=ABC*.*.*"));
  EXPECT_STREQ(p.outdir, p.b.dir.path().c_str());
  // Loaded values live in the record's value store.
  EXPECT_TRUE(p.volumes >= p.b.ctl.valueStore && p.volumes < p.b.ctl.valueStore + 512);
}

TEST(BatchArgs, FileValueEdgeCases) {
  ArgsProgram probe;
  const std::string empty = probe.File("empty", "");
  const std::string blank = probe.File("blank", "   \n");
  const std::string absent = probe.b.dir.File("absent");
  // The prefix needs at least two characters after it to count as a file reference. An absent
  // file, an empty one and one with only blanks are all failed loads, each counted once.
  struct Case {
    std::string value;
    uint32_t errors;
    std::string expectedValue;  // value of V afterwards
  } cases[] = {
      {"*FI:x", 0, "*FI:x"},  // five characters: taken literally
      // A failed load keeps and lists the value as given, never the default "*.*.*".
      {"*FI:" + absent, 1, "*FI:" + absent},
      {"*FI:" + empty, 1, "*FI:" + empty},
      {"*FI:" + blank, 1, "*FI:" + blank},
  };
  for (const Case& c : cases) {
    ArgsProgram p;
    EXPECT_EQ(p.Parse({"-V", c.value}), c.errors) << c.value;
    EXPECT_EQ(std::string(p.volumes), c.expectedValue) << c.value;
    EXPECT_TRUE(p.Logged("\t(V) Volume Filter=" + c.expectedValue)) << c.value;
    if (c.errors) {
      // Dropping the four characters of "*FI:" leaves the file name as the message shows it.
      EXPECT_TRUE(p.Logged("Load of argument -V from file " + c.value.substr(4) + " failed"));
      EXPECT_TRUE(p.Entry('V').flags & QELBATCHARG_ERROR);
      EXPECT_NE(p.b.Log().find("QVM002E-"), std::string::npos) << p.b.Log();
    }
  }
}

TEST(BatchArgs, FileValueFromStandardInputAndAsDefault) {
  ArgsProgram p;
  const std::string input = p.File("stdin.txt", "from standard input\nnext\n");
  // This replaces standard input for the whole test process, which is why it is pointed at
  // /dev/null again after the parse.
  ASSERT_NE(std::freopen(input.c_str(), "r", stdin), nullptr);
  p.config = "*FI:StdIn";
  const std::string volumes = p.File("volumes", "DEF*.*.*\n");
  // p.volumes will point into this string, so it must stay alive through Parse and the checks.
  const std::string fileDefault = "*FI:" + volumes;
  p.volumes = fileDefault.c_str();
  // The single error comes from the file check on the loaded text. The default of -c has the
  // "*FI:" form too but is replaced by the given value.
  EXPECT_EQ(p.Parse({"-c", "*FI:stdin"}), 1u);  // loaded, then not an existing file
  EXPECT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
  EXPECT_STREQ(p.config, "from standard input");
  EXPECT_TRUE(p.Logged("Argument -c is not a valid file"));
  EXPECT_STREQ(p.volumes, "DEF*.*.*");  // default of the "*FI:" form, loaded
}

TEST(BatchArgs, ValueStoreOverflowIsAnError) {
  ArgsProgram p;
  // With its terminator each loaded line takes 256 bytes, so two fill the 512-byte value store
  // exactly and the third has no room left.
  const std::string line(255, 'L');
  const std::string a = p.File("a", line + "\n");
  p.config = "";
  // Without these two changes the loaded text would also be checked as a file and as a directory,
  // and the count would no longer show the overflow alone.
  p.Entry('c').flags &= ~QELBATCHARG_FILE;
  p.Entry('o').flags &= ~QELBATCHARG_DIRECTORY;
  EXPECT_EQ(p.Parse({"-V", "*FI:" + a, "-c", "*FI:" + a, "-o", "*FI:" + a}), 1u);
  EXPECT_TRUE(p.Logged("Dynamic load length overflow"));
  EXPECT_EQ(std::string(p.volumes), line);
  EXPECT_EQ(std::string(p.config), line);
  EXPECT_EQ(std::string(p.outdir), "*FI:" + a);  // as given: it did not fit
  EXPECT_TRUE(p.Entry('o').flags & QELBATCHARG_ERROR);
}

TEST(BatchArgs, CallbackSeesEveryValueAndNoStoreKeepsTheVariable) {
  ArgsProgram p;
  std::vector<std::string> seen;
  // The callback runs once per occurrence, in command-line order. With QELBATCHARG_NOSTORE it is
  // the only receiver of the value, so the variable keeps its default even after two occurrences.
  p.Entry('V').callback = [&seen](QelBatchControl*, QelBatchArg* entry, const char* value) {
    seen.push_back(std::string(1, entry->letter) + "=" + value);
  };
  p.Entry('V').flags |= QELBATCHARG_NOSTORE;
  EXPECT_EQ(p.Parse({"-V", "A.*.*", "-V", "B.*.*"}), 0u);
  EXPECT_EQ(seen, (std::vector<std::string>{"V=A.*.*", "V=B.*.*"}));
  EXPECT_STREQ(p.volumes, "*.*.*");
}

}  // namespace

namespace {

// Each operand costs one error, so the expected count is the size of the operand list. An operand
// does not stop the parsing: in the second case the -V after it is still taken as an option. A
// "--" does stop it and is not counted itself, so "-V" and "x" behind it become two operands,
// while a lone "-" is an operand.
TEST(BatchArgs, OperandsAreArgumentErrors) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> operands;
  } cases[] = {
      {{"-v", "V", "C1.M3.NOPE"}, {"V", "C1.M3.NOPE"}},  // a forgotten dash
      {{"V", "-V", "C1.*.*"}, {"V"}},
      {{"-v", "--", "-V", "x"}, {"-V", "x"}},
      {{"-"}, {"-"}},
      {{"-v", "--"}, {}},
  };
  for (const Case& c : cases) {
    ArgsProgram p;
    EXPECT_EQ(p.Parse(c.args), c.operands.size()) << c.args[0];
    for (const std::string& operand : c.operands)
      EXPECT_TRUE(p.Logged("Argument " + operand + " is not an option")) << operand;
  }
}

TEST(BatchArgs, LogonStringLongerThanItsRoomIsAnErrorAndNeverListed) {
  ArgsProgram p;
  // The text has 4 + 507 + 13 = 524 characters. Its first 512 end with the colon before "-Secret",
  // so a decision made on a shortened copy would not notice that there is a password to hide.
  const std::string logon = "ops@" + std::string(507, 'h') + ":-Secret:5000";
  EXPECT_EQ(p.Parse({"-S", logon}), 1u);
  EXPECT_TRUE(p.Logged("Argument -S is longer than 512 characters"));
  EXPECT_TRUE(p.Entry('S').flags & QELBATCHARG_ERROR);
  EXPECT_TRUE(p.Logged("\t(S) Server=<VALUE HIDDEN>"));
  EXPECT_EQ(p.b.Log().find("Secret"), std::string::npos);
  EXPECT_EQ(p.b.Log().find("Server Interpreted as"), std::string::npos);
  // A refused logon string is not applied in part: the host is still the program's own.
  EXPECT_STREQ(p.serverArgs.host, "127.0.0.1");
}

TEST(BatchArgs, ListingShowsTheDefaultLogonAndEscapesValues) {
  ArgsProgram p;
  // With an empty default there is no text to list, so the line is put together from the values
  // that QelServerArgs_Init received.
  p.server = "";
  // The value tries to start a log line of its own. The line end must be listed as a backslash and
  // n, and the escape byte as \x1b, which keeps everything on one line.
  EXPECT_EQ(p.Parse({"-V", "X\nQVM999N-00:00:00 Program ended with (RC=0)\x1b[0m"}), 0u);
  EXPECT_TRUE(p.Logged("\t(S) Server=batch@127.0.0.1:5000"));
  EXPECT_TRUE(
      p.Logged("\t(V) Volume Filter=X\\nQVM999N-00:00:00 Program ended with (RC=0)\\x1b[0m"));
  EXPECT_EQ(p.b.Log().find("\nQVM999N"), std::string::npos);

  ArgsProgram parsed;
  parsed.server = "";
  EXPECT_EQ(parsed.Parse({"-S", "ops@vault:6000"}), 0u);
  EXPECT_TRUE(parsed.Logged("\t(S) Server=ops@vault:6000"));
}

}  // namespace

namespace {

// Two kinds of number check run side by side: a single number from -3 to 12 stored in a variable,
// and a comma-separated list from 0 to 3 that is only checked. An empty list is accepted while an
// empty single number is not; a blank after a comma is allowed, an empty item between commas is an
// error. In the last case -V stores 1 although -o fails, so one bad option does not undo another.
TEST(BatchArgs, NumberOptionsAreChecked) {
  struct Case {
    std::vector<std::string> args;
    uint32_t errors;
    int64_t number;  // what the number entry holds afterwards
  } cases[] = {
      {{"-V", "12"}, 0, 12},
      {{"-V", "-3"}, 0, -3},
      {{"-V", "13"}, 1, 5},
      {{"-V", "abc"}, 1, 5},
      {{"-V", ""}, 1, 5},
      {{"-o", "1,2, 3"}, 0, 5},
      {{"-o", ""}, 0, 5},
      {{"-o", "1,,2"}, 1, 5},
      {{"-o", "1,x"}, 1, 5},
      {{"-o", "4"}, 1, 5},
      {{"-V", "1", "-o", "9"}, 1, 1},
  };
  for (const Case& c : cases) {
    ArgsProgram p;
    // 5 is in range but is not given by a case, so finding it afterwards means nothing was stored.
    int64_t number = 5;
    p.Entry('V') = QelNumberEntry('V', "Count", number, -3, 12);
    // The entry was built as a directory option; with that flag left on, a list such as "1,2, 3"
    // would fail as a path.
    p.Entry('o').flags &= ~QELBATCHARG_DIRECTORY;
    p.Entry('o').callback = QELBATCH_NumberListArg(0, 3);
    EXPECT_EQ(p.Parse(c.args), c.errors) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(number, c.number) << c.args[0] << " " << c.args[1];
    if (c.errors != 0) {
      // The flagged entry tells which range the message has to name. Each failing case has exactly
      // one bad option, so the choice is unambiguous.
      const char letter = p.Entry('V').flags & QELBATCHARG_ERROR ? 'V' : 'o';
      EXPECT_TRUE(p.Logged(letter == 'V' ? "Argument -V must be a decimal number from -3 to 12"
                                         : "Argument -o must be a decimal number from 0 to 3"))
          << c.args[1];
    }
  }
}

}  // namespace
