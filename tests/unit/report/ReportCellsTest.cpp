// Cells of a row: the format's own "|" separate them, a value is never split.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QelReport.h"
#include "QelReportCells.h"
#include "ReportTestSupport.h"

namespace {

std::vector<std::string> Texts(const QelReportCells& cells) {
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < cells.count; ++i) {
    EXPECT_EQ(cells.lengths[i], std::string(cells.values[i]).size());
    texts.emplace_back(cells.values[i], cells.lengths[i]);
  }
  return texts;
}

using Cells = std::vector<std::string>;

// The cells of a format given at run time.
Cells Format(const char* format, ...) {
  const QelReport report;  // without a log: nothing to mask
  QelReportCells cells(report);
  va_list args;
  va_start(args, format);
  cells.VPrintf(format, &args);
  va_end(args);
  return Texts(cells);
}

// What printf makes of one piece.
std::string Printed(const char* piece, ...) {
  char text[256];
  va_list args;
  va_start(args, piece);
  std::vsnprintf(text, sizeof text, piece, args);
  va_end(args);
  return text;
}

TEST(ReportCells, EveryPieceOfTheFormatIsOneCell) {
  const QelReport report;  // without a log: nothing to mask
  // Each conversion takes its own arguments: the pieces after it read the right ones.
  QelReportCells mixed(report);
  mixed.Printf("%u|%.*s|%lld|%4.2f|%zu|%c|%-3s|%%|%*d", 7u, 2, "a|b|c", -5LL, 2.5, size_t{9}, 'x',
               "y", 3, 4);
  EXPECT_EQ(Texts(mixed), (Cells{"7", "a|", "-5", "2.50", "9", "x", "y  ", "%", "  4"}));

  QelReportCells hostile(report);
  hostile.Printf("%s|%s |%s", "Acme, \"Q\" <b>&x|pipe", "", "V|3");
  EXPECT_EQ(Texts(hostile), (Cells{"Acme, \"Q\" <b>&x|pipe", " ", "V|3"}));

  // A run of "|" in the format separates like one and a leading "|" is skipped; a value that
  // comes out empty keeps its column.
  QelReportCells runs(report);
  runs.Printf("|a||%s|b|", "");
  EXPECT_EQ(Texts(runs), (Cells{"a", "", "b"}));

  QelReportCells added(report);
  added.Printf("%u", 1u).Add("x|y").Add("");
  EXPECT_EQ(Texts(added), (Cells{"1", "x|y", ""}));
}

// Pieces with one conversion come out as printf writes them, whether the cells write them
// themselves or hand them to printf, and take exactly their argument.
TEST(ReportCells, APieceComesOutAsPrintfWritesIt) {
  const char* ints[] = {"%d",       "%i",    "%u",    "%1d",   "%5d",   "%-5d",
                        "%05d",     "%-05d", "%0-5u", "%012i", "[%3d]", "VOL%06d",
                        "%d bytes", "%+d",   "% d",   "%.3d",  "%x"};
  for (const char* piece : ints) {
    for (const int value : {0, 7, -42, 123456, INT_MIN, INT_MAX}) {
      const std::string format = std::string(piece) + "|%s";
      EXPECT_EQ(Format(format.c_str(), value, "next"), (Cells{Printed(piece, value), "next"}))
          << piece << " " << value;
    }
  }
  for (const char* piece : {"%ld", "%-22li", "%022ld", "%lu"}) {
    for (const long value : {0L, -1L, LONG_MIN, LONG_MAX}) {
      const std::string format = std::string(piece) + "|%s";
      EXPECT_EQ(Format(format.c_str(), value, "next"), (Cells{Printed(piece, value), "next"}))
          << piece << " " << value;
    }
  }
  const char* noText = nullptr;
  for (const char* piece : {"%s", "%8s", "%-8s", "<%s>", "%2s", "%.2s", "%-3s!"}) {
    for (const char* value : {"abc", "", "\xc3\xa9t\xc3\xa9", noText}) {
      const std::string format = std::string(piece) + "|%s";
      EXPECT_EQ(Format(format.c_str(), value, "next"), (Cells{Printed(piece, value), "next"}))
          << piece;
    }
  }
}

// Formats are split once and kept: a buffer that holds another format the next time is split
// again.
TEST(ReportCells, AFormatInAReusedBufferIsReadAnew) {
  char format[32];
  std::strcpy(format, "%s|%05d");
  EXPECT_EQ(Format(format, "a", 5), (Cells{"a", "00005"}));
  std::strcpy(format, "%d|x|%s");
  EXPECT_EQ(Format(format, 5, "a"), (Cells{"5", "x", "a"}));
  std::strcpy(format, "%d|x");
  EXPECT_EQ(Format(format, 6), (Cells{"6", "x"}));
  EXPECT_EQ(Format(nullptr), Cells{});
}

TEST(ReportCells, ARowHoldsAtMostItsBytesAndSixtyFourCells) {
  const QelReport report;  // without a log: nothing to mask
  // 1023 bytes with the cells' ends: the cut keeps whole characters.
  QelReportCells wide(report);
  const std::string euro = "\xE2\x82\xAC";
  std::string many;
  for (int i = 0; i < 400; ++i) many += euro;
  wide.Add(std::string(1020, 'v')).Add(many).Add("late");
  ASSERT_EQ(wide.count, 3u);
  EXPECT_EQ(wide.lengths[0], 1020u);
  EXPECT_EQ(wide.lengths[1], 0u);  // 2 bytes left: no whole euro sign fits
  EXPECT_STREQ(wide.values[2], "l");

  // A cell written without printf is cut like one written by it.
  QelReportCells cut(report);
  cut.Add(std::string(1015, 'v')).Printf("VOL%06d", 5).Printf("%-12s", "x");
  ASSERT_EQ(cut.count, 3u);
  EXPECT_STREQ(cut.values[1], "VOL0000");
  EXPECT_EQ(cut.lengths[2], 0u);

  QelReportCells count(report);
  for (int i = 0; i < 70; ++i) count.Add("c");
  EXPECT_EQ(count.count, QELREPORT_MAX_COLUMNS);
}

TEST(ReportCells, AValueWithABarStaysInItsColumnInEveryFormat) {
  for (const char* format : {"text", "csv", "json", "html"}) {
    rtest::ReportEnv env;
    env.Set("KRVOREPORTFORMAT", format);
    QelReport report;
    QelReport_Init(&report, nullptr);
    rtest::Captured out;
    report.output = out.file();
    report.AddColumn(12, "Description", 0);
    report.AddColumn(5, "Count", QELCOLUMN_NUMERIC | QELCOLUMN_RIGHT);
    report.PrintHeading(nullptr, "Bars", nullptr);
    report.Print("%s|%u", "a|b", 42u);
    report.PrintFooter();
    report.Term();
    const std::string text = out.Text();
    const std::string expected = std::string(format) == "text"   ? "a|b             42"
                                 : std::string(format) == "csv"  ? "a|b,42,"
                                 : std::string(format) == "json" ? "\"description\":\t\"a|b\""
                                                                 : "<td><tt>a|b</tt></td>";
    EXPECT_NE(text.find(expected), std::string::npos) << format << ":\n" << text;
  }
}

// Page text counts characters: a row with "Média" lines up with a row with "Media".
TEST(ReportCells, TextColumnsLineUpWhateverTheBytesOfACharacter) {
  rtest::ReportEnv env;
  QelReport report;
  QelReport_Init(&report, nullptr);
  rtest::Captured out;
  report.output = out.file();
  report.lineWidth = 1;
  report.AddColumn(6,
                   "M\xc3\xa9"
                   "dia",
                   0);
  report.AddColumn(4, "N", QELCOLUMN_RIGHT);
  report.AddColumn(3, "T", 0);
  report.Print(
      "M\xc3\xa9"
      "dia|12|\xc3\xa9t\xc3\xa9s");
  report.Print("Media|12|etes");
  report.Print(
      "M\xe9"
      "dia|\xe2\x82\xac|x");  // a Latin-1 byte, a right-aligned euro sign
  EXPECT_EQ(out.Text(),
            " M\xc3\xa9"
            "dia    12 \xc3\xa9t\xc3\xa9 \n"
            " Media    12 ete \n"
            " M\xe9"
            "dia     \xe2\x82\xac x   \n");
}

}  // namespace
