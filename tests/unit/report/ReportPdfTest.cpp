// PDF rendering checked with the poppler tools and zbarimg on the written document.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>

#include "QelBatch.h"
#include "QelReport.h"
#include "QelReportPdf.h"
#include "ReportTestSupport.h"

namespace {

using rtest::Shell;

constexpr time_t kProduction = 1616896799;  // Sunday, March 28, 2021 - 01:59:59 UTC
// The same moment as kProduction, in the form used in default file names.
constexpr const char* kStamp = "2021-03-28-01-59-59";

// Each test runs with the pdf format selected and a temporary directory as working directory, so a
// document saved under a relative name lands there and not in the source tree.
class ReportPdf : public testing::Test {
 protected:
  void SetUp() override {
    env_.Set("KRVOREPORTFORMAT", "pdf");
    char cwd[4096];
    // The old directory is recorded before the change, because TearDown needs it to get back.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  // Runs before the members are destroyed, so dir_ is no longer the working directory when its
  // destructor runs.
  void TearDown() override { EXPECT_EQ(chdir(cwd_.c_str()), 0); }

  // One column for each way of drawing a cell: plain, right-aligned number, hidden, tag boxes and
  // fixed font. Records need five fields, because the hidden column still takes its own. The
  // visible widths add up to 44.
  static void Columns(QelReport& report) {
    report.AddColumn(10, "Volume", 0);
    report.AddColumn(10, "Bytes", QELCOLUMN_NUMERIC | QELCOLUMN_RIGHT);
    report.AddColumn(6, "Secret", QELCOLUMN_HIDDEN);
    report.AddColumn(16, "Flags", QELCOLUMN_TAGS);
    report.AddColumn(8, "Slot", QELCOLUMN_FIXED);
  }
  // Text of one page, with -layout keeping words at their places on the line.
  std::string PageText(const std::string& pdf, int page) {
    return Shell("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) +
                 " '" + pdf + "' -");
  }
  static int Pages(const std::string& pdf) {
    std::string info = Shell("pdfinfo '" + pdf + "'");
    size_t at = info.find("Pages:");
    // The 6 skips "Pages:", and atoi passes over the blanks before the number. Without such a
    // line, as when pdfinfo cannot read the document, the result is -1.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
  }

  rtest::ReportEnv env_;
  vtest::TempDir dir_;
  std::string cwd_;
};

TEST_F(ReportPdf, MasterAndSubReportShareOneDocument) {
  const std::string pdf = dir_.File("volumes.pdf");
  env_.Set("KRVOPDFOUTPUTPATH", pdf);
  env_.Set("KRVOPDFBLANKPAGETEXT", "No moves today");
  QelReport master;
  QelReport sub;
  QelReport_Init(&master, nullptr);
  QelReport_Init(&sub, nullptr);
  master.productionTime = kProduction;
  master.reportId = 7;
  sub.reportId = 8;
  // Set before the headings, so that the sub-report draws into the master's document.
  sub.master = &master;
  Columns(master);
  Columns(sub);

  master.PrintHeading(nullptr, "Volumes", nullptr);
  // At 54 rows a page, 120 rows fill two pages and put 12 rows on a third.
  for (int i = 1; i <= 120; ++i) {
    master.Print("VOL%03d|%d|s|[FULL][HOT]|L1-%d", i, i * 1000, i);
  }
  EXPECT_EQ(master.rowsPerPage, 54u);  // letter portrait without notes
  master.PrintFooter();
  EXPECT_EQ(master.pages, 3u);

  sub.PrintHeading(nullptr, "Moves", "Moves of %s", "today");
  // The flag marks the document as belonging to another report; the pointer below shows that there
  // is no second one.
  EXPECT_TRUE(sub.flags & QELREPORT_PDF_BORROWED);
  EXPECT_EQ(sub.pdf, master.pdf);
  for (int i = 1; i <= 10; ++i) {
    sub.Print("MOV%03d|%d|s|[OUT]|L2-%d", i, i, i);
  }
  // The notes in the heading cost two rows: 52 instead of 54.
  EXPECT_EQ(sub.rowsPerPage, 52u);  // with notes
  sub.PrintMarker("Half way");
  sub.PrintFooter();  // page break
  // This call gets a page of its own although no row was printed, so the sub-report counts 2
  // pages.
  sub.PrintFooter();  // nothing since the break: the blank-page text
  EXPECT_EQ(sub.pages, 2u);
  // The master counts the pages of the whole document: its own 3 and the sub-report's 2.
  EXPECT_EQ(master.pages, 5u);
  sub.Term();
  EXPECT_FALSE(vtest::FileExists(pdf));  // only the master saves
  master.Term();

  ASSERT_EQ(Pages(pdf), 5);
  for (int page = 1; page <= 5; ++page) {
    std::string text = PageText(pdf, page);
    EXPECT_NE(text.find("Page " + std::to_string(page)), std::string::npos) << page;
    // The id is printed with three digits and on the first page of its report: page 1 for the
    // master, and page 4 for the sub-report, since page numbers run on through the document.
    EXPECT_EQ(text.find("Report-ID 007") != std::string::npos, page == 1) << page;
    EXPECT_EQ(text.find("Report-ID 008") != std::string::npos, page == 4) << page;
    // The blank-page text must stay off the pages that hold rows.
    EXPECT_EQ(text.find("No moves today") != std::string::npos, page == 5) << page;
    EXPECT_NE(text.find("Production Time: Sunday, March 28, 2021 - 01:59:59 (UTC)"),
              std::string::npos);
  }
  std::string first = PageText(pdf, 1);
  EXPECT_NE(first.find("Volumes"), std::string::npos);
  // Row 54 is the last on page 1 and row 55 must have moved on, which ties the printed page to
  // rowsPerPage.
  EXPECT_NE(first.find("VOL054"), std::string::npos);
  EXPECT_EQ(first.find("VOL055"), std::string::npos);
  // The 54th row's value 54 * 1000, grouped by the numeric column.
  EXPECT_NE(first.find("54,000"), std::string::npos);
  // Neither the caption nor a gap for the hidden column belongs on the page; this checks the
  // caption, and PageGeometry checks the positions.
  EXPECT_EQ(first.find("Secret"), std::string::npos);
  EXPECT_NE(PageText(pdf, 3).find("VOL120"), std::string::npos);
  std::string fourth = PageText(pdf, 4);
  EXPECT_NE(fourth.find("Moves of today"), std::string::npos);
  EXPECT_NE(fourth.find("Half way"), std::string::npos);

  // Bookmarks: one per title, the notes under the sub-report's title.
  std::string raw = vtest::ReadFile(pdf);
  // Bookmark titles can be read in the raw file. The title covers three pages but gets one entry.
  EXPECT_EQ(rtest::Count(raw, "/Title (Volumes)"), 1u);
  EXPECT_EQ(rtest::Count(raw, "/Title (Moves)"), 1u);
  EXPECT_EQ(rtest::Count(raw, "/Title (Moves of today)"), 1u);

  // The QR code of page 2 names the page, the title and the production time.
  Shell("pdftoppm -png -r 150 -f 2 -l 2 -singlefile '" + pdf + "' '" + dir_.File("page2") + "'");
  // The image is named exactly page2.png because -singlefile adds no page number. With --raw
  // zbarimg prints the decoded text without the code type, followed by a newline.
  std::string code = Shell("zbarimg --raw -q '" + dir_.File("page2.png") + "'");
  EXPECT_EQ(code, "2;Volumes;Sunday, March 28, 2021 - 01:59:59\n");
}

TEST_F(ReportPdf, BookmarksFollowTitleChanges) {
  const std::string pdf = dir_.File("marks.pdf");
  env_.Set("KRVOPDFOUTPUTPATH", pdf);
  QelReport report;
  QelReport_Init(&report, nullptr);
  Columns(report);
  const struct {
    const char* title;
    const char* notes;
  } sections[] = {
      {"Alpha", nullptr}, {"Alpha", "first notes"}, {"Beta", nullptr}, {"Alpha", nullptr}};
  for (const auto& section : sections) {
    if (section.notes != nullptr) {
      // Passed through "%s" because the notes argument is a format string.
      report.PrintHeading(nullptr, section.title, "%s", section.notes);
    } else {
      report.PrintHeading(nullptr, section.title, nullptr);
    }
    report.Print("V|1|s|[A]|x");
    // Closes the page, so each of the four sections gets its own and the document has 4 pages.
    report.PrintFooter();
  }
  report.Term();
  ASSERT_EQ(Pages(pdf), 4);
  std::string raw = vtest::ReadFile(pdf);
  // A title is compared with the one just before it, not with all earlier ones: Alpha is marked at
  // section 1, skipped at section 2 and marked again at section 4, after Beta.
  EXPECT_EQ(rtest::Count(raw, "/Title (Alpha)"), 2u);  // the same title again adds none
  EXPECT_EQ(rtest::Count(raw, "/Title (Beta)"), 1u);
  EXPECT_EQ(rtest::Count(raw, "/Title (first notes)"), 1u);
}

TEST_F(ReportPdf, MarkersAvoidTheLastRowOfAPage) {
  env_.Set("KRVOPDFOUTPUTPATH", dir_.File("markers.pdf"));
  QelReport report;
  QelReport_Init(&report, nullptr);
  Columns(report);
  report.PrintHeading(nullptr, "Markers", nullptr);
  report.PrintMarker("first");  // no page open: second row of a new page
  EXPECT_EQ(report.pages, 1u);
  EXPECT_EQ(report.rowOnPage, 2u);
  // Fills the page from row 2 up to row 53, which leaves row 54 as the only free one.
  for (int i = 0; i < 51; ++i) {
    report.Print("V|1|s|[A]|x");
  }
  EXPECT_EQ(report.rowOnPage, 53u);
  // A marker in row 54 would stand with no row beneath it, so the page is left one row short and
  // the marker opens page 2.
  report.PrintMarker("moved");  // would be the last row: first row of the next page
  EXPECT_EQ(report.pages, 2u);
  EXPECT_EQ(report.rowOnPage, 1u);
  report.Term();
  EXPECT_EQ(Pages(dir_.File("markers.pdf")), 2);
}

TEST_F(ReportPdf, PageSizeAndOrientationFromEnvironment) {
  struct {
    const char* size;
    const char* orientation;
    const char* expected;
  } cases[] = {
      {"a4", nullptr, "595.276 x 841.89 pts (A4)"},
      {"LEGAL", "landscape", "1008 x 612 pts"},
      {"bogus", "sideways", "612 x 792 pts (letter)"},
  };
  // Size names are accepted in either case. An unknown size falls back to letter and an unknown
  // orientation to portrait.
  for (const auto& c : cases) {
    const std::string pdf = dir_.File(std::string("size-") + c.size + ".pdf");
    env_.Set("KRVOPDFOUTPUTPATH", pdf);
    env_.Set("KRVOPDFPAGESIZE", c.size);
    // With no orientation in the table the variable is unset, which is different from a value that
    // is not recognised.
    env_.Set("KRVOPDFORIENTATION",
             c.orientation ? std::optional<std::string>(c.orientation) : std::nullopt);
    QelReport report;
    QelReport_Init(&report, nullptr);
    // Asks for landscape. The unknown value "sideways" is set and therefore still replaces it,
    // giving 612 x 792; in the a4 case nothing is set and landscape remains.
    report.PDF_Set_Orientation(1);  // overridden only when the variable is set
    Columns(report);
    report.PrintHeading(nullptr, "Size", nullptr);
    report.Print("V|1|s|[A]|x");
    report.Term();
    std::string info = Shell("pdfinfo '" + pdf + "'");
    std::string expected = c.expected;
    // The table holds the upright a4 size, so this case swaps width and height.
    if (c.orientation == nullptr) {
      expected = "841.89 x 595.276 pts (A4)";  // the setter's landscape stays
    }
    EXPECT_NE(info.find("Page size:       " + expected), std::string::npos) << info;
  }
}

TEST_F(ReportPdf, DefaultNameNeverOverwritesAFile) {
  const std::string taken = std::string("Report-") + kStamp + ".pdf";
  // Occupies the name that the first run would choose.
  vtest::WriteFile(dir_.File(taken), "keep me");
  // Both runs use the same production time and so want the same name. The first finds it taken and
  // adds -1; the second finds that taken too and adds -2.
  for (int run = 1; run <= 2; ++run) {
    QelReport report;
    QelReport_Init(&report, nullptr);
    report.productionTime = kProduction;
    Columns(report);
    report.PrintHeading(nullptr, "Default name", nullptr);
    report.Print("V|1|s|[A]|x");
    report.Term();
    const std::string made =
        dir_.File(std::string("Report-") + kStamp + "-" + std::to_string(run) + ".pdf");
    // The stored path is relative and already carries the number. It resolves inside dir_ because
    // SetUp changed the working directory.
    EXPECT_EQ(report.pdf->outputPath,
              std::string("Report-") + kStamp + "-" + std::to_string(run) + ".pdf");
    ASSERT_TRUE(vtest::FileExists(made)) << made;
    // Checks that a real PDF was written under the new name.
    EXPECT_EQ(vtest::ReadFile(made).rfind("%PDF-", 0), 0u);
  }
  // The file that was there first must still hold its own content.
  EXPECT_EQ(vtest::ReadFile(dir_.File(taken)), "keep me");
}

TEST_F(ReportPdf, LibraryErrorsGoToTheLogNotToStandardOutput) {
  const std::string pdf = dir_.File("badlogo.pdf");
  env_.Set("KRVOPDFOUTPUTPATH", pdf);
  // A logo that does not exist makes the PDF library report an error while the heading is drawn.
  env_.Set("KRVOPDFLOGOPATH", dir_.File("missing.jpg"));
  // Both streams are captured, since the test is about which of the two receives the message.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    QelReport report;
    QelReport_Init(&report, nullptr);
    Columns(report);
    report.PrintHeading(nullptr, "Bad logo", nullptr);
    report.Print("V|1|s|[A]|x");
    report.Term();
  }
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  // With a null batch given to QelReport_Init the message goes to standard error.
  EXPECT_NE(err.find("Error PDF Object: error_no=1017, detail_no=2"), std::string::npos) << err;
  // The document goes on without the logo.
  EXPECT_EQ(Pages(pdf), 1);
  EXPECT_NE(PageText(pdf, 1).find("Bad logo"), std::string::npos);
}

TEST_F(ReportPdf, LibraryErrorsGoThroughTheRunFrame) {
  env_.Set("KRVOPDFOUTPUTPATH", dir_.File("framed.pdf"));
  env_.Set("KRVOPDFLOGOPATH", dir_.File("missing.jpg"));
  rtest::Captured log;
  QelBatchControl batch;
  // The run frame's message stream is a memory stream, so its messages can be read back.
  batch.messageStream = log.file();
  testing::internal::CaptureStdout();
  {
    QelReport report;
    // Unlike the test above, the report is given a batch, and library errors go to that batch's
    // messages.
    QelReport_Init(&report, &batch);
    Columns(report);
    report.PrintHeading(nullptr, "Framed", nullptr);
    report.Print("V|1|s|[A]|x");
    report.Term();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Read after the report's block has closed, so messages written up to its destruction are
  // included.
  std::string text = log.Text();
  EXPECT_EQ(text.rfind("000E-", 0), 0u) << text;  // an error, message number 0
  EXPECT_NE(text.find(" Error PDF Object: error_no=1017, detail_no=2\n"), std::string::npos)
      << text;
}

TEST_F(ReportPdf, LogoFromAJpegFile) {
  // A JPEG made from a page of another document.
  const std::string source = dir_.File("source.pdf");
  env_.Set("KRVOPDFOUTPUTPATH", source);
  {
    QelReport report;
    QelReport_Init(&report, nullptr);
    Columns(report);
    report.PrintHeading(nullptr, "Source", nullptr);
    report.Print("V|1|s|[A]|x");
    report.Term();
  }
  // A low resolution keeps the picture small. -singlefile leaves out the page number, so the
  // result is logo.jpg.
  Shell("pdftoppm -jpeg -r 20 -singlefile '" + source + "' '" + dir_.File("logo") +
        "' 2>/dev/null");
  // Nothing below can work without the picture, so the test stops here if it was not made.
  ASSERT_TRUE(vtest::FileExists(dir_.File("logo.jpg")));

  const std::string pdf = dir_.File("logo.pdf");
  env_.Set("KRVOPDFOUTPUTPATH", pdf);
  QelReport report;
  QelReport_Init(&report, nullptr);
  // The setter checks the path at once and returns 0 when it refuses it. The valid file comes last
  // and is the one that the heading uses.
  EXPECT_EQ(report.PDF_Set_LogoFile(dir_.File("missing.jpg").c_str()), 0);
  EXPECT_EQ(report.PDF_Set_LogoFile(dir_.path().c_str()), 0);  // not a regular file
  EXPECT_EQ(report.PDF_Set_LogoFile(dir_.File("logo.jpg").c_str()), 1);
  Columns(report);
  report.PrintHeading(nullptr, "With logo", nullptr);
  report.Print("V|1|s|[A]|x");
  report.Term();
  std::string images = Shell("pdfimages -list '" + pdf + "'");
  // The list names the encoding of each image, so "jpeg" shows that the logo was put into the
  // document as JPEG data.
  EXPECT_NE(images.find("jpeg"), std::string::npos) << images;
}

// Word boxes of page 1 as poppler reports them (origin at the top left).
struct WordBox {
  // The upper edge is left out: baselines are worked out from the lower edge, yMax.
  double xMin, xMax, yMax;
};
std::map<std::string, WordBox> Words(const std::string& pdf) {
  std::string html = Shell("pdftotext -bbox -f 1 -l 1 '" + pdf + "' -");
  static const std::regex word(
      "<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
      "([^<]*)</word>");
  std::map<std::string, WordBox> words;
  for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
    // emplace keeps the first box found for a word, and later ones are ignored. This matters for
    // words that occur twice, such as the "1" of the first record and the one in "Page 1".
    words.emplace((*it)[4], WordBox{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
  }
  return words;
}

TEST_F(ReportPdf, PageGeometry) {
  const std::string pdf = dir_.File("geometry.pdf");
  env_.Set("KRVOPDFOUTPUTPATH", pdf);
  QelReport report;
  QelReport_Init(&report, nullptr);
  report.productionTime = kProduction;
  report.reportId = 42;
  Columns(report);  // widths 10, 10, (6 hidden), 16, 8: 592 / 44 units per character
  report.PrintHeading(nullptr, "Geo", nullptr);
  report.Print("FIRST|1|s|[T1]|F1");
  report.Print("SECOND|2|s|[T2]|F2");
  report.PrintMarker("MARK");
  report.Term();

  // Letter 612 x 792, no logo: banner at x 10, top 762, caption top 702, first row y 678.
  constexpr double kUnit = 592.0 / 44;
  // Descent of each font as a share of its size, times the size in points. Poppler's box ends that
  // far below the baseline, for example 0.207 * 18 = 3.726 for the title.
  constexpr double kHelvetica = 0.207 * 8, kBold = 0.207 * 18, kCourier = 0.157 * 8;  // descents
  // Expected positions in points. Cell text starts at 15, which is 5 inside the table's left edge
  // at 10, and right-aligned text ends 5 before the next column's text: 15 + 20 * 13.4545 - 5 =
  // 279.09. Rows are 12 apart, at 681, 669 and 657.
  const struct {
    const char* word;
    bool right;  // x is the right edge
    double x;
    double baseline;  // from the bottom of the page
    double descent;
  } cases[] = {
      {"Geo", false, 20, 742, kBold},                         // title
      {"Production", false, 10, 717, kHelvetica},             // production time
      {"Volume", false, 15, 694, kHelvetica},                 // caption
      {"Bytes", true, 15 + 20 * kUnit - 5, 694, kHelvetica},  // right-aligned caption
      {"Flags", false, 15 + 20 * kUnit, 694, kHelvetica},     // after the hidden column
      {"Slot", false, 15 + 36 * kUnit, 694, kHelvetica},
      {"FIRST", false, 15, 681, kHelvetica},                // row 1
      {"SECOND", false, 15, 669, kHelvetica},               // row 2
      {"1", true, 15 + 20 * kUnit - 5, 681, kHelvetica},    // right-aligned value
      {"T1", false, 15 + 20 * kUnit + 4, 681, kHelvetica},  // tag box text
      {"F1", false, 15 + 36 * kUnit, 681, kCourier},        // fixed font
      {"MARK", false, 296 - 23.112 / 2, 657, kHelvetica},   // marker (23.112 wide), row 3
      {"Report-ID", false, 15, 21, kCourier},               // report-id box
      {"Page", false, 602 - 25.352, 20, kHelvetica},        // "Page 1" (25.352) ends at W - RM
  };
  std::map<std::string, WordBox> words = Words(pdf);
  for (const auto& c : cases) {
    auto found = words.find(c.word);
    // Stops at a missing word, because the iterator is dereferenced next.
    ASSERT_NE(found, words.end()) << c.word;
    const WordBox& box = found->second;
    // Right-aligned text is checked at its right edge, since its left edge depends on the width of
    // the text.
    EXPECT_NEAR(c.right ? box.xMax : box.xMin, c.x, 0.01) << c.word;
    // Poppler measures from the top and the table from the bottom. Subtracting from the page
    // height of 792 gives the lower edge of the box, and adding the descent gives the baseline:
    // for the title, 792 - 53.726 + 3.726 = 742.
    EXPECT_NEAR(792 - box.yMax + c.descent, c.baseline, 0.01) << c.word;
  }
}

TEST_F(ReportPdf, OutputPathKeepsAtMost4097Characters) {
  QelReport report;
  QelReport_Init(&report, nullptr);
  // The path is cut without an error, and can be read back before a heading has been printed.
  report.PDF_Set_OutputFile(std::string(5000, 'p').c_str());
  EXPECT_EQ(report.pdf->outputPath.size(), 4097u);
}

TEST_F(ReportPdf, FileThatCannotBeWrittenFailsTheRunAndKeepsWhatIsThere) {
  const std::string directory = dir_.File("reports");
  ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
  struct Case {
    std::string path;
    std::string reason;
    // One row unless a case asks for more.
    int rows = 1;
  };
  const Case cases[] = {
      {directory, "Is a directory"},
      {dir_.File("no/such/dir/out.pdf"), "No such file or directory"},
      // Larger than a write buffer, so that a write fails while the library saves.
      {"/dev/full", "No space left on device", 2000},
  };
  // Three ways for saving to fail: the path is a directory, its parent does not exist, or it opens
  // but runs out of space while being written.
  for (const Case& c : cases) {
    env_.Set("KRVOPDFOUTPUTPATH", c.path);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    QelReport report;
    QelReport_Init(&report, nullptr);
    Columns(report);
    report.PrintHeading(nullptr, "Nowhere", nullptr);
    // Enough rows make the document outgrow the output buffer, so the failure comes in the middle
    // of saving and not at the end.
    for (int row = 0; row < c.rows; ++row) report.Print("V|1|s|[A]|x");
    report.Term();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::string err = testing::internal::GetCapturedStderr();
    // The message must give both the path and the system's reason, so that the log alone tells
    // what to put right.
    EXPECT_NE(err.find("PDF report not saved: cannot write " + c.path + ": " + c.reason),
              std::string::npos)
        << err;
    // The failure is also kept in the report, where the caller can find it after Term.
    EXPECT_NE(report.pdfSaveResult, 0) << c.path;
  }
  struct stat info;
  // Clearing up after a failed save must not touch what stood at the path before.
  EXPECT_EQ(stat(directory.c_str(), &info), 0);  // an empty directory is not removed
}

}  // namespace
