// Excel rendering: the written .xlsx is read back with unzip.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <set>

#include "QelReport.h"
#include "QelReportExcel.h"
#include "QelWorkbook.h"
#include "ReportTestSupport.h"

namespace {

using rtest::Shell;

// Writes reports as Excel workbooks, unpacks the files with unzip and compares sheet names and
// cells with what was printed. The ReportExcel tests go through QelReport: a heading opens a
// sheet, the rows after it fill that sheet, and Term of the master saves the workbook. The
// ReportWorkbook tests drive QelWorkbook directly, where rows must be written in ascending order
// and saving ends the adding of sheets. Part and Cells do the reading back for both groups.
// Failures to save or to add a sheet are expected on standard error, with standard output left
// empty.
constexpr time_t kProduction = 1616896799;  // 2021-03-28 01:59:59 UTC

std::string Part(const std::string& xlsx, const std::string& member) {
  return Shell("unzip -p '" + xlsx + "' " + member);
}

// Cell reference -> shown text ("s:" + text, or "n:" + number). Strings are written inline:
// rows leave for the file as they are done, so there is no shared-string table.
std::map<std::string, std::string> Cells(const std::string& xlsx, int sheet) {
  std::string xml = Part(xlsx, "xl/worksheets/sheet" + std::to_string(sheet) + ".xml");
  std::map<std::string, std::string> cells;
  // Group 1 is the cell reference, group 2 a number and group 3 an inline string; just one of the
  // last two matches. Text stays as the XML has it, with entities not decoded. A cell without a
  // value does not match and is missing from the map.
  static const std::regex cell(
      "<c r=\"([A-Z]+[0-9]+)\"[^>]*>(?:<v>([^<]*)</v>|<is><t[^>]*>([^<]*)</t></is>)</c>");
  for (std::sregex_iterator it(xml.begin(), xml.end(), cell), end; it != end; ++it) {
    cells[(*it)[1]] = (*it)[3].matched ? "s:" + (*it)[3].str() : "n:" + (*it)[2].str();
  }
  return cells;
}

// Each test works inside its own temporary directory, because a workbook without a given path is
// saved under a relative name. TearDown changes back before the fixture's members are destroyed,
// so the process no longer stands in the directory when dir_ goes.
class ReportExcel : public testing::Test {
 protected:
  void SetUp() override {
    env_.Set("KRVOREPORTFORMAT", "excel");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(chdir(cwd_.c_str()), 0); }

  static void Columns(QelReport& report) {
    report.AddColumn(10, "Volume", 0);
    report.AddColumn(10, "Bytes", QELCOLUMN_NUMERIC | QELCOLUMN_RIGHT);
    // A hidden column still takes a field of each printed record but gets no column in the sheet,
    // so Note, the fourth field, lands in column C.
    report.AddColumn(6, "Secret", QELCOLUMN_HIDDEN);
    report.AddColumn(12, "Note", 0);
  }

  rtest::ReportEnv env_;
  vtest::TempDir dir_;
  std::string cwd_;
};

TEST_F(ReportExcel, SheetsPerHeadingRowsSurviveSeparators) {
  const std::string xlsx = dir_.File("volumes.xlsx");
  env_.Set("KRVOEXCELOUTPUTPATH", xlsx);
  QelReport master;
  QelReport sub;
  QelReport_Init(&master, nullptr);
  QelReport_Init(&sub, nullptr);
  // Both bits are masked and only one is expected, so this also checks that Excel reports are not
  // paged.
  EXPECT_EQ(master.flags & (QELREPORT_PAGED | QELREPORT_FULL_VALUES), QELREPORT_FULL_VALUES);
  master.reportId = 7;
  sub.reportId = 8;
  sub.master = &master;
  Columns(master);
  Columns(sub);

  master.PrintHeading(nullptr, "Volumes", nullptr);
  master.Print("VOL001|1234567|hidden| first ");
  master.Print("VOL002|?|hidden|second");
  master.PrintSeparator();  // a page break: the next row is row 3 of the sheet all the same
  master.Print("VOL003|-42|hidden|third");
  master.Force_New_Page();
  master.Print("VOL004|7|hidden|fourth");
  // Another heading on the same report starts a new sheet, whose captions are in row 1 again and
  // whose first record is in row 2.
  master.PrintHeading(nullptr, "Again", nullptr);
  master.Print("VOL005|5|hidden|fifth");
  sub.PrintHeading(nullptr, "Moves", nullptr);
  EXPECT_TRUE(sub.flags & QELREPORT_EXCEL_BORROWED);
  sub.Print("MOV001|1|hidden|moved");
  sub.Term();
  EXPECT_FALSE(vtest::FileExists(xlsx));  // only the master saves
  master.Term();
  ASSERT_TRUE(vtest::FileExists(xlsx));

  std::string workbook = Part(xlsx, "xl/workbook.xml");
  static const std::regex sheet("<sheet name=\"([^\"]*)\"");
  std::vector<std::string> names;
  for (std::sregex_iterator it(workbook.begin(), workbook.end(), sheet), end; it != end; ++it) {
    names.push_back((*it)[1]);
  }
  ASSERT_EQ(names.size(), 3u);
  // Only the start of a name is fixed: the rest is drawn at run time.
  EXPECT_EQ(names[0].rfind("Report 7 ", 0), 0u) << names[0];
  EXPECT_EQ(names[1].rfind("Report 7 ", 0), 0u) << names[1];
  EXPECT_EQ(names[2].rfind("Report 8 ", 0), 0u) << names[2];

  std::map<std::string, std::string> first = Cells(xlsx, 1);
  // Row 1 holds the captions, so the first record is in row 2. The blanks around "first" are gone,
  // and the ? in a numeric column has become 0. Neither the separator nor the forced page left a
  // gap: VOL003 and VOL004 follow in rows 4 and 5.
  std::map<std::string, std::string> expected = {
      {"A1", "s:Volume"},  {"B1", "s:Bytes"},  {"C1", "s:Note"},   {"A2", "s:VOL001"},
      {"B2", "n:1234567"}, {"C2", "s:first"},  {"A3", "s:VOL002"}, {"B3", "n:0"},
      {"C3", "s:second"},  {"A4", "s:VOL003"}, {"B4", "n:-42"},    {"C4", "s:third"},
      {"A5", "s:VOL004"},  {"B5", "n:7"},      {"C5", "s:fourth"},
  };
  EXPECT_EQ(first, expected);
  std::map<std::string, std::string> second = Cells(xlsx, 2);
  EXPECT_EQ(second["A1"], "s:Volume");
  EXPECT_EQ(second["A2"], "s:VOL005");
  // Looking a cell up with [] would insert it, so absence is tested with count.
  EXPECT_EQ(second.count("A3"), 0u);
  std::map<std::string, std::string> third = Cells(xlsx, 3);
  EXPECT_EQ(third["A2"], "s:MOV001");
  for (int sheet : {1, 2, 3}) {
    const std::string xml = Part(xlsx, "xl/worksheets/sheet" + std::to_string(sheet) + ".xml");
    // The whole XML is searched, not just the cells, so a hidden value may not turn up in any
    // other part of the sheet either.
    EXPECT_EQ(xml.find("Secret"), std::string::npos);
    EXPECT_EQ(xml.find("hidden"), std::string::npos);
  }
}

TEST_F(ReportExcel, DefaultNameNeverOverwritesAFile) {
  const std::string taken = dir_.File("Sheet-2021-03-28-01-59-59.xlsx");
  vtest::WriteFile(taken, "keep me");
  QelReport report;
  QelReport_Init(&report, nullptr);
  report.productionTime = kProduction;
  Columns(report);
  report.PrintHeading(nullptr, "Default name", nullptr);
  report.Print("VOL001|1|x|y");
  report.Term();
  EXPECT_EQ(vtest::ReadFile(taken), "keep me");
  // The plain name is taken, so a counter goes in before the extension. The workbook's data can
  // still be read after Term.
  EXPECT_EQ(report.excel->outputPath, "Sheet-2021-03-28-01-59-59-1.xlsx");
  EXPECT_EQ(Cells(dir_.File("Sheet-2021-03-28-01-59-59-1.xlsx"), 1)["A2"], "s:VOL001");
}

TEST_F(ReportExcel, UnwritableFileIsLoggedNotPrinted) {
  env_.Set("KRVOEXCELOUTPUTPATH", dir_.File("no/such/dir/out.xlsx"));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    QelReport report;
    QelReport_Init(&report, nullptr);
    Columns(report);
    report.PrintHeading(nullptr, "Nowhere", nullptr);
    report.Print("VOL001|1|x|y");
    // The report is ended and destroyed before the captured streams are read, so messages from
    // either step are included.
    report.Term();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Excel workbook not saved: cannot write"), std::string::npos) << err;
}

TEST_F(ReportExcel, SheetThatCannotBeAddedIsLoggedAndSkipsItsRows) {
  const std::string xlsx = dir_.File("clash.xlsx");
  env_.Set("KRVOEXCELOUTPUTPATH", xlsx);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    QelReport report;
    QelReport_Init(&report, nullptr);
    report.reportId = 3;
    Columns(report);
    // The changing part of a sheet name comes from std::rand. Seeding with the same value before
    // each heading therefore gives the same name twice, and the second sheet is refused.
    std::srand(11);
    report.PrintHeading(nullptr, "First", nullptr);
    report.Print("VOL001|1|x|kept");
    std::srand(11);  // the same sheet name again
    report.PrintHeading(nullptr, "Second", nullptr);
    report.Print("VOL002|2|x|dropped");
    report.Term();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("xlBookAddSheet: sheet name \"Report 3 ", 0), 0u) << err;
  std::map<std::string, std::string> cells = Cells(xlsx, 1);
  // The refused sheet's row must not slip into the sheet before it: row 2 is the last one there.
  // The workbook is saved all the same.
  EXPECT_EQ(cells["C2"], "s:kept");
  EXPECT_EQ(cells.count("A3"), 0u);
  // For a member that is not in the archive unzip -p writes nothing to standard output.
  EXPECT_EQ(Part(xlsx, "xl/worksheets/sheet2.xml"), "");
}

TEST_F(ReportExcel, OutputPathKeepsAtMost4097Characters) {
  env_.Set("KRVOEXCELOUTPUTPATH", std::string(5000, 'x'));
  testing::internal::CaptureStderr();
  QelReport report;
  QelReport_Init(&report, nullptr);
  Columns(report);
  report.PrintHeading(nullptr, "Long name", nullptr);
  // The path is already taken over when the heading is printed, and cut from 5000 characters to
  // 4097.
  EXPECT_EQ(report.excel->outputPath.size(), 4097u);
  report.Term();  // the name is too long for the file system: logged
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Excel workbook not saved"),
            std::string::npos);
}

TEST(ReportWorkbook, SheetNamesAreCheckedBeforeTheyAreAdded) {
  std::string error;
  std::unique_ptr<QelWorkbook> book = QelWorkbook::Create(error);
  ASSERT_TRUE(book) << error;
  QelWorkbookSheet* sheet = book->NewSheet("Report 7 1");
  ASSERT_NE(sheet, nullptr);
  // Among these are a name already in use, characters Excel forbids, and a name of 32 characters
  // where Excel allows 31.
  for (const char* bad :
       {"Report 7 1", "with [brackets]", "a/b", "0123456789012345678901234567890x", ""}) {
    EXPECT_EQ(book->NewSheet(bad), nullptr) << bad;
    EXPECT_NE(std::string(book->LastError()), "") << bad;
  }
  EXPECT_TRUE(book->SetText(sheet, 0, 0, "caption"));
  // Starting row 1 closes row 0 for good, which is why the next call is refused although its cell
  // is still empty.
  EXPECT_TRUE(book->SetNumber(sheet, 1, 0, 12.5));
  EXPECT_FALSE(book->SetText(sheet, 0, 1, "late"));     // row 0 is written out already
  EXPECT_FALSE(book->SetNumber(sheet, 2000000, 0, 1));  // beyond the last row

  const char* data = nullptr;
  size_t size = 0;
  ASSERT_TRUE(book->SaveMemory(&data, &size)) << book->LastError();
  ASSERT_GT(size, 4u);
  EXPECT_EQ(std::string(data, 4), std::string("PK\x03\x04", 4));
  vtest::TempDir dir;
  ASSERT_TRUE(book->SaveFile(dir.File("book.xlsx").c_str()));
  // The buffer from SaveMemory is still read after SaveFile, so it has to stay valid, and both
  // ways of saving must give the same bytes. The test does not free it: it belongs to the
  // workbook.
  EXPECT_EQ(vtest::ReadFile(dir.File("book.xlsx")), std::string(data, size));
  EXPECT_EQ(book->NewSheet("late"), nullptr);  // saved workbooks take no more sheets
  // A missing cell reads as an empty string here: the refused text left nothing in the file.
  EXPECT_EQ(Cells(dir.File("book.xlsx"), 1)["B1"], "");
  EXPECT_EQ(Cells(dir.File("book.xlsx"), 1)["A2"], "n:12.5");
}

// The file the finished workbook is assembled in exists only while it is assembled: a run
// killed while it writes its rows leaves nothing in the temporary folder.
TEST(ReportWorkbook, ScratchFileLivesOnlyWhileTheWorkbookIsAssembled) {
  vtest::TempDir dir;
  const char* saved = std::getenv("TMPDIR");
  // The value is copied because the setenv below may invalidate the pointer that getenv returned.
  const std::string previous = saved != nullptr ? saved : "";
  // TMPDIR has to be set before the workbook is created, so that its temporary files would appear
  // in this directory.
  setenv("TMPDIR", dir.path().c_str(), 1);
  std::string error;
  std::unique_ptr<QelWorkbook> book = QelWorkbook::Create(error);
  ASSERT_TRUE(book) << error;
  QelWorkbookSheet* sheet = book->NewSheet("Rows");
  ASSERT_NE(sheet, nullptr) << book->LastError();
  for (uint32_t row = 0; row < 100; ++row) EXPECT_TRUE(book->SetNumber(sheet, row, 0, row));
  // With 100 rows written and the workbook not yet assembled, no name may be visible in the
  // folder; the same holds once SaveMemory is done.
  EXPECT_EQ(vtest::Names(dir.path()), std::set<std::string>{});
  const char* data = nullptr;
  size_t size = 0;
  ASSERT_TRUE(book->SaveMemory(&data, &size)) << book->LastError();
  EXPECT_EQ(std::string(data, 2), "PK");
  EXPECT_EQ(vtest::Names(dir.path()), std::set<std::string>{});

  // An unset variable is not the same as an empty one, so the two cases are restored differently
  // for the tests that follow.
  if (saved != nullptr) {
    setenv("TMPDIR", previous.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

}  // namespace
