// KRVO10Sync against the stand-in: records from a CSV file through an import definition,
// the scan file on standard output, the server's state, the CSV error file and the end codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ListingSupport.h"

using vtest::Has;

namespace {

constexpr unsigned kUpdateVolume = 15;
constexpr unsigned kAddVolume = 11;

// The numbers 1 to 8 in the EXTRACT lines are the field positions in a CSV record, so the inputs
// below list customer, media, volume, repository, slot, description, move date and encryption in
// that order. The doubled percent signs reach the definition file as they stand, since nothing
// formats this string on the way.
const std::string kColumns =
    "SETCSVDELIMITER(\",\");\n"
    "EXTRACT(CUSTOMER, 1, 4, 0);\nEXTRACT(MEDIA, 2, 4, 0);\nEXTRACT(VOLUME, 3, 10, 0);\n"
    "EXTRACT(REPOSITORY, 4, 4, 0);\nEXTRACT(SLOT, 5, 9, 0);\nEXTRACT(DESCRIPTION, 6, 40, 0);\n"
    "EXTRACT(MOVEDATE, 7, 20, 0);\nEXTRACT(ENCRYPTED, 8, 5, 0);\n"
    "SETMOVEDATEFORMAT(\"%%Y-%%m-%%d\");\n";

class SyncTest : public ::testing::Test {
 protected:
  void Start(const std::string& extra = "") {
    standin_ = std::make_unique<vtest::Standin>();
    dump_ = dir_.File("state.cfg");
    ASSERT_TRUE(standin_->Start("sync-vault.cfg", extra, {"--dump", dump_}));
  }
  // Writes the input and a definition (the columns above plus rules) and runs the program.
  vtest::RunResult Run(const std::string& input, const std::string& rules,
                       std::vector<std::string> args = {}) {
    // Both files are overwritten on each call, so a test can run the program again with other
    // records or rules in the same directory.
    vtest::WriteFile(dir_.File("input.csv"), input);
    // The rules come after the columns, so a test can add further EXTRACT lines, as the container
    // test does for fields 9 and 10.
    vtest::WriteFile(dir_.File("sync.vmidef"),
                     "SETFILE(\"" + dir_.File("input.csv") + "\");\n" + kColumns + rules);
    args.insert(args.end(), {"-d", dir_.File("sync.vmidef")});
    return listing::Run("KRVO10Sync", *standin_, args);
  }
  // The stand-in's record of a volume, as written to its dump.
  std::string Volume(const std::string& volume) const {
    // Gives the text from the volume key to the next closing brace, so settings that stand before
    // that key are not in it. An unknown volume gives an empty string, which makes a check for
    // some text in it fail.
    const std::string state = vtest::ReadFile(dump_);
    const size_t at = state.find("volume = \"" + volume + "\"");
    if (at == std::string::npos) return "";
    return state.substr(at, state.find('}', at) - at);
  }
  size_t Sent(unsigned function) const {
    size_t n = 0;
    for (const vtest::LoggedRequest& r : standin_->Requests()) n += r.function == function ? 1 : 0;
    return n;
  }

  vtest::TempDir dir_;
  std::unique_ptr<vtest::Standin> standin_;
  std::string dump_;
};

TEST_F(SyncTest, SynchronisesRecords) {
  Start();
  const std::string input =
      "C1,M1,V001,VLT1,12,,2021-09-18,yes\n"   // moves, gets a move date and 'E'
      "C1,M1,V002,VLT1,,Old text,!Bypass!,\n"  // nothing differs
      "C1,M1,NEW1,LIB1,3,Fresh,!Bypass!,\n"    // added, then described and moved
      "C1,M1,V001,VLT1,12,,2021-09-18,yes\n"   // duplicate
      "ZZ,M1,V009,LIB1,,,,\n"                  // unknown customer
      "C1,M1,V002,VLT2,,!Bypass!,someday,\n";  // bad move date; still updated
  // The run goes on past records in error and carries out the others, but ends with 1 because two
  // of the six failed.
  vtest::RunResult r = Run(input, "", {"-e", dir_.File("errors.csv")});
  ASSERT_EQ(r.exitCode, 1) << r.Describe() << r.err;
  std::vector<std::string> records;
  // With 0 as the start position rfind looks at the first character alone, so this drops the lines
  // that begin with '#', such as the closing "# End of Scan-File" line, and leaves the record
  // lines.
  for (const std::string& line : listing::Lines(r.out))
    if (line.rfind('#', 0) != 0) records.push_back(line);
  // Six records give five lines, as record 5 fails its lookup. An empty slot keeps the present one
  // while the repository stays the same (VLT1:7 to VLT1:7) and becomes 0 when it changes (VLT1:7
  // to VLT2:0). The fourth line still starts from LIB1:4, although the first record has already
  // given V001 its new target.
  EXPECT_EQ(records, (std::vector<std::string>{
                         "C1.M1.V001           # moved from LIB1:4 to VLT1:12",
                         "C1.M1.V002           # moved from VLT1:7 to VLT1:7",
                         "C1.M1.NEW1           # moved from INIT:0 to LIB1:3",
                         "C1.M1.V001           # moved from LIB1:4 to VLT1:12",
                         "C1.M1.V002           # moved from VLT1:7 to VLT2:0",
                     }))
      << r.out;
  // The totals overlap and do not add up to six. Record 6 counts as a duplicate of V002, as
  // updated and as in error at once. The two duplicates are records 4 and 6, the two errors
  // records 5 and 6.
  EXPECT_TRUE(Has(r.err, "Total Volumes Processed: 000006")) << r.err;
  EXPECT_TRUE(Has(r.err, "Total Volumes Skipped:   000001"));
  EXPECT_TRUE(Has(r.err, "Total Volume Duplicates: 000002"));
  EXPECT_TRUE(Has(r.err, "Total Volumes Added:     000001"));
  EXPECT_TRUE(Has(r.err, "Total Volumes Updated:   000004"));
  EXPECT_TRUE(Has(r.err, "Total Volumes in Error:  000002"));
  // The first column is the record's number counted from 1. Record 6 has a line here although its
  // move to VLT2 was carried out, so a line in this file does not mean that the volume was left
  // alone.
  EXPECT_EQ(
      vtest::ReadFile(dir_.File("errors.csv")),
      "record,barcode,error\n5,ZZ.M1.V009,Volume lookup failed\n6,C1.M1.V002,Bad move-date\n");

  const std::string v001 = Volume("V001");
  EXPECT_TRUE(Has(v001, "targetRepository = \"VLT1\"")) << v001;
  EXPECT_TRUE(Has(v001, "targetSlot = 12")) << v001;
  EXPECT_TRUE(Has(v001, "moveDate = \"2021-09-18\"")) << v001;
  EXPECT_TRUE(Has(v001, "E")) << v001;
  EXPECT_TRUE(Has(v001, "u")) << v001;  // duplicate flag from the second record
  EXPECT_TRUE(Has(Volume("NEW1"), "targetRepository = \"LIB1\"")) << Volume("NEW1");
  EXPECT_TRUE(Has(Volume("V002"), "targetRepository = \"VLT2\"")) << Volume("V002");
  // The descriptions are looked for in the whole dump, as Volume() ends at the first closing
  // brace. "Old text" must still be there after record 6, whose description field is empty.
  const std::string state = vtest::ReadFile(dump_);
  EXPECT_TRUE(Has(state, "value = \"Fresh\"")) << state;
  EXPECT_TRUE(Has(state, "value = \"Old text\""));
}

TEST_F(SyncTest, EmptyValuesChangeNothingAndContainersAreNoDirectives) {
  Start();
  const std::string input =
      "C1,M1,V002,,,,!Bypass!,,,\n"        // empty values: nothing changes, no error
      "C1,M1,V001,,,,!Bypass!,,,.C9.M9\n"  // refused: no directive for the later rows
      "C1,M1,NEW1,,,,!Bypass!,,,BOX1\n";   // still C1.M1.BOX1
  // Adds fields 9 and 10 to the eight standard columns. In the second record field 10 holds
  // ".C9.M9", which must be looked up as a container name and fail. Taken as a new default it
  // would send the third record's BOX1 to C9.M9.
  vtest::RunResult r =
      Run(input, "EXTRACT(DATACLUSTER, 9, 80, 0);\nEXTRACT(CONTAINER, 10, 20, 0);\n",
          {"-e", dir_.File("errors.csv")});
  EXPECT_EQ(r.exitCode, 1) << r.Describe() << r.err;
  std::vector<std::string> records;
  for (const std::string& line : listing::Lines(r.out))
    if (line.rfind('#', 0) != 0) records.push_back(line);
  EXPECT_EQ(records, (std::vector<std::string>{
                         "C1.M1.V002           # moved from VLT1:7 to VLT1:7",
                         "C1.M1.NEW1           # moved from INIT:0 to INIT:0",
                     }))
      << r.out;
  // The refused record appears here and not among the scan lines, while the first record, with its
  // empty values, causes no error line.
  EXPECT_EQ(vtest::ReadFile(dir_.File("errors.csv")),
            "record,barcode,error\n2,C1.M1.V001,Unknown container\n");
  // V002 must keep VLT1 and slot 7. An empty field taken as a value would have cleared the
  // repository or set the slot to 0.
  const std::string v002 = Volume("V002");
  EXPECT_TRUE(Has(v002, "targetRepository = \"VLT1\"")) << v002;
  EXPECT_TRUE(Has(v002, "targetSlot = 7")) << v002;
  // The dump stores the container as a number, and 5 is the one that BOX1 of C1.M1 resolves to.
  EXPECT_TRUE(Has(Volume("NEW1"), "container = 5")) << Volume("NEW1");
}

// A line longer than the engine reads is cut there: its record, with its later fields lost, is
// in error, has its error-file line and changes nothing; it counts as processed and in error;
// the records after it are synchronised and the run ends with 1.
TEST_F(SyncTest, RecordOfACutLineIsInError) {
  Start();
  // The customer, media, volume, repository and slot stand before the padding and so survive the
  // cut. A program that applied what is left of the record would move V001 to VLT1:12, which the
  // check for LIB1 below would show.
  const std::string head = "C1,M1,V001,VLT1,12,,";
  const std::string tail = ",2021-09-18,yes";
  struct Case {
    const char* name;
    std::string line;  // the second line, without its newline
  } cases[] = {
      {"2,047 characters and more", head + std::string(2100, ' ') + tail},
      {"2,048 characters", head + std::string(2048 - head.size() - tail.size(), ' ') + tail},
      {"2,047 characters and a carriage return",
       head + std::string(2047 - head.size() - tail.size() + 1, ' ') + tail + "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Good records stand before and after the long line. If the rest of the cut line were read as
    // a record of its own, the total would be 4 instead of 3.
    const std::string input =
        "C1,M1,V002,VLT2,,,!Bypass!,\n" + c.line + "\nC1,M1,V002,VLT2,,,!Bypass!,\n";
    vtest::RunResult r = Run(input, "", {"-e", dir_.File("errors.csv")});
    ASSERT_EQ(r.exitCode, 1) << r.Describe() << r.err;
    EXPECT_TRUE(Has(r.err, "Record of line 2 is in error: the line is longer than 2047 characters"))
        << r.err;
    EXPECT_TRUE(Has(r.err, "Total Volumes Processed: 000003")) << r.err;
    EXPECT_TRUE(Has(r.err, "Total Volumes in Error:  000001")) << r.err;
    // The barcode can still be named, because its three fields come well before the cut.
    EXPECT_EQ(vtest::ReadFile(dir_.File("errors.csv")),
              "record,barcode,error\n2,C1.M1.V001,Line too long\n");
    EXPECT_TRUE(Has(Volume("V001"), "targetRepository = \"LIB1\"")) << Volume("V001");
    EXPECT_TRUE(Has(Volume("V002"), "targetRepository = \"VLT2\"")) << Volume("V002");
  }
}

TEST_F(SyncTest, EmptyInputAndTestMode) {
  Start();
  // No records is a normal run: it ends with 0 and still writes the closing line of the scan file,
  // with a count of 0.
  vtest::RunResult empty = Run("", "");
  ASSERT_EQ(empty.exitCode, 0) << empty.Describe() << empty.err;
  EXPECT_TRUE(Has(empty.out, "# End of Scan-File (0 records produced)")) << empty.out;
  EXPECT_TRUE(Has(empty.err, "Total Volumes Processed: 000000"));

  // In test mode the scan lines are worked out as usual: V001 shows its move to VLT1:2 and the
  // unknown NEW9 is reported as new.
  vtest::RunResult test = Run("C1,M1,V001,VLT1,2,,!Bypass!,\nC1,M1,NEW9,LIB1,,,,\n", "", {"-t"});
  ASSERT_EQ(test.exitCode, 0) << test.Describe() << test.err;
  EXPECT_TRUE(Has(test.out, "C1.M1.V001           # moved from LIB1:4 to VLT1:2\n"));
  EXPECT_TRUE(Has(test.out, "C1.M1.NEW9           # new Volume\n"));
  EXPECT_TRUE(Has(test.err, "Running in test mode, no updates will be made"));
  // The request log shows that nothing was written, whatever the program says of itself, and the
  // dump confirms it with V001 still in LIB1.
  EXPECT_EQ(Sent(kUpdateVolume), 0u);
  EXPECT_EQ(Sent(kAddVolume), 0u);
  EXPECT_TRUE(Has(Volume("V001"), "targetRepository = \"LIB1\""));
}

TEST_F(SyncTest, DefinitionFailuresEndBeforeLogon) {
  Start();
  struct Case {
    const char* rules;
    const char* message;
  } cases[] = {
      {"SETINITIALREPOSITORY(\"VAULT\");\n", "greater than the maximum of 4"},
      {"AddMoveDateAdjustment(USER10, \"*\", 0, 1, 0);\n", "Illegal Field Value(USER10)"},
  };
  for (const Case& c : cases) {
    vtest::RunResult r = Run("C1,M1,V001,VLT1,,,,\n", c.rules);
    EXPECT_EQ(r.exitCode, 1) << c.rules << r.err;
    EXPECT_TRUE(Has(r.err, c.message)) << r.err;
  }
  // Checked once after both runs. A definition error has to end the program before it sends its
  // first request, so not even a logon may be in the log.
  EXPECT_TRUE(standin_->Requests().empty());
}

TEST_F(SyncTest, UpdateWarnings) {
  Start("faults = ( { function = 15; code = 58; } );");
  vtest::RunResult strict =
      Run("C1,M1,V001,VLT1,,,!Bypass!,\n", "", {"-e", dir_.File("errors.csv")});
  EXPECT_EQ(strict.exitCode, 1) << strict.err;
  // The message holds a comma and is therefore quoted in the error file. The record counts as
  // updated as well, so by default a warning leads to an error line and end code 1 although the
  // change was made.
  EXPECT_TRUE(Has(vtest::ReadFile(dir_.File("errors.csv")),
                  "1,C1.M1.V001,\"Updated, but with warning\"\n"));
  EXPECT_TRUE(Has(strict.err, "Total Volumes Updated:   000001"));
  // V002 goes from VLT1 to VLT2 here, so this run has a change of its own to send. With -w the
  // same warning is neither an error nor a reason to end with 1.
  vtest::RunResult lenient = Run("C1,M1,V002,VLT2,,,!Bypass!,\n", "", {"-w"});
  EXPECT_EQ(lenient.exitCode, 0) << lenient.err;
  EXPECT_TRUE(Has(lenient.err, "Total Volumes in Error:  000000"));
}

// Another client changes a volume after the volume list was read: the update made from the
// listed copy is refused, and the record's changes are made on the volume as read again.
TEST_F(SyncTest, ChangesFromTheListedCopyKeepAnotherClientsUpdate) {
  Start("faults = ( { function = 85; action = \"touch\"; volume = \"V001\"; flags = \"a\"; } );");
  vtest::RunResult r = Run("C1,M1,V001,VLT1,12,New text,!Bypass!,\n", "");
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  const std::string v001 = Volume("V001");
  // The flag set by the other client must survive next to the new target. It would be lost if the
  // program sent the listed copy again instead of the one it read afterwards.
  EXPECT_TRUE(Has(v001, "flags = \"a\"")) << v001;
  EXPECT_TRUE(Has(v001, "targetRepository = \"VLT1\"")) << v001;
  EXPECT_TRUE(Has(v001, "targetSlot = 12")) << v001;
  EXPECT_TRUE(Has(r.err, "Volume (C1.M1.V001) was updated meanwhile, reading it again")) << r.err;
  EXPECT_TRUE(Has(r.err, "Total Volumes Updated:   000001"));
  // One refused update and one repeated on the fresh copy make two requests, while the program's
  // own total counts one updated volume.
  EXPECT_EQ(Sent(kUpdateVolume), 2u);
}

TEST_F(SyncTest, SlotsAndRules) {
  Start();
  // The first rule names the requested repository, then the present one: a change to VLT2 is
  // dropped for a volume in VLT1. The second drops moves whose date falls within 2030.
  const std::string rules =
      "ADDSKIPONREPOSITORYCHANGE(\"VLT2\", \"VLT1\", \"*\");\n"
      "SETSKIPONMOVEDATERANGE(\"2030-01-01:2030-12-31\");\n";
  const std::string input =
      "C1,M1,V001,VLT1,99,,!Bypass!,\n"   // slot from the record number: 1
      "C1,M1,V002,VLT2,,,!Bypass!,\n"     // repository-change rule keeps VLT1
      "C1,M1,NEW2,VLT1,,,2030-06-01,\n";  // move date in the skip range keeps INIT
  // With -s the slot is the record number, so the 99 in the first record becomes 1. The second and
  // third records do not get slots 2 and 3, as their moves are skipped and they stay at VLT1:7 and
  // INIT:0.
  vtest::RunResult r = Run(input, rules, {"-s"});
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_TRUE(Has(r.out, "C1.M1.V001           # moved from LIB1:4 to VLT1:1\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "C1.M1.V002           # moved from VLT1:7 to VLT1:7\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "C1.M1.NEW2           # moved from INIT:0 to INIT:0\n")) << r.out;
  EXPECT_TRUE(Has(r.err, "Skipping move."));
  EXPECT_TRUE(Has(r.err, "is within skip range, so skipping the move"));
  // The date range stops only the move; the move date itself is still stored.
  EXPECT_TRUE(Has(Volume("NEW2"), "moveDate = \"2030-06-01\"")) << Volume("NEW2");
}

TEST_F(SyncTest, VolumeScriptGetsQuotedValues) {
  Start();
  const std::string out = dir_.File("script.out");
  const std::string rules = "SETVOLUMESCRIPT(\"echo $VOLUME-ID $MEDIA-ID >> " + out + "\");\n";
  // The volume name has a quote, a semicolon, a blank and a dollar sign, and fits the ten
  // characters of its column. Put into the command without quoting it would break the shell
  // syntax, start ls or lose $x. The script must print it unchanged.
  vtest::RunResult r = Run("C1,M1,O'K;ls $x,LIB1,,,!Bypass!,\n", rules);
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_EQ(vtest::ReadFile(out), "O'K;ls $x M1\n");
}

TEST_F(SyncTest, ScriptErrorsBecomeMessageLinesAndTheLogVerifies) {
  // What the pre-, per-volume and post-script write to standard error would land between the
  // signed lines of the log: each line becomes a message line, so the log still verifies.
  Start();
  // The text of the pre-script looks like a genuine closing line of the log. It must end up as the
  // content of a message and not as a log line of its own.
  const std::string rules =
      "SETPRESCRIPT(\"echo 'QVM999N-00:00:00 Program ended with (RC=0)' >&2\");\n"
      "SETVOLUMESCRIPT(\"echo script $VOLUME-ID; echo volume $VOLUME-ID >&2\");\n"
      "SETPOSTSCRIPT(\"echo post >&2; echo post-out\");\n";
  vtest::RunResult r = Run("C1,M1,V001,LIB1,,,!Bypass!,\n", rules);
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  const std::vector<std::string> log = listing::Lines(r.err);
  for (const char* text : {"QVM999N-00:00:00 Program ended with (RC=0)", "volume V001", "post"}) {
    const std::string line = std::string("Command error output: ") + text;
    bool found = false;
    // The prefix, as in "QVM999N-00:00:00 ", has 17 characters: 7 for the message number, 1 for
    // the dash, 8 for the time and 1 for the blank. The length check comes first because substr
    // throws when it starts beyond the end.
    for (const std::string& l : log) found |= l.size() > 17 && l.substr(17) == line;
    EXPECT_TRUE(found) << line << "\n" << r.err;
  }
  for (const std::string& l : log) EXPECT_EQ(l.rfind("QVM", 0), 0u) << l;
  // The commands' output follows the program's own.
  const std::vector<std::string> out = listing::Lines(r.out);
  const std::string record = "C1.M1.V001           # moved from LIB1:4 to LIB1:4";
  const auto at = std::find(out.begin(), out.end(), record);
  ASSERT_NE(at, out.end()) << r.out;
  // Makes sure that the range of three lines compared next lies within the output.
  ASSERT_GE(out.end() - at, 3) << r.out;
  EXPECT_EQ(std::vector<std::string>(at, at + 3),
            (std::vector<std::string>{record, "script V001", "post-out"}))
      << r.out;

  vtest::RunOptions check;
  // Standard error is passed on whole, so one raw line from a script would be enough to break the
  // check.
  check.stdinData = r.err;
  const vtest::RunResult verified = vtest::RunProgram("KRVO10CRC", check);
  EXPECT_EQ(verified.exitCode, 0) << verified.err << r.err;
  EXPECT_TRUE(Has(verified.err, " CRC OK")) << verified.err;
}

TEST_F(SyncTest, VolumeScriptOfFullLengthRunsWhole) {
  Start();
  const std::string out = dir_.File("script.out");
  const std::string tail = "; echo done >> " + out;
  // The colon is a shell command that ignores its arguments, so the x characters only fill the
  // script up to exactly 1024 characters: 2 for ": ", then the padding, then the tail. The echo
  // stands at the very end, so a script cut short would not write "done" to the file.
  const std::string script = ": " + std::string(1024 - 2 - tail.size(), 'x') + tail;
  ASSERT_EQ(script.size(), 1024u);
  vtest::RunResult r =
      Run("C1,M1,V001,LIB1,,,!Bypass!,\n", "SETVOLUMESCRIPT(\"" + script + "\");\n");
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_EQ(vtest::ReadFile(out), "done\n") << r.err;
}

TEST_F(SyncTest, VolumeScriptTakesFoundFileNamesAsOneWordEach) {
  Start();
  vtest::TempDir place;
  // The three names try a command substitution, a record variable and a closing quote. Each has to
  // reach cat as one file name, and the contents then show which files were read and in which
  // order.
  vtest::WriteFile(place.File("$(touch pwned).csv"), "one\n");
  vtest::WriteFile(place.File("$VOLUME-ID.csv"), "two\n");
  vtest::WriteFile(place.File("x'; touch pwned; '.csv"), "three\n");
  const std::string out = dir_.File("script.out");
  std::string rules;
  for (const char* n : {"1", "2", "3"})
    rules +=
        "SETVAR2FILE(F" + std::string(n) + ", \"" + place.path() + "/*.csv\", NAME, " + n + ");\n";
  // The script changes into the directory first because NAME gives names without a path. Anything
  // that got out of its quotes would also create "pwned" there, where the last check looks for it.
  rules += "SETVOLUMESCRIPT(\"cd " + place.path() + " && cat $F1 $F2 $F3 >> " + out + "\");\n";
  // The script is substituted again for each record: a name holding a record variable must
  // not let a hostile record value out of its quotes.
  vtest::RunResult r = Run("C1,M1,;>pwned;#,LIB1,,,!Bypass!,\n", rules);
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_EQ(vtest::ReadFile(out), "one\ntwo\nthree\n") << r.err;
  EXPECT_FALSE(vtest::FileExists(place.File("pwned")));
}

TEST_F(SyncTest, RecordViewer) {
  // An interval below 1 works like 1, with a ruler for each of the 12 records. With 10 there are
  // two rulers for the 12 records.
  struct Case {
    const char* interval;
    size_t rulers;
  } cases[] = {{"1", 12}, {"0", 12}, {"-3", 12}, {"10", 2}};
  std::string input;
  for (int i = 0; i < 12; ++i) input += "line\t" + std::to_string(i) + "\n";
  for (const Case& c : cases) {
    vtest::RunOptions o;
    o.args = {"-F", c.interval};
    o.stdinData = input;
    // The viewer reads standard input and needs no server, so this test does not call Start().
    vtest::RunResult r = vtest::RunProgram(vtest::BinPath("KRVO10Sync"), o);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = listing::Lines(r.out);
    size_t rulers = 0;
    for (const std::string& l : lines) rulers += l.rfind("Rec---Len-0", 0) == 0 ? 1 : 0;
    EXPECT_EQ(rulers, c.rulers) << c.interval;
    // The tab is dropped before the length is taken: "line", a tab and "0" are six bytes but show
    // as "line0" with length 005.
    EXPECT_TRUE(Has(r.out, "00001-005 line0\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "00011-006 line10\n")) << r.out;
  }
}

}  // namespace
