// Per-report environment variables: title override, column delete and drop by report id.
#include <gtest/gtest.h>

#include "QelReport.h"
#include "ReportTestSupport.h"

namespace {

using rtest::Captured;
using rtest::ReportEnv;

// A text report of two columns with the given id.
std::string Render(uint16_t id) {
  QelReport report;
  QelReport_Init(&report, nullptr);
  Captured out;
  report.output = out.file();
  // The id is set after QelReport_Init, so variables that carry an id cannot be applied by Init;
  // they take effect later, by the time the heading is printed.
  report.reportId = id;
  report.AddColumn(4, "A", 0);
  report.AddColumn(4, "B", 0);
  report.PrintHeading(nullptr, "Given title", nullptr);
  report.Print("a|b");
  report.PrintFooter();
  report.Term();
  return out.Text();
}

TEST(ReportEnv, IndexedVariablesApplyToTheirReportOnly) {
  ReportEnv env;
  env.Set("KRVOREPORTTITLE007", "Operator title");
  env.Set("KRVOREPORTCOLUMNDELETE007", "1");

  std::string seven = Render(7);
  EXPECT_NE(seven.find("          Report ID: 7\n"), std::string::npos);
  EXPECT_NE(seven.find(" Report Description: Operator title\n"), std::string::npos);
  // Deleting column 1 hides the 4 characters of A. What is left of the row is b, padded to 4 and
  // followed by the separating blank.
  EXPECT_NE(seven.find("      Report Hidden: 4 bytes\n"), std::string::npos);
  EXPECT_NE(seven.find("\nb    \n"), std::string::npos);

  // A report with id 0 prints no id line and takes nothing from the variables set for 007.
  std::string zero = Render(0);
  EXPECT_EQ(zero.find("Report ID"), std::string::npos);
  EXPECT_NE(zero.find(" Report Description: Given title\n"), std::string::npos);
  EXPECT_EQ(zero.find("Report Hidden"), std::string::npos);
  EXPECT_NE(zero.find("\na    b    \n"), std::string::npos);
}

TEST(ReportEnv, IdListReplacesGeneralDeleteList) {
  ReportEnv env;
  env.Set("KRVOREPORTCOLUMNDELETE", "1");
  env.Set("KRVOREPORTCOLUMNDELETE007", "2");
  // The two lists are not merged: together they would delete both columns. Report 7 uses its own
  // list and loses B, while report 8 has none, falls back to the general list and loses A.
  EXPECT_NE(Render(7).find("\na    \n"), std::string::npos);
  EXPECT_NE(Render(8).find("\nb    \n"), std::string::npos);
}

TEST(ReportEnv, TitleOverrideKeepsItsFirst132Characters) {
  ReportEnv env;
  env.Set("KRVOREPORTTITLE007", std::string(200, 'T'));
  QelReport report;
  QelReport_Init(&report, nullptr);
  Captured out;
  report.output = out.file();
  report.reportId = 7;
  report.AddColumn(4, "A", 0);
  report.PrintHeading(nullptr, "Given", nullptr);
  EXPECT_EQ(report.titleOverride, std::string(132, 'T'));
  EXPECT_NE(out.Text().find(" Report Description: " + std::string(132, 'T') + "\n"),
            std::string::npos);
}

TEST(ReportEnv, DeleteListKeepsAtMost127Characters) {
  ReportEnv env;
  env.Set("KRVOREPORTCOLUMNDELETE", std::string(126, ',') + "12");
  QelReport report;
  QelReport_Init(&report, nullptr);
  // The value has 126 commas and two digits, 128 characters in all, so the cut at 127 takes the 2
  // and leaves the 1. The general list needs no id and is already there after Init.
  EXPECT_EQ(report.columnDelete, std::string(126, ',') + "1");
}

TEST(ReportEnv, DroppedReportWritesNothingButCountsRows) {
  for (const char* format : {"text", "csv", "json", "html"}) {
    ReportEnv env;
    env.Set("KRVOREPORTFORMAT", format);
    env.Set("KRVODROPREPORT007", "");
    QelReport report;
    QelReport_Init(&report, nullptr);
    Captured out;
    report.output = out.file();
    report.reportId = 7;
    report.AddColumn(4, "A", 0);
    report.PrintHeading(nullptr, "Dropped", "notes");
    // The format changes no earlier than the id is known, so it is checked after the heading.
    EXPECT_EQ(report.format, QELREPORT_DROPPED);
    EXPECT_TRUE(report.flags & QELREPORT_DROP);
    report.Print("a");
    report.Print("b");
    report.PrintMarker("m");
    report.PrintFooter();
    // Two calls of Print give 2 in both counters: the marker adds to neither, and the footer does
    // not reset the rows since the page break. Only the separator below does that.
    EXPECT_EQ(report.progress.itemCount, 2u);
    EXPECT_EQ(report.rowsSincePageBreak, 2u);
    report.PrintSeparator();
    EXPECT_EQ(report.rowsSincePageBreak, 0u);
    report.Term();
    // Not even the opening or closing parts of a JSON or HTML document may appear.
    EXPECT_EQ(out.Text(), "") << format;
  }
}

}  // namespace
