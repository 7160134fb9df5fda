// KRVO10IRM_Send against the stand-in: picking and distribution lists, their options, the
// requested marks and the run's end codes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ListingSupport.h"

using vtest::Has;

namespace {

constexpr unsigned kUpdateVolume = 15;
// Monday, 20 September 2021.
constexpr const char* kMonday = "2021-09-20 10:00:00";

// The expected files are compared byte for byte. The volume name is padded so that the number
// starts in the same column for each volume, a blank follows the number even where no description
// does, and the footer is spelled with a small f. P in the header is a picking list, D a
// distribution list.
const std::string kPickC1 =
    "StartHeaderText~P~ACME01~M1~EndHeaderText\n"
    "P001             00003 Backup tape one\n"
    "R002             00006 \n"
    "StartfooterText~P~ACME01~M1~EndFooterText\n";
const std::string kDistC1 =
    "StartHeaderText~D~ACME01~M1~EndHeaderText\n"
    "A001             00009 Audit tape\n"
    "D001             00021 \n"
    "StartfooterText~D~ACME01~M1~EndFooterText\n";
const std::string kPickD1 =
    "StartHeaderText~P~123456~M1~EndHeaderText\n"
    "X001             00001 \n"
    "StartfooterText~P~123456~M1~EndFooterText\n";
// The header carries E1 itself, while the lists of C1 carry ACME01.
const std::string kDistE1 =
    "StartHeaderText~D~E1~M1~EndHeaderText\n"
    "Y001             00030 \n"
    "StartfooterText~D~E1~M1~EndFooterText\n";

class IRMSendTest : public ::testing::Test {
 protected:
  void Start(const std::string& extra = "", const std::vector<std::string>& arguments = {}) {
    standin_ = std::make_unique<vtest::Standin>();
    dump_ = dir_.File("state" + std::to_string(++starts_) + ".cfg");
    std::vector<std::string> all = {"--dump", dump_};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ASSERT_TRUE(standin_->Start("irm-send.cfg", extra, all));
  }
  vtest::RunResult Run(std::vector<std::string> args, const std::string& faketimeAt = "") {
    // The default map comes first, so a test can name another one with a later -m.
    args.insert(args.begin(), {"-m", vtest::FixturePath("irm-send-customers.map")});
    return listing::Run("KRVO10IRM_Send", *standin_, args, {}, faketimeAt);
  }
  // The flags the stand-in holds for a volume, as written to its dump.
  std::string Flags(const std::string& volume) const {
    const std::string state = vtest::ReadFile(dump_);
    const size_t at = state.find("volume = \"" + volume + "\"");
    if (at == std::string::npos) return "?";
    const size_t flags = state.find("flags = \"", at);
    // The search runs on to the end of the text, so a hit beyond this volume's closing brace
    // belongs to a later volume and means that this one has no flags.
    if (flags == std::string::npos || flags > state.find('}', at)) return "";
    // The 9 is the length of the searched text, flags = ", including its quote, so begin is the
    // first character of the value.
    const size_t begin = flags + 9;
    return state.substr(begin, state.find('"', begin) - begin);
  }
  // Counts since Start, not since the last Run: a second run that marks nothing leaves the number
  // as it was.
  size_t Updates() const {
    size_t n = 0;
    for (const vtest::LoggedRequest& r : standin_->Requests())
      n += r.function == kUpdateVolume ? 1 : 0;
    return n;
  }

  vtest::TempDir dir_;
  std::unique_ptr<vtest::Standin> standin_;
  std::string dump_;
  int starts_ = 0;
};

TEST_F(IRMSendTest, ListsAndMarksVolumes) {
  Start();
  vtest::RunResult r = Run({"-M"});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  // The lists come customer by customer, picking before distribution, and a list without volumes
  // has no header or footer either: D1 has just a picking list and E1 just a distribution list.
  EXPECT_EQ(r.out, kPickC1 + kDistC1 + kPickD1 + kDistE1);
  // Volumes listed for the first time are marked requested; R002 was requested already.
  EXPECT_EQ(Updates(), 5u);
  for (const char* volume : {"A001", "D001", "P001", "X001", "Y001"})
    EXPECT_TRUE(Has(Flags(volume), "r")) << volume << " " << Flags(volume);
  // These volumes appear in none of the lists, so they must not be marked.
  for (const char* volume : {"N001", "S001", "S002"})
    EXPECT_FALSE(Has(Flags(volume), "r")) << volume;
  EXPECT_TRUE(Has(r.err, "Mapping Vellamorn Customer(C1) to Iron Mountain Customer(ACME01)"));
  EXPECT_TRUE(Has(r.err, "Skipping Volume as Repository type matches (i.e. OFFSITE:OFFSITE)"));
  EXPECT_TRUE(
      Has(r.err, "Volume has already been requested: Tuesday, November 14, 2023 - 22:13:20"));
  EXPECT_TRUE(
      Has(r.err, "Volume is overdue and we are not excluding overdue so we will re-request"));
  EXPECT_FALSE(Has(r.err, "Volume converted from"));
  // The run returns without the closing lines.
  EXPECT_FALSE(Has(r.err, "Program Complete"));
  EXPECT_FALSE(Has(r.err, "CRC values"));

  // The next run leaves the marked moving volumes out; the overdue one is asked for again and
  // the audit failure stays on the distribution list.
  vtest::RunResult again = Run({"-M"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out,
            "StartHeaderText~P~ACME01~M1~EndHeaderText\nR002             00006 \n"
            "StartfooterText~P~ACME01~M1~EndFooterText\n"
            "StartHeaderText~D~ACME01~M1~EndHeaderText\nA001             00009 Audit tape\n"
            "StartfooterText~D~ACME01~M1~EndFooterText\n");
  // Still the 5 of the first run: both volumes listed this time carried the mark already.
  EXPECT_EQ(Updates(), 5u);
}

TEST_F(IRMSendTest, OptionsShapeTheLists) {
  // The marked volumes serve twice: each must carry the flag, and their number must equal the
  // update requests, so a mark on a volume not named here fails too. They need not match the
  // output: -P hides P001 and X001 but marks them, and with -r both volumes are listed but were
  // requested before. With -E the list shows XY001, while the mark goes to Y001. In the -U case,
  // 42 is the length of the header line with its newline.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::vector<std::string> marked;  // volumes marked requested by the run
  } cases[] = {
      {"CSV rows without header or footer",
       {"-C"},
       "P001,00003,Backup tape one\nR002,00006,\nA001,00009,Audit tape\nD001,00021,\n"
       "X001,00001,\nY001,00030,\n",
       {"A001", "D001", "P001", "X001", "Y001"}},
      {"no picking list, yet its volumes are marked",
       {"-P"},
       kDistC1 + kDistE1,
       {"A001", "D001", "P001", "X001", "Y001"}},
      {"no distribution list", {"-D"}, kPickC1 + kPickD1, {"A001", "D001", "P001", "X001", "Y001"}},
      {"audit failures kept",
       {"-A"},
       kPickC1 +
           "StartHeaderText~D~ACME01~M1~EndHeaderText\nD001             00021 \n"
           "StartfooterText~D~ACME01~M1~EndFooterText\n" +
           kPickD1 + kDistE1,
       {"D001", "P001", "X001", "Y001"}},
      {"requested volumes included",
       {"-r", "-V", "C1.M1.R*"},
       "StartHeaderText~P~ACME01~M1~EndHeaderText\nR001             00005 \n"
       "R002             00006 \nStartfooterText~P~ACME01~M1~EndFooterText\n",
       {}},
      {"overdue excluded", {"-d", "-V", "C1.M1.R*"}, "", {}},
      {"forced on-site destination",
       {"-O", "VLT2", "-V", "C1.M1.S*"},
       "StartHeaderText~P~ACME01~M1~EndHeaderText\nS001             00008 \n"
       "StartfooterText~P~ACME01~M1~EndFooterText\n",
       {"S001"}},
      {"not scanned out excluded",
       {"-U"},
       kDistC1.substr(0, 42) + "D001             00021 \n" +
           "StartfooterText~D~ACME01~M1~EndFooterText\n",
       {"D001"}},
      {"destination filter", {"-o", "LIB*"}, kPickC1 + kPickD1, {"P001", "X001"}},
      {"edit pattern",
       {"-E", "X*", "-V", "E1.*.*"},
       "StartHeaderText~D~E1~M1~EndHeaderText\nXY001            00030 \n"
       "StartfooterText~D~E1~M1~EndFooterText\n",
       {"Y001"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    std::vector<std::string> args = c.args;
    // Without -M a run on a Monday would leave out the overdue R002, and the expected lists would
    // depend on the day the tests run.
    args.push_back("-M");
    vtest::RunResult r = Run(args);
    // A run that finds nothing to list ends with 100, which sets it apart from both success and
    // failure.
    EXPECT_EQ(r.exitCode, c.out.empty() ? 100 : 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(Updates(), c.marked.size());
    for (const std::string& volume : c.marked) EXPECT_TRUE(Has(Flags(volume), "r")) << volume;
  }
}

TEST_F(IRMSendTest, MondayLeavesRequestedOverdueVolumesOut) {
  Start();
  // The filter leaves just R001 and R002, both requested before. With the overdue exception off
  // for the day nothing remains, hence the 100.
  vtest::RunResult monday = Run({"-V", "C1.M1.R*"}, kMonday);
  EXPECT_EQ(monday.exitCode, 100) << monday.err;
  EXPECT_EQ(monday.out, "");
  EXPECT_TRUE(
      Has(monday.err, "Today is Monday so just for today we will not re-request overdue Volumes"));
  EXPECT_TRUE(Has(monday.err, "Skipping Volume as it has already been requested"));
  // With M the overdue volume is asked for again, as on other days.
  vtest::RunResult withM = Run({"-M", "-V", "C1.M1.R*"}, kMonday);
  EXPECT_EQ(withM.exitCode, 0) << withM.err;
  EXPECT_EQ(withM.out,
            "StartHeaderText~P~ACME01~M1~EndHeaderText\nR002             00006 \n"
            "StartfooterText~P~ACME01~M1~EndFooterText\n");
  EXPECT_FALSE(Has(withM.err, "Today is Monday so"));
}

// A file that cannot be written marks no volume: the failed run says why, and a plain rerun
// lists every volume the failed run would have listed.
TEST_F(IRMSendTest, AFileNotWrittenMarksNothing) {
  Start();
  vtest::RunOptions o;
  // The shell is there for the redirection: writes to /dev/full fail as on a full disk. The
  // argument after the script becomes $0 and the rest "$@", and exec puts the program in the
  // shell's place, so the exit code is the program's own.
  o.args = {"-c",
            "exec \"$0\" \"$@\" > /dev/full",
            vtest::BinPath("KRVO10IRM_Send"),
            "-S",
            standin_->Logon(),
            "-m",
            vtest::FixturePath("irm-send-customers.map"),
            "-M"};
  o.env = {{"TZ", "UTC"}};
  vtest::RunAs as;
  // The logon already stands among the arguments, after the program's name; added by the runner it
  // would go to the shell.
  as.logon = false;
  vtest::RunResult full = standin_->Run("/bin/sh", o, as);
  EXPECT_EQ(full.exitCode, 1) << full.Describe() << full.err;
  EXPECT_TRUE(Has(full.err, "Write to standard output failed (No space left on device)"))
      << full.err;
  EXPECT_EQ(Updates(), 0u);
  for (const char* volume : {"A001", "D001", "P001", "X001", "Y001"})
    EXPECT_FALSE(Has(Flags(volume), "r")) << volume << " " << Flags(volume);

  vtest::RunResult again = Run({"-M"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, kPickC1 + kDistC1 + kPickD1 + kDistE1);
  EXPECT_EQ(Updates(), 5u);
}

// Volumes are marked only after the whole file is written, and only for the move that was
// listed: a volume that another client sent elsewhere meanwhile is not marked.
TEST_F(IRMSendTest, MarksFollowTheWholeFile) {
  // The fault sends P001 to VLT2 once, while the run is under way. P001 has then been listed for
  // its old move, so it stays in the file, but its mark is refused.
  Start(
      "faults = ( { function = 12; action = \"touch\"; volume = \"P001\"; "
      "target = \"VLT2\"; times = 1; } );");
  vtest::RunResult r = Run({"-M"});
  // One refused mark makes the run end with 1, although the file is whole and the other volumes
  // are marked.
  EXPECT_EQ(r.exitCode, 1) << r.Describe() << r.err;
  EXPECT_EQ(r.out, kPickC1 + kDistC1 + kPickD1 + kDistE1);
  EXPECT_FALSE(Has(Flags("P001"), "r")) << Flags("P001");
  for (const char* volume : {"A001", "D001", "X001", "Y001"})
    EXPECT_TRUE(Has(Flags(volume), "r")) << volume << " " << Flags(volume);
  EXPECT_TRUE(Has(r.err, "Updates Refused(1)")) << r.err;
  // Every Update-Volume comes after the last line of the file was written.
  const size_t lastFooter = r.err.find("Mapping Vellamorn Customer(E1)");
  ASSERT_NE(lastFooter, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("updated OK"), r.err.find("updated OK", lastFooter)) << r.err;
}

TEST_F(IRMSendTest, FailuresEndWithOne) {
  Start("", {"--fault", "13:44:1"});
  // A volume list that fails leaves the file incomplete.
  vtest::RunResult failedList = Run({"-M"});
  EXPECT_EQ(failedList.exitCode, 1) << failedList.err;
  EXPECT_TRUE(Has(failedList.err, "Volume lists failed so the request file is incomplete"));
  // The closing summary counts failed lists and refused marks separately, and either of them leads
  // to exit code 1.
  EXPECT_TRUE(Has(failedList.err, "Run incomplete: Lists Failed(3) Updates Refused(0)"))
      << failedList.err;

  // This run bypasses the fixture's Run to pass a wrong password, so it has no map argument. It
  // ends with 1 but, unlike the missing map below, without the "Program ended with" line.
  vtest::RunOptions o;
  o.args = {"-M"};
  vtest::RunAs wrong;
  wrong.password = "wrong";
  vtest::RunResult refused = standin_->Run("KRVO10IRM_Send", o, wrong);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_FALSE(Has(refused.err, "Program ended with"));

  // The file is never created, and its -m stands after the default one. The run stops before any
  // list is written.
  vtest::RunResult noMap = Run({"-M", "-m", dir_.File("missing.map")});
  EXPECT_EQ(noMap.exitCode, 1);
  EXPECT_TRUE(Has(noMap.err, "Program ended with (RC=1)")) << noMap.err;
  EXPECT_EQ(noMap.out, "");
}

}  // namespace
