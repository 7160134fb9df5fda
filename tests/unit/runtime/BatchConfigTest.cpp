/*
 * Feeds small configuration texts to QelBatch_ReadConfig and checks what reaches the batch
 * control: flags, syslog facility, message filters, run summary and parsed settings. Apart from
 * the facility lookup, which needs no file, a test makes its own LoggedBatch, writes a file into
 * that batch's directory, reads it and compares both the return value and the logged texts. A read
 * returns 1 or 0 and logs its progress through the same control, so the expected texts begin with
 * the reading message.
 */
#include <gtest/gtest.h>
#include <syslog.h>

#include <string>

#include "BatchTestSupport.h"

namespace {

TEST(BatchConfig, OptionsGroupSetsSyslogPrefixAndFilters) {
  batchtest::LoggedBatch b;
  std::string path = b.dir.File("frame.cfg");
  vtest::WriteFile(
      path,
      "options = {\n"
      "  syslog = { enable = true; facility = \"DAEMON\"; };\n"
      "  stdout = { prefix = \"<pre>~line\"; };\n"
      "  filters = ( { filter = \"Noise*\"; }, { other = 1; }, { filter = \"*skip\"; } );\n"
      "};\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(QelBatch_ReadConfig(&b.ctl, path.c_str()), 1);
  // The tilde in the prefix becomes a line break and a final one is added, so "<pre>~line" comes
  // out as two lines.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "<pre>\nline\n");
  EXPECT_EQ(b.ctl.configurationLoaded, 1);
  EXPECT_TRUE(b.ctl.flags & QELBATCH_SYSLOG);
  EXPECT_EQ(b.ctl.syslogFacility, LOG_DAEMON);
  // The middle group has no filter entry and is passed over; the other patterns keep their file
  // order.
  EXPECT_EQ(b.ctl.messageFilters, (std::vector<std::string>{"Noise*", "*skip"}));
  b.ctl.flags &= ~QELBATCH_SYSLOG;  // keep the test's messages out of the real system log
  b.ctl.Print(QEL_INFO, 0, "Noise here");
  b.ctl.Print(QEL_INFO, 0, "please skip");
  b.ctl.Print(QEL_INFO, 0, "kept");
  EXPECT_EQ(b.Texts(), (std::vector<std::string>{"Reading Config File " + path, "kept"}));
}

// Only a list of groups filters; another shape is named at start with its line, and the groups
// of a mixed list still filter.
TEST(BatchConfig, FiltersOfAnotherShapeAreNamed) {
  const struct {
    const char* filters;
    std::vector<std::string> patterns;
    unsigned warnedLine;  // 0: no warning
  } cases[] = {
      {"( { filter = \"A*\"; } )", {"A*"}, 0},
      {"( )", {}, 0},
      {"( \"A*\", \"B*\" )", {}, 3},
      {"[ \"A*\" ]", {}, 2},
      {"{ filter = \"A*\"; }", {}, 2},
      {"\"A*\"", {}, 2},
      {"( { filter = \"A*\"; },\n \"B*\" )", {"A*"}, 4},
  };
  for (const auto& c : cases) {
    batchtest::LoggedBatch b;
    const std::string path = b.dir.File("filters.cfg");
    vtest::WriteFile(path, std::string("options = {\n  filters =\n") + c.filters + ";\n};\n");
    EXPECT_EQ(QelBatch_ReadConfig(&b.ctl, path.c_str()), 1) << c.filters;
    EXPECT_EQ(b.ctl.messageFilters, c.patterns) << c.filters;
    std::vector<std::string> expected{"Reading Config File " + path};
    if (c.warnedLine != 0) {
      expected.push_back("options.filters at line " + std::to_string(c.warnedLine) +
                         " is not a list of groups like ( { filter = \"pattern\"; } ): it "
                         "filters nothing");
    }
    EXPECT_EQ(b.Texts(), expected) << c.filters;
  }
}

// An unknown name and a null pointer both fall back to LOG_LOCAL0.
TEST(BatchConfig, FacilityNames) {
  EXPECT_EQ(QelBatch_SyslogFacility("local3"), LOG_LOCAL3);
  EXPECT_EQ(QelBatch_SyslogFacility("Security"), LOG_AUTH);
  EXPECT_EQ(QelBatch_SyslogFacility("nonsense"), LOG_LOCAL0);
  EXPECT_EQ(QelBatch_SyslogFacility(nullptr), LOG_LOCAL0);
}

TEST(BatchConfig, BrokenFileIsLoggedAndTheRunGoesOnWithoutIt) {
  batchtest::LoggedBatch b;
  std::string path = b.dir.File("broken.cfg");
  vtest::WriteFile(path, "options = {\n  syslog = { enable = true; };\n  oops\n};\n");
  EXPECT_EQ(QelBatch_ReadConfig(&b.ctl, path.c_str()), 0);
  EXPECT_EQ(b.ctl.configurationLoaded, 0);
  EXPECT_FALSE(b.ctl.flags & QELBATCH_SYSLOG);
  std::vector<std::string> texts = b.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], "Load of config file failed: Line(4) - Error(syntax error)");
  EXPECT_STREQ(b.ctl.runSummary, texts[1].c_str());
  // The configuration handle can still be searched after a failed load, but it holds no settings.
  EXPECT_EQ(config_lookup(b.ctl.configuration.get(), "options"), nullptr);

  // An absent file is a failure, while an empty or null name counts as success. The three calls
  // together add two lines to the log.
  EXPECT_EQ(QelBatch_ReadConfig(&b.ctl, b.dir.File("absent.cfg").c_str()), 0);
  EXPECT_EQ(QelBatch_ReadConfig(&b.ctl, ""), 1);
  EXPECT_EQ(QelBatch_ReadConfig(&b.ctl, nullptr), 1);
  EXPECT_EQ(b.Texts().size(), 4u);
}

// Lines up to the limit are read; a longer one is refused with its number before the parser,
// whose time grows with the square of a token's length.
TEST(BatchConfig, LineLongerThanTheLimitIsRefused) {
  batchtest::LoggedBatch b;
  const std::string path = b.dir.File("long.cfg");
  // The leading "# " takes two characters, so this line has exactly the permitted length, its line
  // break not counted. One more x below makes it too long.
  const std::string comment = "# " + std::string(kQelConfigLineLimit - 2, 'x');
  vtest::WriteFile(path, "a = 1;\n" + comment + "\nb = 2;\n");
  EXPECT_EQ(QelBatch_ReadConfig(&b.ctl, path.c_str()), 1);
  vtest::WriteFile(path, "a = 1;\n" + comment + "x\nb = 2;\n");
  EXPECT_EQ(QelBatch_ReadConfig(&b.ctl, path.c_str()), 0);
  EXPECT_EQ(b.Texts().back(),
            "Load of config file failed: Line(2) - Error(line longer than 65536 characters)");
  // The first read had loaded "a", so a refused file also clears what an earlier read left.
  EXPECT_EQ(config_lookup(b.ctl.configuration.get(), "a"), nullptr);
}

}  // namespace
