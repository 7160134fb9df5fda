// One layout rendered in every format that writes to the output stream, against golden files.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include "QelReport.h"
#include "ReportTestSupport.h"

namespace {

// Numeric, right-aligned, hidden, tag and fixed-font columns; report id 7.
void WriteLayout(QelReport& report) {
  report.reportId = 7;
  report.AddColumn(10, "Volume", 0);
  report.AddColumn(11, "Count", QELCOLUMN_NUMERIC | QELCOLUMN_RIGHT);
  report.AddColumn(6, "Secret", QELCOLUMN_HIDDEN);
  report.AddColumn(14, "Tags", QELCOLUMN_TAGS);
  report.AddColumn(9, "Move Code", QELCOLUMN_FIXED);
  report.AddColumn(8, "Bytes", QELCOLUMN_NUMERIC | QELCOLUMN_NOGROUP | QELCOLUMN_RIGHT);
  // The callback writes straight to r.output, so the caller must have set the stream before it
  // calls this function.
  report.PrintHeading([](QelReport& r) { std::fputs("  Scope: all volumes\n", r.output); },
                      "Volumes & <Stock>", "Filter %s", "*.*.*");
  // The arguments are formatted first, and the finished record is then split at the bars, one
  // field for each column, the hidden one included.
  report.Print("%s|%u|%s|%s|%s|%u", "VOL001", 1234567u, "s1", "[A][B]", "X1", 0u);
  // This row and the next carry characters with a meaning in HTML, CSV or JSON: ampersand, angle
  // brackets, comma and both kinds of quote.
  report.Print("VOL&<2>|12|s2| [Hot] |Y'2|4096");
  report.Print("VOL,3|?|s3|[C]|Z \"q\"|-5");
  report.Print("VOL4||5");  // a run of separators: 5 is the count
  report.PrintSeparator();
  // The volume has 16 characters for a column of 10 and the last number 11 digits for a column of
  // 8, so the golden files settle what each format does with values that are too long. The number
  // also exceeds 32 bits.
  report.Print("VOLUME-LONG-NAME|0|s5|[D]|W|12345678901");
  report.PrintFooter();
  report.Term();
}

// One line of the table at the end of the suite; the mixed case of its format names shows that the
// lookup ignores case.
struct FormatCase {
  const char* format;   // KRVOREPORTFORMAT
  uint32_t expected;    // the format chosen
  uint8_t flags;        // 0x04 and 0x40
  const char* fixture;  // golden file, times masked
};

class ReportFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(ReportFormat, LayoutMatchesGoldenFile) {
  const FormatCase& c = GetParam();
  rtest::ReportEnv env;
  env.Set("KRVOREPORTFORMAT", c.format);
  QelReport report;
  ASSERT_TRUE(QelReport_Init(&report, nullptr));
  EXPECT_EQ(report.format, c.expected);
  // Other flags are masked out, so the 0 expected for JSON means that neither of these two is set.
  EXPECT_EQ(report.flags & (QELREPORT_PAGED | QELREPORT_FULL_VALUES), c.flags);
  rtest::Captured out;
  report.output = out.file();
  WriteLayout(report);
  // The production time is not set here and differs from run to run, so times are masked before
  // comparing.
  std::string text = rtest::MaskTimes(out.Text());

  const std::string golden = vtest::FixturePath(c.fixture);
  // With this variable set, the golden file is rewritten first and the comparison below then
  // passes by itself. Look through the changed files and run again without it.
  if (std::getenv("REPORT_GOLDEN_UPDATE") != nullptr) {
    vtest::WriteFile(golden, text);
  }
  EXPECT_EQ(text, vtest::ReadFile(golden));
}

INSTANTIATE_TEST_SUITE_P(
    EveryStreamFormat, ReportFormat,
    testing::Values(FormatCase{"text", QELREPORT_TEXT, QELREPORT_PAGED, "report-layout.txt"},
                    FormatCase{"CSV", QELREPORT_CSV, QELREPORT_FULL_VALUES, "report-layout.csv"},
                    FormatCase{"Html", QELREPORT_HTML, QELREPORT_PAGED | QELREPORT_FULL_VALUES,
                               "report-layout.html"},
                    FormatCase{"json", QELREPORT_JSON, 0, "report-layout.json"}),
    [](const testing::TestParamInfo<FormatCase>& info) {
      // The test is named after the file's extension, as in csv for report-layout.csv. That keeps
      // the names unique and free of characters googletest does not allow.
      return std::string(info.param.fixture).substr(std::string("report-layout.").size());
    });

TEST(ReportFormat, JsonOutputParses) {
  rtest::ReportEnv env;
  env.Set("KRVOREPORTFORMAT", "json");
  QelReport report;
  QelReport_Init(&report, nullptr);
  rtest::Captured out;
  report.output = out.file();
  WriteLayout(report);
  std::string text = out.Text();

  cJSON* root = cJSON_Parse(text.c_str());
  ASSERT_NE(root, nullptr) << text;
  ASSERT_TRUE(cJSON_IsArray(root));
  // The array has one element for the one heading; the separator between the rows does not start
  // another, so all five records are in it.
  ASSERT_EQ(cJSON_GetArraySize(root), 1);
  cJSON* heading = cJSON_GetArrayItem(root, 0);
  EXPECT_STREQ(cJSON_GetObjectItem(heading, "title")->valuestring, "Volumes & <Stock>");
  EXPECT_EQ(cJSON_GetObjectItem(heading, "report_id")->valueint, 7);
  cJSON* records = cJSON_GetObjectItem(heading, "records");
  ASSERT_EQ(cJSON_GetArraySize(records), 5);
  cJSON* first = cJSON_GetArrayItem(records, 0);
  // The key is made from the caption: Move Code becomes move-code.
  EXPECT_STREQ(cJSON_GetObjectItem(first, "move-code")->valuestring, "X1");
  // Numbers are written as strings, without the grouping a reader would have to undo.
  EXPECT_STREQ(cJSON_GetObjectItem(first, "count")->valuestring, "1234567");
  EXPECT_EQ(cJSON_GetObjectItem(first, "secret"), nullptr);
  cJSON* third = cJSON_GetArrayItem(records, 2);
  EXPECT_STREQ(cJSON_GetObjectItem(third, "move-code")->valuestring, "Z \"q\"");
  // The items fetched above belong to root and are gone after this call.
  cJSON_Delete(root);
}

TEST(ReportFormat, UnknownOrMissingNameGivesText) {
  struct {
    const char* value;  // nullptr: unset
    uint32_t format;
  } cases[] = {{"PDF", QELREPORT_PDF},
               {"excel", QELREPORT_EXCEL},
               {"xml", QELREPORT_TEXT},
               {"", QELREPORT_TEXT},
               {nullptr, QELREPORT_TEXT}};
  for (const auto& c : cases) {
    rtest::ReportEnv env;
    // An empty optional unsets the variable, so a value from the caller's environment cannot
    // decide the last case.
    env.Set("KRVOREPORTFORMAT", c.value ? std::optional<std::string>(c.value) : std::nullopt);
    QelReport report;
    QelReport_Init(&report, nullptr);
    EXPECT_EQ(report.format, c.format) << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
