// Column model, record splitting, value views and the per-format details of rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QelReport.h"
#include "ReportTestSupport.h"

namespace {

using rtest::Captured;
using rtest::ReportEnv;

// The lines of the output after the heading block (caption line, dash line, rows).
std::vector<std::string> Lines(const std::string& text) {
  // A final newline adds no empty element, so lines.back() is the last printed line; an empty line
  // in the middle is kept as an empty string.
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    // Text that does not end in a newline still yields its last piece.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

TEST(ReportLayout, DeletedColumnShiftsLaterColumnsAndShortensLines) {
  ReportEnv env;
  // Column numbers count from 1, so this hides "Second".
  env.Set("KRVOREPORTCOLUMNDELETE", "2");
  QelReport report;
  QelReport_Init(&report, nullptr);
  Captured out;
  report.output = out.file();
  report.lineWidth = 1;
  report.AddColumn(10, "First", 0);
  report.AddColumn(20, "Second", 0);
  report.AddColumn(5, "Third", 0);
  // AddColumn adds each width plus one separator to the starting value, hidden columns included: 1
  // + 11 + 21 + 6 = 39.
  EXPECT_EQ(report.lineWidth, 39u);
  report.PrintHeading(nullptr, "Widths", nullptr);
  report.Print("a|b|c");
  std::string text = out.Text();
  EXPECT_NE(text.find("       Report Width: 39 bytes\n      Report Hidden: 20 bytes\n"),
            std::string::npos);
  std::vector<std::string> lines = Lines(text);
  // Stops here on short output, because size() - 3 below is unsigned and would wrap round to a
  // huge index.
  ASSERT_GE(lines.size(), 3u);
  // A printed line is 18 characters: the 39 counted above less the hidden 20 and its separator.
  // The starting width of 1 shows as the leading space.
  EXPECT_EQ(lines[lines.size() - 3], " First      Third ");
  EXPECT_EQ(lines[lines.size() - 2], " ---------- ----- ");
  EXPECT_EQ(lines.back(), " a          c     ");
}

TEST(ReportLayout, ColumnListedTwiceIsCountedOnce) {
  ReportEnv env;
  // Entries that name no column of this report (a letter, zero, a number past the last column) are
  // passed over without hiding anything.
  env.Set("KRVOREPORTCOLUMNDELETE", "2,2,x,0,40");
  QelReport report;
  QelReport_Init(&report, nullptr);
  Captured out;
  report.output = out.file();
  report.AddColumn(10, "First", 0);
  report.AddColumn(20, "Second", 0);
  report.PrintHeading(nullptr, "Twice", nullptr);
  // The width of column 2 is added once; counting the repeated entry again would give 40.
  EXPECT_EQ(report.hiddenWidth, 20u);
  EXPECT_TRUE(QelReport_IsColumnFlagSet(&report.columns[1], QELCOLUMN_HIDDEN));
  EXPECT_FALSE(QelReport_IsColumnFlagSet(&report.columns[0], QELCOLUMN_HIDDEN));
}

TEST(ReportLayout, RunOfSeparatorsCountsAsOne) {
  ReportEnv env;
  QelReport report;
  QelReport_Init(&report, nullptr);
  Captured out;
  report.output = out.file();
  report.AddColumn(3, "A", 0);
  report.AddColumn(3, "B", 0);
  report.AddColumn(3, "C", 0);
  // The empty field between the two separators does not take a column, so b lands in the second
  // one. The third column is then filled with blanks: 3 cells of 3 + 1 characters make 12.
  report.Print("a||b");
  // A separator at the start is skipped as well, and a field beyond the last column is dropped.
  report.Print("|x|y|z|surplus");
  EXPECT_EQ(out.Text(), "a   b       \nx   y   z   \n");
}

TEST(ReportLayout, NumericAndRightAlignedViews) {
  QelReportColumn plain;
  plain.flags = QELCOLUMN_NUMERIC;
  // Without grouping a zero turns into a single blank, while the grouped view shows "0".
  QelReportColumn noGroup;
  noGroup.flags = QELCOLUMN_NUMERIC | QELCOLUMN_NOGROUP;
  struct {
    const char* value;
    const QelReportColumn* column;
    const char* shown;
  } cases[] = {
      {"1234567", &plain, "1,234,567"},
      {"1234567", &noGroup, "1234567"},
      {"0", &plain, "0"},
      {"0", &noGroup, " "},
      {"?unknown", &plain, "?unknown"},
      {"  42abc", &plain, "42"},
      {"abc", &plain, "0"},
      {"-1234", &plain, "-1,234"},
      {"1000", &plain, "1,000"},
      {"999", &plain, "999"},
  };
  // Text that starts with a question mark passes through as it is. Anything else is read as a
  // number: leading blanks are skipped, reading ends at the first character that does not fit, and
  // no digits at all give 0.
  for (const auto& c : cases) {
    EXPECT_EQ(QelReport_FormatInt(c.value, c.column), c.shown) << c.value;
  }

  ReportEnv env;
  QelReport report;
  QelReport_Init(&report, nullptr);
  Captured out;
  report.output = out.file();
  // Right alignment without the numeric flag pads on the left but adds no thousands separators, as
  // the 1234567 row shows.
  report.AddColumn(5, "N", QELCOLUMN_RIGHT);
  report.AddColumn(3, "T", 0);
  report.Print("12|ab");
  // A number wider than its column is shown whole and the cells after it move right; text is
  // cut at its width.
  report.Print("1234567|abcdef");
  // Sign, comma and decimal point still count as a number, so all 8 characters are kept in a
  // column of width 5.
  report.Print("-1,234.5|x");
  // The letter makes this text rather than a number, so it is cut to the column's 5 characters:
  // "12x45".
  report.Print("12x4567|x");
  EXPECT_EQ(out.Text(), "   12 ab  \n1234567 abc \n-1,234.5 x   \n12x45 x   \n");
}

TEST(ReportLayout, OverLongInputIsCut) {
  ReportEnv env;
  QelReport report;
  QelReport_Init(&report, nullptr);
  // A report holds 64 columns. AddColumn reports the limit through its result and leaves the count
  // as it was.
  for (int i = 0; i < 64; ++i) {
    ASSERT_TRUE(report.AddColumn(1, "c", 0));
  }
  EXPECT_FALSE(report.AddColumn(1, "65th", 0));
  EXPECT_EQ(report.columnCount, 64u);

  QelReport wide;
  QelReport_Init(&wide, nullptr);
  // The caption is cut to 63 characters without failing the call; the width of 2000 is still
  // accepted.
  EXPECT_TRUE(wide.AddColumn(2000, std::string(100, 'x').c_str(), 0));
  EXPECT_EQ(std::string(wide.columns[0].caption), std::string(63, 'x'));
  // The widths are limited as a sum too: 100 is a fine width by itself but does not fit after the
  // 2000 already taken.
  EXPECT_FALSE(wide.AddColumn(100, "too wide for the line", 0));

  Captured out;
  wide.output = out.file();
  wide.Print("%s", std::string(3000, 'v').c_str());  // cut at 1023 characters
  // The record is cut before it is laid out, so the 2000-wide cell gets 1023 letters, 977 blanks
  // of padding and its separator: 1023 + 978 characters.
  EXPECT_EQ(out.Text(), std::string(1023, 'v') + std::string(978, ' ') + "\n");
}

TEST(ReportLayout, CsvQuotesOnlyWhenNeeded) {
  ReportEnv env;
  env.Set("KRVOREPORTFORMAT", "csv");
  QelReport report;
  QelReport_Init(&report, nullptr);
  Captured out;
  report.output = out.file();
  report.AddColumn(10, "Name, full", 0);
  report.AddColumn(10, "Note", 0);
  report.PrintHeading(nullptr, "CSV", nullptr);
  // Blanks around a value are stripped, and the column width adds no padding in this format.
  report.Print(" a | b ");
  // A comma or a double quote in a value makes it quoted, and inner double quotes are doubled.
  report.Print("x,y|say \"hi\"");
  // Line feed and carriage return also force quotes; both characters stay in the value unchanged.
  report.Print("line\nbreak|cr\rhere");
  report.Print("plain 'quote'|=1+2");
  // Each field is followed by a comma, the last one included, so every record ends in ",\n".
  // Captions go through the same quoting as values.
  EXPECT_EQ(out.Text(),
            "\"Name, full\",Note,\n"
            "a,b,\n"
            "\"x,y\",\"say \"\"hi\"\"\",\n"
            "\"line\nbreak\",\"cr\rhere\",\n"
            "plain 'quote',=1+2,\n");
}

TEST(ReportLayout, CsvWithoutCaptionLine) {
  ReportEnv env;
  env.Set("KRVOREPORTFORMAT", "csv");
  env.Set("KRVOCSVNOHEADER", "");
  QelReport report;
  QelReport_Init(&report, nullptr);
  Captured out;
  report.output = out.file();
  report.AddColumn(3, "A", 0);
  report.AddColumn(3, "B", 0);
  report.PrintHeading(nullptr, "No header", nullptr);
  report.Print("a|b");
  report.PrintSeparator();
  report.PrintFooter();
  report.Term();
  // The caption line is missing, and the three closing calls together add two empty lines after
  // the row.
  EXPECT_EQ(out.Text(), "a,b,\n\n\n");
}

TEST(ReportLayout, HtmlEscapesValuesCaptionsAndTitles) {
  EXPECT_EQ(QelReport_HTMLEscape("a>b & c"), "a&gt;b &amp; c");
  EXPECT_EQ(QelReport_HTMLEscape("\"'<"), "&quot;&apos;&lt;");
  // Escaping stops once 505 bytes are written: the last entity ends by byte 510.
  EXPECT_EQ(QelReport_HTMLEscape(std::string(504, 'a') + "&&&").size(), 509u);
  // Plain letters stop at exactly 505 bytes. In the case above, 504 letters leave room for one
  // more step, so the first ampersand is written whole as 5 bytes, giving 509, and the other two
  // are dropped.
  EXPECT_EQ(QelReport_HTMLEscape(std::string(600, 'a')).size(), 505u);

  ReportEnv env;
  env.Set("KRVOREPORTFORMAT", "html");
  QelReport report;
  QelReport_Init(&report, nullptr);
  Captured out;
  report.output = out.file();
  report.AddColumn(5, "<b>Cap</b>", 0);
  // The notes are a printf format. They are expanded first and escaped afterwards, so "n<%d>"
  // becomes "n<1>" and then "n&lt;1&gt;".
  report.PrintHeading(nullptr, "Title <script>", "n<%d>", 1);
  report.Print("x&y");
  report.PrintFooter();
  report.Term();
  std::string text = out.Text();
  // No raw markup from the title or the caption may reach the page; the checks below look for the
  // escaped forms in their places.
  EXPECT_EQ(text.find("<script>"), std::string::npos);
  EXPECT_EQ(text.find("<b>"), std::string::npos);
  EXPECT_NE(text.find("&nbsp; Title &lt;script&gt;</font></td></tr>"), std::string::npos);
  EXPECT_NE(text.find("<th>&lt;b&gt;Cap&lt;/b&gt;</th>"), std::string::npos);
  EXPECT_NE(text.find("Report Notes: n&lt;1&gt;</td></tr></table>"), std::string::npos);
  EXPECT_NE(text.find("<tr><td><tt>x&amp;y</tt></td></tr>"), std::string::npos);
  // A whole document that declares its characters as UTF-8, in and outside CGI mode.
  EXPECT_EQ(text.rfind("<html><head><meta charset=\"UTF-8\"></head><body><table", 0), 0u);
  // The closing tags are 14 characters long and nothing follows them, not even a newline.
  EXPECT_EQ(text.substr(text.size() - 14), "</body></html>");
}

TEST(ReportLayout, HtmlLogoCell) {
  struct {
    std::optional<std::string> logo;  // KRVOREPORTHTMLLOGO, nullopt: unset
    const char* cell;
  } cases[] = {
      {"/img/logo.png",
       "<img src=\"/img/logo.png\" alt=\"Report Logo\" "
       "style=\"width:237px;height:59px;border:0;\">"},
      // Set but empty is still a logo.
      {"", "<img src=\"\" alt=\"Report Logo\" style=\"width:237px;height:59px;border:0;\">"},
      {std::nullopt, "<h1>Report</h1>"},
  };
  for (const auto& c : cases) {
    ReportEnv env;
    env.Set("KRVOREPORTFORMAT", "html");
    env.Set("KRVOREPORTHTMLLOGO", c.logo);
    QelReport report;
    QelReport_Init(&report, nullptr);
    Captured out;
    report.output = out.file();
    report.AddColumn(5, "A", 0);
    report.PrintHeading(nullptr, "Logo", nullptr);
    // The heading alone writes the logo cell, so the text can be checked without a row or a Term
    // call.
    EXPECT_NE(
        out.Text().find(std::string("<td width=\"20%\" bgcolor=\"#ffffff\">") + c.cell + "</td>"),
        std::string::npos)
        << c.cell;
  }
}

TEST(ReportLayout, CaptionBecomesJsonKey) {
  ReportEnv env;
  env.Set("KRVOREPORTFORMAT", "json");
  QelReport report;
  QelReport_Init(&report, nullptr);
  Captured out;
  report.output = out.file();
  report.AddColumn(9, "Move Time", 0);
  report.Print("before the heading");  // not kept
  report.PrintHeading(nullptr, "Keys", nullptr);
  ASSERT_EQ(report.jsonKeys.size(), 1u);
  // The key is the caption in lower case with the blank replaced by a hyphen.
  EXPECT_EQ(report.jsonKeys[0], "move-time");
  report.Print(" 12:00 ");
  report.Term();
  // The creation time is the one part that differs between runs; with it masked the whole document
  // can be compared exactly.
  std::string text = rtest::MaskTimes(out.Text());
  EXPECT_EQ(
      text,
      "[{\n\t\t\"title\":\t\"Keys\",\n\t\t\"creation_time\":\t\"<TIME>\",\n\t\t\"records\":\t[{"
      "\n\t\t\t\t\"move-time\":\t\"12:00\"\n\t\t\t}]\n\t}]");
}

TEST(ReportLayout, JsonKeysAreUniqueAndTheSameInEveryRow) {
  ReportEnv env;
  env.Set("KRVOREPORTFORMAT", "json");
  env.Set("KRVOREPORTCOLUMNDELETE", "1");
  QelReport report;
  QelReport_Init(&report, nullptr);
  Captured out;
  report.output = out.file();
  // Captions that give a key already taken get the next free number. "Id" gives id, finds id and
  // id-2 in use and becomes id-3; the caption "id-2" collides with the second column's key and
  // becomes id-2-2.
  for (const char* caption : {"ID", "ID", "Description", "Id", "id-2", "Pool, \"x\""}) {
    report.AddColumn(5, caption, 0);
  }
  report.PrintHeading(nullptr, "Keys", nullptr);
  // A hidden column keeps its key, so hiding it renames no other column.
  EXPECT_EQ(report.jsonKeys, (std::vector<std::string>{"id", "id-2", "description", "id-3",
                                                       "id-2-2", "pool,-\"x\""}));
  report.Print("a|b|c|d|e|f");
  // A caption changed after the heading (an attribute type's name) keeps the column's key.
  std::strcpy(report.columns[5].caption, "Other Name");
  // The last value differs from the first row's, so the match below can come from this second row
  // alone, written after the caption changed.
  report.Print("a|b|c|d|e|g");
  report.Term();
  const std::string text = out.Text();
  // The hidden first column has no member in the row, and the quote inside the last key is
  // escaped.
  EXPECT_NE(
      text.find("\"id-2\":\t\"b\",\n\t\t\t\t\"description\":\t\"c\",\n\t\t\t\t\"id-3\":\t\"d\","
                "\n\t\t\t\t\"id-2-2\":\t\"e\",\n\t\t\t\t\"pool,-\\\"x\\\"\":\t\"g\""),
      std::string::npos)
      << text;
}

TEST(ReportLayout, UnusedReportAddsNothing) {
  // Each format is tried with two reports on one stream, where just one of them ever prints a
  // heading.
  for (const char* format : {"html", "json", "text", "csv"}) {
    ReportEnv env;
    env.Set("KRVOREPORTFORMAT", format);
    Captured out;
    {
      QelReport used;
      QelReport unused;
      QelReport_Init(&used, nullptr);
      QelReport_Init(&unused, nullptr);
      used.output = out.file();
      unused.output = out.file();
      used.AddColumn(4, "A", 0);
      unused.AddColumn(4, "B", 0);
      used.PrintHeading(nullptr, "Used", nullptr);
      used.Print("x");
      // Ended without a heading, this report must add neither closing tags nor an array of its
      // own, even though the other one is still writing.
      unused.Term();
      used.Term();
      used.Term();  // twice is harmless
    }
    std::string text = out.Text();
    // One closing pair for html shows that neither the unused report nor the second Term call
    // wrote another.
    EXPECT_EQ(rtest::Count(text, "</body></html>"), std::string(format) == "html" ? 1u : 0u);
    if (std::string(format) == "json") {
      // The document must start and end as a single array; a stray one from the unused report
      // would show here or in the title count.
      EXPECT_EQ(text.front(), '[');
      EXPECT_EQ(text.back(), ']');
      EXPECT_EQ(rtest::Count(text, "\"title\""), 1u);
    }
  }
}

TEST(ReportLayout, NonTextFormatsOnlyBreakPagesOnSeparator) {
  ReportEnv env;
  env.Set("KRVOREPORTFORMAT", "json");
  QelReport master;
  QelReport sub;
  QelReport_Init(&master, nullptr);
  QelReport_Init(&sub, nullptr);
  Captured out;
  // Both reports write to the same stream, and the master link below ties their page state
  // together.
  master.output = sub.output = out.file();
  sub.master = &master;
  master.AddColumn(3, "A", 0);
  sub.AddColumn(3, "B", 0);
  master.PrintHeading(nullptr, "M", nullptr);
  sub.PrintHeading(nullptr, "S", nullptr);
  master.Print("1");
  master.Print("2");
  sub.Print("3");
  // Rows are counted by the report that printed them: the sub-report's row does not raise the
  // master's count.
  EXPECT_EQ(master.rowsSincePageBreak, 2u);
  EXPECT_EQ(sub.rowsSincePageBreak, 1u);
  // A page break asked for by the sub-report clears the master's count as well as its own.
  sub.PrintSeparator();
  EXPECT_EQ(master.rowsSincePageBreak, 0u);
  EXPECT_EQ(sub.rowsSincePageBreak, 0u);
  master.Print("4");
  // A forced page break clears the count too, after row 4 was added to it.
  master.Force_New_Page();
  EXPECT_EQ(master.rowsSincePageBreak, 0u);
  // The sub-report ends first, while its master is still open.
  sub.Term();
  master.Term();
  // Each report writes its own array.
  EXPECT_EQ(rtest::Count(out.Text(), "\"records\""), 2u);
}

}  // namespace
