// KRVO10DSN against the stand-in: list, erase and add data-set names of a volume.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Harness.h"
#include "ToolStandin.h"

using namespace vtest;

namespace {

// Each instance stands on the dsn-basic fixture, with the fault text added only when it is given.
// Runs on one instance share the server's state, so a test can change a volume with one run and
// see the result through Names() or a second run.
struct DsnStandin : ToolStandin {
  // faults: fault rules added to the fixture, as the text inside "faults = ( ... );".
  explicit DsnStandin(const std::string& faults = "")
      : ToolStandin(FixturePath("dsn-basic.cfg"), {},
                    faults.empty() ? "" : "faults = ( " + faults + " );") {}
  RunResult Run(const std::string& volume, const std::vector<std::string>& options,
                const std::string& input = "") {
    std::vector<std::string> args = {"-C", "C001", "-M", "LTO5", "-V", volume};
    args.insert(args.end(), options.begin(), options.end());
    // The base class is named because this Run hides the inherited one.
    return ToolStandin::Run("KRVO10DSN", args, input);
  }
  // The data-set names of the dump, in order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    std::string state = Dump();
    // Cuts away what comes before the data sets, so that a name field ahead of them is not
    // counted. A dump without the word dataSets makes substr throw, which fails the test rather
    // than giving an empty list.
    state = state.substr(state.find("dataSets"));
    for (size_t at = state.find("name = \""); at != std::string::npos;
         at = state.find("name = \"", at + 1)) {
      // The text searched for is 8 characters long. When it is found at 0 in name = "NEW.ONE", the
      // value starts at 8, the closing quote is at 15 and 7 characters are taken.
      const size_t from = at + 8;
      names.push_back(state.substr(from, state.find('"', from) - from));
    }
    return names;
  }
  // Function codes of the requests sent, as "function=N" texts.
  std::vector<std::string> Functions() const {
    std::vector<std::string> out;
    for (unsigned f : ToolStandin::Functions()) out.push_back("function=" + std::to_string(f));
    return out;
  }
};

const std::string kFirst = "BACKUP.DAILY.G0001V00";
const std::string kSecond = "BACKUP.DAILY.G0002V00";

}  // namespace

TEST(KRVO10DSN, ListsErasesAndAddsInThatOrder) {
  DsnStandin standin;
  // The options are given in the reverse of the order in which the run must work. Adding before
  // erasing would leave no names, and listing after erasing would not print the two old ones. The
  // tab and the \x01 byte of the input are dropped, so the second name becomes NEWTWO.
  RunResult r = standin.Run("VOL001", {"-a", "-e", "-l"}, "NEW.ONE\nNEW\tTWO\x01\n");
  EXPECT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_EQ(r.out, kFirst + "\n" + kSecond + "\n");
  EXPECT_EQ(standin.Names(), (std::vector<std::string>{"NEW.ONE", "NEWTWO"}));
  const size_t list = r.err.find("Listing Volume Data Sets");
  const size_t erase = r.err.find("Erasing Volume Data Sets");
  const size_t add = r.err.find("Adding Volume Data Sets");
  ASSERT_NE(list, std::string::npos);
  EXPECT_LT(list, erase);
  EXPECT_LT(erase, add);
  EXPECT_NE(r.err.find("List Status: "), std::string::npos);
  EXPECT_NE(r.err.find("Erase Status: "), std::string::npos);
  EXPECT_NE(r.err.find("Add Status: "), std::string::npos);
  // The run ends without the closing lines.
  EXPECT_EQ(r.err.find("CRC values"), std::string::npos);

  RunResult listed = standin.Run("VOL001", {"-l"});
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_EQ(listed.out, "NEW.ONE\nNEWTWO\n");
}

TEST(KRVO10DSN, OutcomesAndExitCodes) {
  struct Case {
    const char* name;
    // A fault refuses requests of one function code: after = 1 lets the first one through, and
    // times = 1 limits the refusal to one. With both and three names, only the second add is
    // refused, yet all three are sent and the exit code is still 1. A refused list or erase
    // instead ends the run before the next operation.
    std::string faults;
    std::string volume;
    std::vector<std::string> options;
    std::string input;
    int exitCode;
    std::string out;
    const char* message;
    std::vector<std::string> functions;  // after logon and the volume read
  } cases[] = {
      {"list without data sets", "", "VOL002", {"-l"}, "", 0, "", "List Status: ", {"function=75"}},
      {"add from empty input",
       "",
       "VOL002",
       {"-a"},
       "",
       1,
       "",
       "No Data Set names to add were read from standard input",
       {}},
      {"add from blank lines only",
       "",
       "VOL002",
       {"-a"},
       "\n \t\n",
       1,
       "",
       "No Data Set names to add were read from standard input",
       {}},
      {"blank lines are no names",
       "",
       "VOL002",
       {"-a"},
       "\n \t\r\nA\n\n",
       0,
       "",
       "Add Status: ",
       {"function=77"}},
      {"no operation", "", "VOL001", {}, "", 1, "", "No operations selected", {}},
      {"unknown volume", "", "VOL009", {"-l", "-a"}, "X\n", 1, "", "Read of Volume failed", {}},
      {"refused list stops the run",
       "{ function = 75; code = 40; }",
       "VOL001",
       {"-l", "-e"},
       "",
       1,
       "",
       "List Status: ",
       {"function=75"}},
      {"refused erase stops the run",
       "{ function = 76; code = 40; }",
       "VOL001",
       {"-e", "-a"},
       "X\n",
       1,
       "",
       "Erase Status: ",
       {"function=76"}},
      {"refused first add, good last one",
       "{ function = 77; code = 40; times = 1; }",
       "VOL002",
       {"-a"},
       "A\nB\n",
       1,
       "",
       "Run incomplete: Lists Failed(0) Updates Refused(1)",
       {"function=77", "function=77"}},
      {"refused middle add",
       "{ function = 77; code = 40; after = 1; times = 1; }",
       "VOL002",
       {"-a"},
       "A\nB\nC\n",
       1,
       "",
       "Updates Refused(1)",
       {"function=77", "function=77", "function=77"}},
      {"refused last add",
       "{ function = 77; code = 40; after = 1; }",
       "VOL002",
       {"-a"},
       "A\nB\n",
       1,
       "",
       "Add Status: ",
       {"function=77", "function=77"}},
      {"overlong name is not sent",
       "",
       "VOL002",
       {"-a"},
       std::string(300, 'L') + "\nOK.NAME\n",
       1,
       "",
       "Data set name longer than 255 characters not added",
       {"function=77"}},
  };
  for (const Case& c : cases) {
    DsnStandin standin(c.faults);
    RunResult r = standin.Run(c.volume, c.options, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    std::vector<std::string> sent;
    // Only list (75), erase (76) and add (77) requests are compared, so logon and the volume read
    // drop out. An empty expectation means that the run ended before it sent any of the three.
    for (const std::string& f : standin.Functions())
      if (f == "function=75" || f == "function=76" || f == "function=77") sent.push_back(f);
    EXPECT_EQ(sent, c.functions) << c.name;
  }
  // The cause of a failed run is named at level 0.
  DsnStandin standin;
  RunResult r = standin.Run("VOL002", {"-a"}, "");
  // The leading line end ties the code to the start of a line, and the 8 digits and colons match a
  // time such as 12:34:56.
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("\nQVM000E-[0-9:]{8} No Data Set names to add were read from standard "
                        "input\n")))
      << r.err;
}

// A Volume-ID longer than the key's ten characters is refused before any request: cut, it
// would name another volume, whose data sets would be listed, erased or added to.
TEST(KRVO10DSN, RefusesAVolumeIdLongerThanTheKey) {
  TempDir fixtures;
  const std::string fixture = fixtures.File("ten.cfg");
  std::string text = ReadFile(FixturePath("dsn-basic.cfg"));
  // Puts the opening text back with one more entry behind it; 12 here and 11 below are the lengths
  // of the texts replaced. If the fixture lacks one of them, find gives npos and replace throws.
  text.replace(text.find("dataSets = ("), 12,
               "dataSets = (\n  { customer = \"C001\"; media = \"LTO5\"; volume = \"VOL0000010\"; "
               "name = \"KEEP.ME\"; },");
  text.replace(
      text.find("volumes = ("), 11,
      "volumes = (\n  { customer = \"C001\"; media = \"LTO5\"; volume = \"VOL0000010\"; },");
  WriteFile(fixture, text);
  ToolStandin standin(fixture);
  // The ID is the ten-character VOL0000010 plus an X, so a cut would hit the volume just added and
  // -e would erase KEEP.ME.
  RunResult r = standin.Run("KRVO10DSN", {"-C", "C001", "-M", "LTO5", "-V", "VOL0000010X", "-e"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("Argument -V is longer than 10 characters"), std::string::npos) << r.err;
  EXPECT_EQ(standin.RequestLog(), "");
  // Shows both that exactly ten characters are accepted and that KEEP.ME is still there after the
  // refused erase.
  RunResult listed =
      standin.Run("KRVO10DSN", {"-C", "C001", "-M", "LTO5", "-V", "VOL0000010", "-l"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out, "KEEP.ME\n");
}
