// Dump: every record as rows of the "Import Dump Report" with the line under a column ruler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../report/ReportTestSupport.h"
#include "Harness.h"
#include "ImportTestSupport.h"
#include "QelImport.h"

namespace {

using importtest::CapturedLog;

TEST(ImportDump, RowsRulerAndCallbackRestored) {
  unsetenv("KRVOVARFILE");
  unsetenv("KRVOREPORTFORMAT");
  vtest::TempDir dir;
  vtest::WriteFile(dir.File("in.txt"), "A00001 LTO7\nA00002 DLT4  \n");
  CapturedLog log;
  QelImport engine;
  QelImport_Init(engine, &log.ctl);
  engine.Add("VOLUME");
  engine.Add("MEDIA");
  engine.Add("UNUSED");
  int calls = 0;
  engine.recordCallback = [&calls](QelImport&) {
    ++calls;
    return 1;
  };
  const std::string definition = dir.File("dump.vmidef");
  vtest::WriteFile(definition, "SETFILE(\"" + dir.File("in.txt") +
                                   "\");\nEXTRACT(VOLUME, 0, 6, 0);\nEXTRACT(MEDIA, 7, 4, 0);\n"
                                   "ADDTRANSLATION(MEDIA, \"LTO?\", \"ULTRIUM-*\");\n");
  ASSERT_EQ(engine.LoadDef(definition.c_str()), 1) << log.Text();
  FILE* out = std::tmpfile();
  engine.report.output = out;
  ASSERT_TRUE(engine.Dump());
  EXPECT_EQ(calls, 0);
  const std::string text = importtest::StreamText(out);
  engine.report.output = stdout;  // the report is ended later, by the engine
  std::fclose(out);

  EXPECT_NE(text.find("Import Dump Report"), std::string::npos) << text;
  for (const char* caption : {"Rec.", "Field", "Length", "Trans.", "Value"}) {
    EXPECT_NE(text.find(caption), std::string::npos) << caption;
  }
  // The line of each record under the ruler, trailing blanks removed.
  EXPECT_NE(text.find("\n 0.........1\n A00001 LTO7\n\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n 0.........1\n A00002 DLT4\n\n"), std::string::npos) << text;
  // Rows: records read, field, value length, matched translation, value.
  EXPECT_NE(text.find("\n     1 MEDIA                    12      1 ULTRIUM-LTO7 "),
            std::string::npos);
  EXPECT_NE(text.find("\n     2 VOLUME                    6      0 A00002 "), std::string::npos);
  EXPECT_EQ(text.find("UNUSED"), std::string::npos) << "fields without a value have no row";

  // The program's callback is back in place for the next run.
  ASSERT_TRUE(engine.Run());
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(engine.recordsProcessed, 4u);
}

// Outside page text the line is a row of its own, and no ruler is written.
TEST(ImportDump, CsvHoldsTheLineAsARow) {
  unsetenv("KRVOVARFILE");
  rtest::ReportEnv env;
  env.Set("KRVOREPORTFORMAT", "csv");
  vtest::TempDir dir;
  vtest::WriteFile(dir.File("in.txt"), "A|0001 LTO7  \n");
  CapturedLog log;
  QelImport engine;
  QelImport_Init(engine, &log.ctl);
  engine.Add("VOLUME");
  const std::string definition = dir.File("dump.vmidef");
  vtest::WriteFile(definition,
                   "SETFILE(\"" + dir.File("in.txt") + "\");\nEXTRACT(VOLUME, 0, 6, 0);\n");
  ASSERT_EQ(engine.LoadDef(definition.c_str()), 1) << log.Text();
  FILE* out = std::tmpfile();
  engine.report.output = out;
  ASSERT_TRUE(engine.Dump());
  const std::string text = importtest::StreamText(out);
  engine.report.output = stdout;  // the report is ended later, by the engine
  std::fclose(out);
  EXPECT_EQ(text,
            "Rec.,Field,Length,Trans.,Value,\n"
            "1,VOLUME,6,0,A|0001,\n"
            "1,,11,,A|0001 LTO7,\n"
            "\n");
}

// Both headings carry empty notes: on a PDF page that takes the notes line (52 rows, not 54).
TEST(ImportDump, SyntaxListAndDumpHeadingsHaveEmptyNotes) {
  unsetenv("KRVOVARFILE");
  rtest::ReportEnv env;
  env.Set("KRVOREPORTFORMAT", "pdf");
  vtest::TempDir dir;
  vtest::WriteFile(dir.File("in.txt"), "A00001\n");
  CapturedLog log;

  env.Set("KRVOPDFOUTPUTPATH", dir.File("syntax.pdf"));
  QelReport report;
  QelReport_Init(&report, nullptr);
  QelINIParse ini;
  QelINIParse_Init(ini, nullptr);
  ini.List(nullptr, &report);
  EXPECT_EQ(report.rowsPerPage, 52u);
  report.Term();

  env.Set("KRVOPDFOUTPUTPATH", dir.File("dump.pdf"));
  QelImport engine;
  QelImport_Init(engine, &log.ctl);
  engine.Add("VOLUME");
  const std::string definition = dir.File("dump.vmidef");
  vtest::WriteFile(definition,
                   "SETFILE(\"" + dir.File("in.txt") + "\");\nEXTRACT(VOLUME, 0, 6, 0);\n");
  ASSERT_EQ(engine.LoadDef(definition.c_str()), 1) << log.Text();
  FILE* out = std::tmpfile();
  engine.report.output = out;
  ASSERT_TRUE(engine.Dump());
  EXPECT_EQ(engine.report.rowsPerPage, 52u);
  engine.Term();
  engine.report.output = stdout;  // the report is ended later, by the engine
  std::fclose(out);
}

}  // namespace
