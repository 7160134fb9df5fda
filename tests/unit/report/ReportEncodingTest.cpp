// Text beyond ASCII, and bytes that are no UTF-8, in every format, read back by the real
// readers: xmllint (HTML, the workbook's XML), python3's json, pdftotext, unzip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "QelReport.h"
#include "ReportTestSupport.h"

namespace {

using rtest::Shell;

// UTF-8 title, Latin-1 notes, a stray 0xFF and a character the PDF fonts do not have.
void WriteReport(QelReport& report) {
  report.reportId = 7;
  report.AddColumn(8, "Volume", 0);
  report.AddColumn(30, "Description", 0);
  report.PrintHeading(nullptr, "Caf\xc3\xa9 \xe2\x82\xac", "Kunde M\xfcller");
  report.Print("V1|Caf\xc3\xa9 cr\xc3\xa8me");
  report.Print("V2|\xff stray & <b>");
  report.Print("V3|\xe2\x98\x83 snowman");
  report.PrintFooter();
  report.Term();
}

class ReportEncoding : public testing::Test {
 protected:
  // Standard output of the report in the format, saved as a file; pdf and excel name the
  // file through their variables.
  std::string Render(const std::string& format, const std::string& name) {
    env_.Set("KRVOREPORTFORMAT", format);
    const std::string path = dir_.File(name);
    env_.Set("KRVOPDFOUTPUTPATH", path);
    env_.Set("KRVOEXCELOUTPUTPATH", path);
    QelReport report;
    QelReport_Init(&report, nullptr);
    rtest::Captured out;
    report.output = out.file();
    WriteReport(report);
    if (format != "pdf" && format != "excel") vtest::WriteFile(path, out.Text());
    return path;
  }
  // Output of a reader (standard error with it).
  static std::string Read(const std::string& command) { return Shell(command + " 2>&1"); }

  rtest::ReportEnv env_;
  vtest::TempDir dir_;
};

TEST_F(ReportEncoding, EveryReaderGetsTheTextAsUtf8) {
  const std::string html = Render("html", "r.html");
  EXPECT_EQ(Read("xmllint --html --noout '" + html + "'"), "");
  // The parsed document, as its reader sees it (entities of the output decoded).
  const std::string parsed = Read(
      "python3 -c 'import html,sys; print(html.unescape(open(sys.argv[1], encoding=\"utf-8\")"
      ".read()))' '" +
      html + "'");
  for (const char* text : {"Caf\xc3\xa9 \xe2\x82\xac", "Kunde M\xc3\xbcller",
                           "Caf\xc3\xa9 cr\xc3\xa8me", "\xc3\xbf stray & <b>"})
    EXPECT_NE(parsed.find(text), std::string::npos) << text << "\n" << parsed;

  const std::string json = Render("json", "r.json");
  EXPECT_EQ(
      Read("python3 -c 'import json,sys; d=json.load(open(sys.argv[1], encoding=\"utf-8\"))[0];"
           " print(d[\"title\"], d[\"notes\"], *[r[\"description\"] for r in d[\"records\"]],"
           " sep=\"|\")' '" +
           json + "'"),
      "Caf\xc3\xa9 \xe2\x82\xac|Kunde M\xc3\xbcller|Caf\xc3\xa9 cr\xc3\xa8me|\xc3\xbf stray & "
      "<b>|\xe2\x98\x83 snowman\n");

  const std::string xlsx = Render("excel", "r.xlsx");
  const std::string strings = "unzip -p '" + xlsx + "' xl/worksheets/sheet1.xml";
  EXPECT_EQ(Read(strings + " | xmllint --noout -"), "");
  const std::string cells = Read(strings + " | xmllint --xpath '//*[local-name()=\"t\"]/text()' -");
  for (const char* text :
       {"Caf\xc3\xa9 cr\xc3\xa8me", "\xc3\xbf stray &amp; &lt;b&gt;", "\xe2\x98\x83 snowman"})
    EXPECT_NE(cells.find(text), std::string::npos) << text << "\n" << cells;

  // The PDF fonts show WinAnsi: what they lack is a question mark.
  const std::string pdf = Render("pdf", "r.pdf");
  const std::string page = Read("pdftotext -layout '" + pdf + "' -");
  for (const char* text : {"Caf\xc3\xa9 \xe2\x82\xac", "Kunde M\xc3\xbcller",
                           "Caf\xc3\xa9 cr\xc3\xa8me", "\xc3\xbf stray & <b>", "? snowman"})
    EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
}

TEST_F(ReportEncoding, TextAndCsvKeepTheBytes) {
  for (const char* format : {"text", "csv"}) {
    const std::string out = vtest::ReadFile(Render(format, std::string("r.") + format));
    for (const char* bytes : {"Caf\xc3\xa9 cr\xc3\xa8me", "\xff stray & <b>", "Kunde M\xfcller"}) {
      if (std::string(format) == "csv" && bytes[0] == 'K') continue;  // CSV shows no notes
      EXPECT_NE(out.find(bytes), std::string::npos) << format << ": " << bytes;
    }
  }
}

// A heading and a footer without rows, and a dropped master, still give a page.
TEST_F(ReportEncoding, PdfDocumentHasAtLeastOnePage) {
  env_.Set("KRVOREPORTFORMAT", "pdf");
  for (bool dropped : {false, true}) {
    const std::string pdf = dir_.File(dropped ? "dropped.pdf" : "empty.pdf");
    env_.Set("KRVOPDFOUTPUTPATH", pdf);
    env_.Set("KRVODROPREPORT007", dropped ? std::optional<std::string>("1") : std::nullopt);
    QelReport report;
    QelReport_Init(&report, nullptr);
    report.reportId = 7;
    report.AddColumn(8, "Volume", 0);
    report.PrintHeading(nullptr, "Nothing to move", "Filter %s", "*");
    report.PrintFooter();
    report.Term();
    const std::string info = Read("pdfinfo '" + pdf + "'");
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::atoi(info.c_str() + pages + 6), 1) << info;
    if (!dropped) {
      EXPECT_NE(Read("pdftotext '" + pdf + "' -").find("Nothing to move"), std::string::npos);
    }
  }
}

// Reports open at the same time on one output write one document; a report after it a second
// whole document.
TEST_F(ReportEncoding, HtmlReportsSharingAnOutputAreWellFormed) {
  env_.Set("KRVOREPORTFORMAT", "html");
  rtest::Captured out;
  QelReport list, totals, later;
  for (QelReport* report : {&list, &totals, &later}) {
    QelReport_Init(report, nullptr);
    report->output = out.file();
    report->AddColumn(8, "Volume", 0);
  }
  for (const char* section : {"One", "Two"}) {
    list.PrintHeading(nullptr, "List", "Section %s", section);
    list.Print("V1");
    list.PrintFooter();
    totals.PrintHeading(nullptr, "Totals", nullptr);
    totals.Print("1");
    totals.PrintFooter();
  }
  totals.Term();
  list.Term();
  later.PrintHeading(nullptr, "Later", nullptr);
  later.Print("V2");
  later.PrintFooter();
  later.Term();
  const std::string text = out.Text();
  const std::string html = dir_.File("shared.html");
  vtest::WriteFile(html, text);
  EXPECT_EQ(Read("xmllint --html --noout '" + html + "'"), "") << text;
  EXPECT_EQ(rtest::Count(text, "<html>"), 2u);
  EXPECT_EQ(rtest::Count(text, "</html>"), 2u);
}

// A report that goes without its Term leaves the next report on its output a whole document.
TEST_F(ReportEncoding, HtmlReportWithoutTermHoldsNoDocumentOpen) {
  env_.Set("KRVOREPORTFORMAT", "html");
  rtest::Captured out;
  {
    QelReport abandoned;
    QelReport_Init(&abandoned, nullptr);
    abandoned.output = out.file();
    abandoned.AddColumn(8, "Volume", 0);
    abandoned.PrintHeading(nullptr, "Abandoned", nullptr);
  }
  const size_t before = out.Text().size();
  QelReport next;
  QelReport_Init(&next, nullptr);
  next.output = out.file();
  next.AddColumn(8, "Volume", 0);
  next.PrintHeading(nullptr, "Next", nullptr);
  next.Print("V1");
  next.PrintFooter();
  next.Term();
  const std::string text = out.Text().substr(before);
  EXPECT_EQ(text.rfind("<html>", 0), 0u) << text;
  EXPECT_EQ(rtest::Count(text, "</body></html>"), 1u) << text;
}

// Cuts at a column width, the caption and title limits and the record limit keep whole
// characters: the cut text stays UTF-8.
TEST_F(ReportEncoding, CutsNeverSplitACharacter) {
  env_.Set("KRVOREPORTTITLE007", std::string(131, 't') + "\xc3\xa9");
  rtest::Captured text;
  {
    QelReport report;
    QelReport_Init(&report, nullptr);
    report.output = text.file();
    report.reportId = 7;
    report.AddColumn(4,
                     "Gr\xc3\xb6\xc3\x9f"
                     "e",
                     0);
    report.AddColumn(3, "V", 0);
    report.AddColumn(70, (std::string(62, 'c') + "\xc3\xa9").c_str(), 0);
    EXPECT_EQ(std::string(report.columns[2].caption), std::string(62, 'c'));
    report.PrintHeading(nullptr, "Title", nullptr);
    report.Print("Caf\xc3\xa9s|ab");              // a character across the column's end
    report.Print("\xe2\x98\x83\xe2\x98\x83|ab");  // three bytes each
    report.Print("Caf\xe9s|ab");                  // a stray byte is a character of its own
    report.Term();
  }
  const std::string out = text.Text();
  EXPECT_NE(out.find(" Report Description: " + std::string(131, 't') + "\n"), std::string::npos)
      << out;
  // Widths count characters: every cut keeps whole characters and the columns line up.
  for (const char* line : {"Gr\xc3\xb6\xc3\x9f V   ", "Caf\xc3\xa9 ab  ",
                           "\xe2\x98\x83\xe2\x98\x83   ab  ", "Caf\xe9 ab  "}) {
    EXPECT_NE(out.find(std::string("\n") + line), std::string::npos) << line << "\n" << out;
  }

  env_.Set("KRVOREPORTFORMAT", "csv");
  rtest::Captured csv;
  QelReport report;
  QelReport_Init(&report, nullptr);
  report.output = csv.file();
  report.AddColumn(8, "V", 0);
  report.PrintHeading(nullptr, "Title", nullptr);
  report.Print("%s\xc3\xa9", std::string(1022, 'x').c_str());  // the record ends at 1023 bytes
  report.Term();
  EXPECT_EQ(csv.Text(), "V,\n" + std::string(1022, 'x') + ",\n");
}

}  // namespace
