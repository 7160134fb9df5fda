/*
 * Checks how a batch run ends: its closing lines, CRC values, Slack notice, output suffix and exit
 * code. Exit ends the process, so such runs happen in the child of EXPECT_EXIT, which leaves its
 * log in a file for the parent to read. The parent then recomputes the CRC values with zlib from
 * the log's own bytes. Later tests check the effect of recorded failures on the exit code, and the
 * CRC routine directly against zlib.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "BatchTestSupport.h"
#include "QelFormat.h"
#include "QelLogSignature.h"
#include "QelUtilities.h"

namespace {

// Runs a short program in a child: a few messages, then Exit(rc) with the log in `path`.
void RunToExit(const std::string& path, int rc, int extraLines) {
  // After release() the unique_ptr no longer closes the stream, which must stay open for the
  // closing lines that Exit writes.
  std::unique_ptr<FILE, int (*)(FILE*)> keep(std::fopen(path.c_str(), "w"), &std::fclose);
  QelBatchControl ctl;
  ctl.messageStream = keep.release();
  // Split searches for message numbers with this prefix, so the two must agree.
  std::strcpy(ctl.messagePrefix, "QVM");
  for (int i = 0; i < extraLines; ++i) ctl.Print(QEL_INFO, 0, "work line %03d of the run", i);
  ctl.Exit(rc);
}

// The log is cut at the CRC line because that line cannot cover itself. The two parts overlap:
// "Program Complete" and the elapsed time are in both.
struct ClosingLines {
  std::string beforeCrc;             // every byte before the CRC line
  std::vector<std::string> closing;  // texts from "Program Complete" on
};

ClosingLines Split(const std::string& log) {
  ClosingLines result;
  size_t crcAt = log.find("QVM991N-");
  EXPECT_NE(crcAt, std::string::npos) << log;
  result.beforeCrc = log.substr(0, crcAt);
  size_t completeAt = log.find("QVM900N-");
  result.closing = batchtest::LoggedBatch::TextsOf(log.substr(completeAt));
  return result;
}

// Zero is written as a bare 0, other values with 0x in front, as in the log.
std::string Hex(uint32_t value) { return value == 0 ? "0" : QelFormat("%#x", value); }

class BatchExit : public ::testing::Test {
 protected:
  // The child inherits the environment, so settings from the shell or an earlier test would change
  // its log. Clearing them here also spares the tests a cleanup of their own.
  void SetUp() override {
    for (const char* name : {"KRVOSLACKURL", "KRVOSLACKONERROR", "KRVOLOGSEAL"}) unsetenv(name);
  }
  vtest::TempDir dir;
  std::string path = dir.File("run.log");
};

TEST_F(BatchExit, ClosingLinesAndCrcLineMatchTheLog) {
  EXPECT_EXIT(RunToExit(path, 3, 30), ::testing::ExitedWithCode(3), "");
  std::string log = vtest::ReadFile(path);
  ClosingLines parts = Split(log);
  // The first value covers the bytes before the CRC line. The second continues from it over the
  // three seal bytes, here the default ones.
  const uint32_t value1 = batchtest::Crc(parts.beforeCrc);
  const uint32_t value2 =
      static_cast<uint32_t>(crc32(value1, reinterpret_cast<const Bytef*>("\x9E\x37\x79"), 3));
  ASSERT_EQ(parts.closing.size(), 6u) << log;
  EXPECT_EQ(parts.closing[0], "Program Complete");
  EXPECT_TRUE(
      std::regex_match(parts.closing[1], std::regex("Elapsed time 0 minutes and [0-9]+ seconds")));
  EXPECT_EQ(parts.closing[2],
            "CRC values for this session: " + Hex(value1) + " (" + Hex(value2) + ")");
  // 30 work lines plus "Program Complete" and the elapsed time make 32; the CRC line and those
  // after it are not counted.
  EXPECT_EQ(parts.closing[3], "Number of records written: 32");
  // The byte count covers the same stretch as the CRC and is written with commas between
  // thousands.
  EXPECT_EQ(parts.closing[4], "Number of bytes written: " + QelInt2String(parts.beforeCrc.size()));
  EXPECT_NE(parts.closing[4].find(','), std::string::npos);  // over 999 bytes
  EXPECT_EQ(parts.closing[5], "Program ended with (RC=3)");
}

TEST_F(BatchExit, SealSettingChangesValueTwo) {
  // Six hexadecimal digits give three bytes, so "010203" becomes 01 02 03.
  setenv("KRVOLOGSEAL", "010203", 1);
  EXPECT_EXIT(RunToExit(path, 0, 1), ::testing::ExitedWithCode(0), "");
  ClosingLines parts = Split(vtest::ReadFile(path));
  const uint32_t value1 = batchtest::Crc(parts.beforeCrc);
  const uint32_t value2 =
      static_cast<uint32_t>(crc32(value1, reinterpret_cast<const Bytef*>("\x01\x02\x03"), 3));
  EXPECT_EQ(parts.closing[2],
            "CRC values for this session: " + Hex(value1) + " (" + Hex(value2) + ")");
  unsigned char seal[3];
  // The parent has the same setting, so the library's own functions must give the value found in
  // the child's log.
  EXPECT_TRUE(QelLogSignature_Seal(seal));
  EXPECT_EQ(QelLogSignature_Value2(value1, seal), value2);
}

TEST_F(BatchExit, InvalidSealIsReportedAndTheDefaultUsed) {
  // Wrong lengths and non-hexadecimal digits are refused, but the buffer is still filled with the
  // default, so a caller can go on after false.
  for (const char* bad : {"12345", "1234567", "zz0000", ""}) {
    setenv("KRVOLOGSEAL", bad, 1);
    unsigned char seal[3];
    EXPECT_FALSE(QelLogSignature_Seal(seal)) << bad;
    EXPECT_EQ(0, std::memcmp(seal, kQelLogSealDefault, 3));
  }
  setenv("KRVOLOGSEAL", "xyz", 1);
  // A bad seal brings only a warning: the run still ends with 0.
  EXPECT_EXIT(RunToExit(path, 0, 0), ::testing::ExitedWithCode(0), "");
  std::string log = vtest::ReadFile(path);
  EXPECT_NE(log.find("W-"), std::string::npos);
  EXPECT_NE(log.find("KRVOLOGSEAL is not six hexadecimal digits"), std::string::npos);
}

TEST_F(BatchExit, SuccessWithOnErrorSettingSendsNoNotice) {
  setenv("KRVOSLACKONERROR", "1", 1);
  // With an address set, the missing notice can only be due to the return code, not to a lack of
  // somewhere to send it.
  setenv("KRVOSLACKURL", "http://127.0.0.1:1/never", 1);
  EXPECT_EXIT(RunToExit(path, 0, 0), ::testing::ExitedWithCode(0), "");
  std::vector<std::string> texts = batchtest::LoggedBatch::TextsOf(vtest::ReadFile(path));
  EXPECT_TRUE(batchtest::Contains(texts, "No Slack message because RC=0"));
  EXPECT_FALSE(batchtest::Contains(texts, "Sending program end message via Slack"));
}

TEST_F(BatchExit, SuffixIsPrintedOnlyAfterASuccessfulConfigRead) {
  std::string config = dir.File("run.cfg");
  vtest::WriteFile(config,
                   "options = { stdout = { prefix = \"P1~P2\"; suffix = \"S1~S2\"; }; };\n");
  std::string out = dir.File("stdout.txt");
  // EXPECT_EXIT matches only stderr, so the child sends its stdout to a file. Code 9 tells a
  // failed redirection from a failed run.
  auto run = [&] {
    if (!std::freopen(out.c_str(), "w", stdout)) std::_Exit(9);
    std::unique_ptr<FILE, int (*)(FILE*)> keep(std::fopen(path.c_str(), "w"), &std::fclose);
    QelBatchControl ctl;
    ctl.messageStream = keep.release();
    (void)QelBatch_ReadConfig(&ctl, config.c_str());  // the test looks at the log
    ctl.Exit(0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
  // The prefix is printed when the configuration is read and the suffix at Exit, each split at its
  // tilde.
  EXPECT_EQ(vtest::ReadFile(out), "P1\nP2\nS1\nS2\n");
}

}  // namespace

namespace {

// Failures the run went on after turn a success into 1; the program's own codes stay, and the
// summary is logged once at level 0.
TEST(BatchFailures, ExitCodeTurnsSuccessIntoOne) {
  // With nothing recorded, codes pass through unchanged and nothing is logged.
  batchtest::LoggedBatch clean;
  EXPECT_EQ(clean.ctl.ExitCode(0), 0);
  EXPECT_EQ(clean.ctl.ExitCode(100), 100);
  EXPECT_EQ(clean.Log(), "");

  batchtest::LoggedBatch failed;
  failed.ctl.RecordFailure(QELBATCH_LIST_FAILED);
  failed.ctl.RecordFailure(QELBATCH_UPDATE_REFUSED);
  failed.ctl.RecordFailure(QELBATCH_UPDATE_REFUSED);
  failed.ctl.RecordFailure(QELBATCH_CONNECTION_LOST);
  // Three calls follow, but the log compared below holds a single summary.
  EXPECT_EQ(failed.ctl.ExitCode(0), 1);
  EXPECT_EQ(failed.ctl.ExitCode(100), 100);
  EXPECT_EQ(failed.ctl.ExitCode(1), 1);
  const std::string log = failed.Log();
  // Lists and updates are counted, so two refusals give 2, while a lost connection is only Yes or
  // No.
  EXPECT_EQ(batchtest::LoggedBatch::TextsOf(log),
            (std::vector<std::string>{
                "Run incomplete: Lists Failed(1) Updates Refused(2) Connection Lost(Yes)"}));
  // Searching backwards from position 0 can match only at the start, so this tests that the log
  // begins with the level-0 error number.
  EXPECT_EQ(log.rfind("QVM000E-", 0), 0u) << log;
}

TEST(BatchFailures, ExitEndsWithOneAfterARecordedFailure) {
  vtest::TempDir dir;
  const std::string path = dir.File("run.log");
  auto run = [&] {
    std::unique_ptr<FILE, int (*)(FILE*)> keep(std::fopen(path.c_str(), "w"), &std::fclose);
    QelBatchControl ctl;
    ctl.messageStream = keep.release();
    std::strcpy(ctl.messagePrefix, "QVM");
    ctl.RecordFailure(QELBATCH_LIST_FAILED);
    ctl.Exit(0);
  };
  // The 0 passed to Exit becomes 1 both as process status and in the last log line. The summary
  // comes ahead of the closing lines.
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
  const std::vector<std::string> texts = batchtest::LoggedBatch::TextsOf(vtest::ReadFile(path));
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(),
            "Run incomplete: Lists Failed(1) Updates Refused(0) Connection Lost(No)");
  EXPECT_EQ(texts.back(), "Program ended with (RC=1)");
}

TEST(BatchLogSignature, CrcEqualsZlibForEveryLengthAndAlignment) {
  std::string data;
  uint32_t state = 12345;
  for (int i = 0; i < 300; ++i) {
    // A fixed seed gives the same bytes on every run, and the unsigned arithmetic wraps by
    // definition. The shift takes higher bits because the low bits of such a generator repeat
    // quickly.
    state = state * 1103515245u + 12345u;
    data.push_back(static_cast<char>(state >> 16));
  }
  // Eight offsets start the data at each position within an 8-byte word. Lengths grow by 7, which
  // shares no factor with 8, so 0, 7, 14, 21 and so on leave every remainder from 0 to 7.
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t length = 0; length + offset <= data.size(); length += 7) {
      const auto* p = reinterpret_cast<const Bytef*>(data.data() + offset);
      // A nonzero start value also checks that a CRC can be continued from an earlier one.
      const uint32_t expected =
          static_cast<uint32_t>(crc32(0x1234567u, p, static_cast<uInt>(length)));
      EXPECT_EQ(QelLogSignature_Crc(0x1234567u, p, length), expected) << offset << "/" << length;
    }
  }
}

}  // namespace
