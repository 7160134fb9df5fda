// Notes of a text heading: none, given but empty, or text.
#include <gtest/gtest.h>

#include "ReportTestSupport.h"

TEST(ReportNotes, OnlyNotesWithTextPrintANotesLine) {
  rtest::ReportEnv env;
  struct Case {
    const char* name;
    // Selects which heading call the loop makes.
    int kind;  // 0 none, 1 given but empty, 2 text
    bool notesLine;
  } cases[] = {
      {"none", 0, false},
      {"given but empty", 1, false},
      {"text", 2, true},
  };
  for (const Case& c : cases) {
    rtest::Captured out;
    QelReport report;
    QelReport_Init(&report, nullptr);
    report.output = out.file();
    report.AddColumn(4, "Id", 0);
    if (c.kind == 0) report.PrintHeading(nullptr, "Title", nullptr);
    // A null notes argument already means no notes, so notes that are given but empty are asked
    // for through a method of their own.
    if (c.kind == 1) report.PrintHeadingEmptyNotes(nullptr, "Title");
    if (c.kind == 2) report.PrintHeading(nullptr, "Title", "n=%d", 1);
    report.Print("x");
    report.Term();
    // Compared in both directions: a notes line must appear for kind 2 and must be absent for
    // kinds 0 and 1.
    EXPECT_EQ(out.Text().find("Report Notes:") != std::string::npos, c.notesLine) << c.name;
  }
}
