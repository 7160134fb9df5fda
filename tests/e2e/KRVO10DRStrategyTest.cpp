// The strategy builder end to end: volumes from an import definition on standard input, the
// strategy and its items on the stand-in, the identifier file linking create and append runs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "Harness.h"
#include "ListingSupport.h"
#include "ModelSupport.h"

using namespace vtest;

namespace {

// Builds the value from four bytes with the lowest byte first, so bytes 39 30 00 00 give 0x3039,
// which is 12345. The cast to uint8_t matters where char is signed: a byte of 0x80 or above would
// otherwise sign-extend and overwrite the higher bytes. The string must hold at least at + 4
// bytes; nothing here checks that.
uint32_t Word(const std::string& data, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(data[at + i]);
  return v;
}

// GoogleTest builds a new fixture for each test, so the recorded requests and the temporary
// directory start empty and no test sees the identifier file of another.
class DRStrategy : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a server
  // that did not start.
  void SetUp() override { ASSERT_TRUE(standin.Start("link-basic.cfg")); }
  RunResult Run(std::vector<std::string> args, const std::string& input) {
    return RunOn(standin, std::move(args), input);
  }
  // The caller's arguments follow the fixed ones, so a test can repeat an option:
  // RefusedCreationKeepsTheIdentifierFile passes a second -C and counts on it replacing C001.
  // TMPDIR points into the test's own directory, so a temporary file left behind shows up in the
  // directory listings.
  RunResult RunOn(vtest::Standin& server, std::vector<std::string> args, const std::string& input) {
    std::vector<std::string> all = {"-C", "C001", "-d", FixturePath("drp-strategy.vmidef")};
    all.insert(all.end(), args.begin(), args.end());
    RunOptions o;
    o.args = all;
    o.stdinData = input;
    o.env = {{"TZ", "UTC"}, {"KRVOREPORTFORMAT", "CSV"}, {"TMPDIR", dir.path()}};
    return server.Run(BinPath("KRVO10DRStrategy"), o);
  }
  // Looks at standard error only. An empty text is found in any output, which lets a table case
  // leave its message open.
  static bool Has(const RunResult& r, const std::string& text) {
    return r.err.find(text) != std::string::npos;
  }
  vtest::Standin standin;
  TempDir dir;
};

TEST_F(DRStrategy, CreateSendsEveryQueuedVolumeAndWritesTheIdentifier) {
  auto r = Run({"-D", "Nightly", "-R", "LIB1", "-L", "-30", "-f", dir.File("id")},
               "LTO5 VOL001\nLTO5 NOPE01\nLTO5 VOL001\n");
  EXPECT_EQ(r.exitCode, 1) << r.Describe() << r.err;  // one item refused
  auto put = standin.Sent(113);
  ASSERT_EQ(put.size(), 1u);
  // The size is asserted before the fields are read, because Word and substr at the fixed offsets
  // below rely on it.
  ASSERT_EQ(put[0].data.size(), 5732u);
  EXPECT_EQ(put[0].data.substr(0, 4), "C001");
  EXPECT_EQ(Word(put[0].data, 4), 0u);
  // The explicit length of 8 takes in the terminating zero. Without it the string would end after
  // seven characters and the comparison with eight bytes would fail.
  EXPECT_EQ(put[0].data.substr(44, 8), std::string("Nightly\0", 8));
  EXPECT_EQ(put[0].data.substr(84, 4), "LIB1");
  EXPECT_EQ(Word(put[0].data, 92), 0x80000000u);  // permanent
  // Only the low 16 bits are compared, and they hold the magnitude: -L -30 gives 30 here.
  EXPECT_EQ(Word(put[0].data, 5224) & 0xFFFF, 30u);
  // Without -A the three words of the attachment key stay zero;
  // AttachmentIsUploadedInSectionsAndKeyed checks the same offsets filled in.
  for (size_t at : {5228u, 5232u, 5236u}) EXPECT_EQ(Word(put[0].data, at), 0u);

  const std::string id = ReadFile(dir.File("id"));
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(id.find('\n'), std::string::npos);
  auto items = standin.Sent(117);
  ASSERT_EQ(items.size(), 3u);
  const char* volumes[] = {"VOL001", "NOPE01", "VOL001"};
  for (size_t i = 0; i < 3; ++i) {
    // The file holds the identifier as decimal text while the request carries it as a binary word,
    // so the word is converted before comparing.
    EXPECT_EQ(std::to_string(Word(items[i].data, 4)), id);
    EXPECT_EQ(items[i].data.substr(8, 4), "LTO5");
    // Compares just the length of the name, so whatever fills the rest of the field is not tested.
    EXPECT_EQ(items[i].data.substr(12, strlen(volumes[i])), volumes[i]);
  }
  // The repeated VOL001 is sent and listed again as item 3, and the refused item 2 does not stop
  // the items after it.
  EXPECT_NE(r.out.find("1,LTO5,VOL001,Request OK,\n2,LTO5,NOPE01,Unknown Volume-ID,\n"
                       "3,LTO5,VOL001,Request OK,\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(Has(r, "Failed to add item LTO5.NOPE01: Unknown Volume-ID")) << r.err;
  EXPECT_TRUE(Has(r, "DR Strategy Status: 3 items, 1 errors")) << r.err;
  // Processed leaves out the refused item, 2 + 1 = 3, whereas the status line above counts all
  // three as items.
  EXPECT_TRUE(Has(r, "Total Volumes Processed: 000002")) << r.err;
  EXPECT_TRUE(Has(r, "Total Volumes in Error:  000001")) << r.err;
}

TEST_F(DRStrategy, EmptyInputStillCreatesTheStrategy) {
  auto r = Run({"-E", "2030-06-01"}, "");
  EXPECT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  auto put = standin.Sent(113);
  ASSERT_EQ(put.size(), 1u);
  // The mask keeps the top two bits and both must be set. The permanent expiry in the create test
  // is exactly 0x80000000, so the second bit tells a dated expiry from it.
  EXPECT_EQ(Word(put[0].data, 92) & 0xC0000000u, 0xC0000000u);  // a made, dated expiry
  EXPECT_TRUE(Has(r, "Expiry Date interpreted as: Saturday, June 01, 2030")) << r.err;
  EXPECT_EQ(standin.Sent(117).size(), 0u);
  EXPECT_TRUE(Has(r, "DR Strategy Status: 0 items, 0 errors")) << r.err;
  EXPECT_NE(r.out.find("Index,M-ID,Volume-ID,Message,\n"), std::string::npos) << r.out;
}

// The dump ends with the result of its import: an input that cannot be opened is a failed run.
TEST_F(DRStrategy, DumpEndsWithTheImportsResult) {
  const struct {
    const char* setFile;  // none: standard input
    int exitCode;
    const char* text;
  } cases[] = {
      {nullptr, 0, "VOL001"},
      {"absent.txt", 1, "Error opening file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string definition = ReadFile(FixturePath("drp-strategy.vmidef"));
    // The appended statement makes the import read a named file instead of standard input. That
    // file is never written, which forces the open error.
    if (c.setFile != nullptr) definition += "SETFILE(\"" + dir.File(c.setFile) + "\");\n";
    WriteFile(dir.File("dump.vmidef"), definition);
    RunOptions o;
    // Started directly and not through Run, which would put the unchanged fixture definition on
    // the command line.
    o.args = {"-C", "C001", "-d", dir.File("dump.vmidef"), "-M"};
    o.stdinData = "LTO5 VOL001\n";
    o.env = {{"TZ", "UTC"}, {"KRVOREPORTFORMAT", "CSV"}, {"TMPDIR", dir.path()}};
    auto r = standin.Run(BinPath("KRVO10DRStrategy"), o);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.Describe() << r.err;
    // The volume may appear in the dump and the error in the log, so either stream will do.
    EXPECT_TRUE(Has(r, c.text) || r.out.find(c.text) != std::string::npos) << r.err << r.out;
  }
  EXPECT_TRUE(standin.Sent(113).empty());  // a dump creates nothing
}

TEST_F(DRStrategy, AppendUsesTheIdentifierFileAndLeavesItAlone) {
  auto created = Run({"-f", dir.File("id")}, "LTO5 VOL002\n");
  ASSERT_EQ(created.exitCode, 0) << created.err;
  const std::string id = ReadFile(dir.File("id"));
  // Blanks before the number and a newline after it must not disturb reading. They also make the
  // file differ from what a create run writes, so the comparison below would notice a rewrite.
  WriteFile(dir.File("append"), "   " + id + "\n");
  // Requests before the mark no longer count; otherwise the creation and its item would show up in
  // the checks of the append run.
  standin.Mark();
  auto r = Run({"-a", "-f", dir.File("append")}, "LTO5 VOL003\n");
  EXPECT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  EXPECT_EQ(standin.Sent(113).size(), 0u);
  auto items = standin.Sent(117);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(std::to_string(Word(items[0].data, 4)), id);
  EXPECT_EQ(ReadFile(dir.File("append")), "   " + id + "\n");
  // The status covers the whole strategy: VOL002 from the create run plus VOL003 appended now.
  EXPECT_TRUE(Has(r, "DR Strategy Status: 2 items, 0 errors")) << r.err;

  // A strategy that does not exist: nothing is sent, the run fails and says why at level 0.
  WriteFile(dir.File("append"), "12345\n");
  standin.Mark();
  r = Run({"-a", "-f", dir.File("append")}, "LTO5 VOL003\n");
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  EXPECT_EQ(standin.Sent(117).size(), 0u);
  EXPECT_TRUE(
      std::regex_search(r.err, std::regex("\nQVM000E-[0-9:]{8} DR Strategy to append to not found "
                                          "\\(DRStrategy-ID 12345\\): [^\n]+\n")))
      << r.err;
}

// Only an unknown strategy is "not found"; a failed read of it says that the request failed.
TEST_F(DRStrategy, AppendToAStrategyThatCannotBeReadSaysWhy) {
  WriteFile(dir.File("append"), "12345\n");
  struct Case {
    const char* fault;
    const char* reason;
  } cases[] = {
      {"{ function = 114; code = 44; }", "Database Read Failed"},
      {"{ function = 114; action = \"close\"; }", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // The faults belong to the start configuration, so each case needs its own server and not the
    // fixture's.
    vtest::Standin faulty;
    ASSERT_TRUE(faulty.Start("link-basic.cfg", std::string("faults = ( ") + c.fault + " );"));
    RunResult r = RunOn(faulty, {"-a", "-f", dir.File("append")}, "LTO5 VOL003\n");
    EXPECT_EQ(r.exitCode, 1) << r.Describe();
    EXPECT_EQ(faulty.Sent(117).size(), 0u);
    EXPECT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    // The leading newline ties the match to the start of a log line. A closed connection has no
    // fixed wording, so its empty reason is replaced by a pattern that still demands some text.
    EXPECT_TRUE(std::regex_search(
        r.err, std::regex(std::string("\nQVM000E-[0-9:]{8} Failed to get DR Strategy Status: ") +
                          (*c.reason ? c.reason : "[^\n]+") + "\n")))
        << r.err;
  }
}

// The first case names an identifier file that does not exist, yet expects the message about the
// attachment: the conflict between -a and -A is reported ahead of any trouble with the file. The
// case with the missing file accepts any message, but still requires exit code 1 and no request.
TEST_F(DRStrategy, RefusedStartsSendNothing) {
  WriteFile(dir.File("att"), "attachment");
  WriteFile(dir.File("empty"), "");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-a", "-f", dir.File("id"), "-A", dir.File("att")},
       "You can not upload an attachement in append mode"},
      {{"-E", "not-a-date"}, "Failed to interpret expiry date: not-a-date"},
      {{"-L", "soon"}, "Argument -L must be a decimal number from -65535 to 65535"},
      {{"-a", "-f", dir.File("missing")}, ""},
      {{"-a", "-f", dir.File("empty")}, "Failed to read a DRStrategy-ID from"},
  };
  for (const auto& c : cases) {
    standin.Mark();
    auto r = Run(c.args, "LTO5 VOL001\n");
    EXPECT_EQ(r.exitCode, 1) << c.args[1] << ": " << r.Describe();
    EXPECT_TRUE(Has(r, c.message)) << r.err;
    EXPECT_EQ(standin.SentCount(), 0u) << c.args[1];
  }
}

TEST_F(DRStrategy, AttachmentIsUploadedInSectionsAndKeyed) {
  // Random bytes do not shrink: the gzip file needs two sections.
  std::string content(70000, '\0');
  // The fixed seed gives the same bytes on every run, so the number of sections cannot vary.
  std::mt19937 random(7);
  for (char& c : content) c = static_cast<char>(random());
  WriteFile(dir.File("plan.bin"), content);
  auto r = Run({"-A", dir.File("plan.bin")}, "LTO5 VOL001\n");
  EXPECT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  auto sections = standin.Sent(99);
  ASSERT_EQ(sections.size(), 2u);
  // The first section goes out with file id 0 because none exists yet. The second carries a
  // nonzero id, which the registration and the strategy must then repeat.
  EXPECT_EQ(Word(sections[0].data, 4), 0u);
  EXPECT_EQ(Word(sections[0].data, 8), 0u);
  EXPECT_EQ(Word(sections[0].data, 12), 65000u);
  const uint32_t fileId = Word(sections[1].data, 4);
  EXPECT_NE(fileId, 0u);
  EXPECT_EQ(Word(sections[1].data, 8), 1u);
  auto add = standin.Sent(100);
  ASSERT_EQ(add.size(), 1u);
  EXPECT_EQ(Word(add[0].data, 12), fileId);
  EXPECT_EQ(Word(add[0].data, 88), 2u);
  EXPECT_EQ(Word(add[0].data, 144), 70000u);
  // The size before compression is 70000, and this is the size after it: the sum of both section
  // lengths. If the gzip file had 70050 bytes, the second section would hold 5050.
  EXPECT_EQ(Word(add[0].data, 152), 65000u + Word(sections[1].data, 12));
  auto put = standin.Sent(113);
  ASSERT_EQ(put.size(), 1u);
  // The key the registration reply gave (1, the registration time, the file id), not the one
  // sent (0, 0, file id).
  EXPECT_EQ(Word(put[0].data, 5228), 1u);
  EXPECT_NE(Word(put[0].data, 5232), 0u);
  EXPECT_EQ(Word(put[0].data, 5236), fileId);
  EXPECT_TRUE(Has(r, "Compression Complete")) << r.err;
  // The gzip copy was made in TMPDIR and went with the run.
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"plan.bin"});
}

// An identifier file that cannot be written (a file-size limit of 0) fails the run with its own
// cause, after the run's results and the session's statistics; nothing is left beside it.
TEST_F(DRStrategy, IdentifierFileOverTheSizeLimitFailsTheRunAfterItsResults) {
  RunOptions o;
  // The shell sets the limit and then replaces itself with the program, so the limit is inherited
  // and the exit code is the program's own. The path after the script becomes $0 and the rest
  // becomes $@.
  o.args = {"-c",
            "ulimit -f 0; exec \"$0\" \"$@\"",
            BinPath("KRVO10DRStrategy"),
            "-S",
            standin.Logon(),
            "-C",
            "C001",
            "-d",
            FixturePath("drp-strategy.vmidef"),
            "-f",
            dir.File("id")};
  o.stdinData = "LTO5 VOL001\n";
  o.env = {{"TZ", "UTC"}, {"KRVOREPORTFORMAT", "CSV"}, {"TMPDIR", dir.path()}};
  vtest::RunAs as;
  // The logon is already among the arguments, behind the program path; options placed before -c
  // would reach the shell instead.
  as.logon = false;
  const RunResult r = standin.Run("/bin/sh", o, as);
  EXPECT_EQ(r.exitCode, 1) << r.Describe() << r.err;
  const std::vector<std::string> order = {"Write to " + dir.File("id") + " failed (File too large)",
                                          "Failed to write the DRStrategy-ID to " + dir.File("id"),
                                          "Import Complete: Results as follows",
                                          "Closing connection to Vellamorn Server",
                                          "Session Statistics:",
                                          "Program ended with (RC=1)"};
  // Each search starts where the previous text was found, so a message that is present but too
  // early fails the test.
  size_t at = 0;
  for (const std::string& line : order) {
    const size_t found = r.err.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << r.err;
    at = found;
  }
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{});
}

// A create run that the server refuses keeps the identifier an earlier run wrote, so that later
// append runs still find their strategy.
TEST_F(DRStrategy, RefusedCreationKeepsTheIdentifierFile) {
  WriteFile(dir.File("id"), "12345");
  auto r = Run({"-C", "C999", "-f", dir.File("id")}, "LTO5 VOL001\n");
  EXPECT_EQ(r.exitCode, 1) << r.Describe() << r.err;
  EXPECT_TRUE(Has(r, "DR Strategy Creation Failed: ")) << r.err;
  EXPECT_EQ(standin.Sent(117).size(), 0u);
  EXPECT_EQ(ReadFile(dir.File("id")), "12345");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"id"});  // nothing left beside it
}

}  // namespace
