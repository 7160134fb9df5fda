// The TSM and BRMS plan-file dumps end to end: plan file on standard input, volume rows out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Harness.h"

using namespace vtest;

namespace {

RunResult Dump(const std::string& program, const std::vector<std::string>& args,
               const std::string& input, const char* format = "CSV") {
  RunOptions options;
  options.args = args;
  options.stdinData = input;
  options.env["KRVOREPORTFORMAT"] = format;
  options.unsetEnv = {"KRVOCSVNOHEADER", "KRVOREPORTCOLUMNDELETE", "KRVOCANFILEUNQUALIFIED"};
  return RunProgram(program, options);
}

// UTF-16 little-endian with its byte-order mark.
std::string Utf16(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (char c : text) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

struct DumpCase {
  const char* name;
  std::vector<std::string> args;
  std::string expected;
};

// Each case on the input as it is and as UTF-16.
void RunCases(const std::string& program, const std::string& caption, const std::string& input,
              const std::vector<DumpCase>& cases) {
  for (const auto& c : cases) {
    for (const std::string& text : {input, Utf16(input)}) {
      auto result = Dump(program, c.args, text);
      EXPECT_EQ(result.exitCode, 0) << c.name << ": " << result.Describe() << result.err;
      EXPECT_EQ(result.out, caption + c.expected + "\n") << c.name;
    }
  }
}

const char* kTsmCaption = "Volume-ID,Instances,Required For,Location,Class,Pool,\n";

TEST(DRP_TSM, RowsOfTheRequiredVolumesSection) {
  const std::string plan = ReadFile(FixturePath("drp-tsm-plan.txt"));
  const std::vector<DumpCase> cases = {
      // The location before the section is not taken; the first list has no context yet; the
      // second listing of VOL001L7 counts 2; the pool is cut at 32 characters; the later
      // section is never read. The second and third lists end at a "Location = " line and at
      // the "end " line, with no empty line before them: neither is a volume.
      {"all",
       {},
       "DBVOL1,1,,,,,\n"
       "VOL001L7,1,data storage pool restore,IRONVAULT,LTO7,COPYPOOL_A,\n"
       "VOL002L7,1,data storage pool restore,IRONVAULT,LTO7,COPYPOOL_A,\n"
       "VOL001L7,2,data storage pool restore,OTHERSITE,LTO8,COPYPOOL_B_WITH_A_VERY_LONG_NAME,\n"
       "VOL003L8,1,data storage pool restore,OTHERSITE,LTO8,COPYPOOL_B_WITH_A_VERY_LONG_NAME,\n"},
      {"unique",
       {"-u"},
       "DBVOL1,1,,,,,\n"
       "VOL001L7,1,data storage pool restore,IRONVAULT,LTO7,COPYPOOL_A,\n"
       "VOL002L7,1,data storage pool restore,IRONVAULT,LTO7,COPYPOOL_A,\n"
       "VOL003L8,1,data storage pool restore,OTHERSITE,LTO8,COPYPOOL_B_WITH_A_VERY_LONG_NAME,\n"},
  };
  RunCases("KRVO10DRP_TSM", kTsmCaption, plan, cases);
}

TEST(DRP_TSM, InputWithoutTheSection) {
  const std::string input = "Location = SOMEWHERE\nVolume Name =\n  VOL001\n\n";
  auto result = Dump("KRVO10DRP_TSM", {}, input, "TEXT");
  EXPECT_EQ(result.exitCode, 0) << result.Describe();
  EXPECT_NE(result.out.find("Report Description: TSM Disaster Recovery Plan Dump"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("VOL001"), std::string::npos) << result.out;
  // The caption's rule directly followed by the footer's.
  const std::string rule = " ---------- ---------- ---";
  const size_t first = result.out.find(rule);
  ASSERT_NE(first, std::string::npos) << result.out;
  EXPECT_EQ(result.out.find(rule, result.out.find('\n', first) + 1),
            result.out.find('\n', first) + 1)
      << result.out;

  result = Dump("KRVO10DRP_TSM", {"-h"}, input, "TEXT");
  EXPECT_EQ(result.exitCode, 0) << result.Describe();
  EXPECT_EQ(result.out.find("TSM Disaster Recovery Plan Dump"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("----------"), std::string::npos) << result.out;
}

const char* kBrmsCaption = "Volume-ID,Instances,Required For,Date/Time,Sequence,\n";

TEST(DRP_BRMS, RowsOfTheObjectSections) {
  const std::string report = ReadFile(FixturePath("drp-brms-report.txt"));
  const std::vector<DumpCase> cases = {
      // The three lines after the marker are skipped even when they begin with "_"; a line of
      // "*" ends the section; a step line too short for a name leaves the name empty.
      {"all",
       {},
       "VOL001,1,Recover Licensed Internal Code,2026-01-05-22.10.00,000000007,\n"
       "VOL002,1,Recover Licensed Internal Code,2026-01-05-22.30.15,000001234,\n"
       "VOL001,2,Recover User Libraries,2026-01-06-01.00.00,000000002,\n"
       "VOL003,1,,2026-01-06-02.00.00,000000003,\n"},
      {"unique",
       {"-u"},
       "VOL001,1,Recover Licensed Internal Code,2026-01-05-22.10.00,000000007,\n"
       "VOL002,1,Recover Licensed Internal Code,2026-01-05-22.30.15,000001234,\n"
       "VOL003,1,,2026-01-06-02.00.00,000000003,\n"},
  };
  RunCases("KRVO10DRP_BRMS", kBrmsCaption, report, cases);
}

TEST(DRP_BRMS, ShortObjectLinesAreReportedNotRead) {
  const std::string input = "--- Objects ---\n1\n2\n3\n_ short\n_\n";
  auto result = Dump("KRVO10DRP_BRMS", {}, input);
  EXPECT_EQ(result.exitCode, 0) << result.Describe();
  EXPECT_EQ(result.out, std::string(kBrmsCaption) + "\n");
  EXPECT_NE(result.err.find("Object line without a Volume-ID skipped: _ short"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("Object line without a Volume-ID skipped: _\n"), std::string::npos)
      << result.err;
}

TEST(DRP_BRMS, HeadingAndFooterOnlyWithoutOptionH) {
  const std::string report = ReadFile(FixturePath("drp-brms-report.txt"));
  auto result = Dump("KRVO10DRP_BRMS", {}, report, "TEXT");
  EXPECT_EQ(result.exitCode, 0) << result.Describe();
  EXPECT_NE(result.out.find("Report Description: BRMS Disaster Recovery Plan Dump"),
            std::string::npos);
  EXPECT_NE(result.out.find("      1,234 \n"), std::string::npos) << result.out;
  result = Dump("KRVO10DRP_BRMS", {"-h"}, report, "TEXT");
  EXPECT_EQ(result.out.find("BRMS Disaster Recovery Plan Dump"), std::string::npos);
  EXPECT_EQ(result.out.find("----------"), std::string::npos) << result.out;
}

}  // namespace
