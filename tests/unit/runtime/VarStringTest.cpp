/*
 * Exercises a variable set that fills templates: $NAME comes from a libconfig tree and %NAME from
 * the process environment. The fixture gives its tests a freshly initialised set with three
 * variables, and its helper expands a template that must succeed and returns the text. With these
 * the tests go through name endings, room in the output, refused control characters, date
 * variables and replaced values. The plain tests at the end check how a name is scanned and which
 * tree a set reads, owns and releases. Environment variables are shared by the whole process, so
 * they are set and unset around their use.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "DateTestSupport.h"
#include "Harness.h"
#include "QelDateRange.h"
#include "QelVarString.h"

namespace {

using datetest::LogCapture;

class VarStringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Init reads the file this variable names, so a value left in the caller's environment would
    // add variables the tests do not expect.
    unsetenv("KRVOVARFILE");
    setenv("VSTEST_HOME", "/home/vs", 1);
    // The ***BADENV:NOSUCHVAR*** cases rely on this name being unset.
    unsetenv("NOSUCHVAR");
    ASSERT_TRUE(QelVarString_Init(&set, nullptr, 0, nullptr));
    ASSERT_EQ(set.Add("base", "%s", "/data"), 1);
    // The name covers a digit, a hyphen and an underscore, and the number is stored as the text
    // "42".
    ASSERT_EQ(QelVarString_Add(&set, "n-1_x", "%d", 42), 1);
    ASSERT_EQ(set.Add("empty", "%s", ""), 1);
  }
  void TearDown() override { unsetenv("VSTEST_HOME"); }

  // Filling the output with 'Z' first shows that the whole buffer is overwritten, also behind the
  // terminator: "$base" writes 5 characters and the other 251 bytes must be zero. A template or
  // value that contains a 'Z' itself would fail here.
  std::string Expand(const char* templ, int noEnvironment = 0, size_t size = 256) {
    std::string output(size, 'Z');
    EXPECT_EQ(set.Substitute(templ, output.data(), size, noEnvironment), 1) << templ;
    EXPECT_EQ(output.find('Z'), std::string::npos) << "output not cleared";
    return output.c_str();
  }

  QelVarString set;
};

// A name runs to the first character that is not a letter, digit, hyphen or underscore, and one
// dot right behind it is swallowed as a separator. So "$base.txt" gives "/datatxt" while
// "$base..txt" keeps its second dot. The dot goes even when the name is unknown or empty, as in
// "$.x". An unknown $ name stays in the text, but an unset % name becomes a visible marker.
TEST_F(VarStringTest, ExpandsVariablesAndEnvironment) {
  struct Case {
    const char* templ;
    // When 1, a % name gives the marker even though the environment has it; "%%" still yields a
    // single percent sign.
    int noEnvironment;
    const char* expected;
  } cases[] = {
      {"$base/in.txt", 0, "/data/in.txt"},
      {"$base.txt", 0, "/datatxt"},
      {"$base..txt", 0, "/data.txt"},
      {"$base$base", 0, "/data/data"},
      {"x$n-1_x.y", 0, "x42y"},
      {"[$empty]", 0, "[]"},
      {"$undefined/x", 0, "$undefined/x"},
      {"$undefined.x", 0, "$undefinedx"},
      {"%NOSUCHVAR", 0, "***BADENV:NOSUCHVAR***"},
      {"%VSTEST_HOME/.cfg", 0, "/home/vs/.cfg"},
      {"%VSTEST_HOME.cfg", 0, "/home/vscfg"},
      {"%VSTEST_HOME", 1, "***BADENV:VSTEST_HOME***"},
      {"$$base", 0, "$base"},
      {"%%VSTEST_HOME", 0, "%VSTEST_HOME"},
      {"%%VSTEST_HOME", 1, "%VSTEST_HOME"},
      {"a$", 0, "a$"},
      {"50% off", 0, "50% off"},
      {"$ and %", 0, "$ and %"},
      {"$.x", 0, "$x"},
      {"$base%VSTEST_HOME", 0, "/data/home/vs"},
      {"%base$base", 0, "***BADENV:base***/data"},
      {"plain text", 0, "plain text"},
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Expand(c.templ, c.noEnvironment), c.expected) << c.templ;
}

TEST_F(VarStringTest, ValuesThatDoNotFitAreErrors) {
  LogCapture log;
  set.log = &log.ctl;
  char output[8];
  // 8 bytes hold 7 characters; a value that fills the room exactly is written.
  EXPECT_EQ(set.Substitute("abcdefg", output, sizeof output, 0), 1);
  EXPECT_STREQ(output, "abcdefg");
  // Two characters plus the five of "/data" make seven, which leaves the eighth byte for the
  // terminator.
  EXPECT_EQ(set.Substitute("ab$base", output, sizeof output, 0), 1);
  EXPECT_STREQ(output, "ab/data");

  struct Case {
    const char* templ;
    // What stays in the output after the failure. Plain text is kept up to the last character that
    // fits, but a value goes in whole or not at all: "abc" plus "/data" would need 8 characters,
    // so expansion stops at "abc" and the "!" is not added either. The marker for NOSUCHVAR has 22
    // characters and is left out whole in the same way.
    const char* partial;
  } cases[] = {
      {"abcdefgh", "abcdefg"}, {"abc$base!", "abc"},  // a value is never cut
      {"abcd$base", "abcd"},   {"%NOSUCHVAR", ""},   {"abcdefg$", "abcdefg"},
  };
  for (const auto& c : cases) {
    memset(output, 'Z', sizeof output);
    EXPECT_EQ(set.Substitute(c.templ, output, sizeof output, 0), 0) << c.templ;
    // The output is terminated on failure too; the string comparison below depends on that.
    EXPECT_EQ(output[sizeof output - 1], 0);
    EXPECT_STREQ(output, c.partial) << c.templ;
  }
  EXPECT_NE(log.Text().find("E-"), std::string::npos);
  EXPECT_NE(log.Text().find("does not fit in 8 bytes: abcd$base\n"), std::string::npos)
      << log.Text();

  // One byte has room for the terminator alone, so an empty template succeeds and "x" fails. With
  // size 0 not even the terminator fits.
  char one[1] = {'Z'};
  EXPECT_EQ(set.Substitute("x", one, 1, 0), 0);
  EXPECT_EQ(one[0], 0);
  EXPECT_EQ(set.Substitute("", one, 1, 0), 1);
  EXPECT_EQ(set.Substitute("x", one, 0, 0), 0);
}

// With singleLine set, a value holding a newline, carriage return, tab, escape or DEL makes the
// whole expansion fail, whether it comes from the tree or the environment.
TEST_F(VarStringTest, SingleLineRefusesValuesWithControlCharacters) {
  setenv("VSTEST_BREAK", "a\rb", 1);
  ASSERT_EQ(set.Add("volume", "%s", "K9\nid>x #"), 1);
  ASSERT_EQ(set.Add("esc", "%s", "\x1b[2J"), 1);
  ASSERT_EQ(set.Add("del", "%s", "x\x7fy"), 1);
  ASSERT_EQ(set.Add("tab", "%s", "a\tb"), 1);
  // Both bytes of the accented letter are above 0x7f. Where char is signed they compare as
  // negative, so a plain "less than space" test would wrongly take them for control characters.
  ASSERT_EQ(set.Add("accent", "%s", "caf\xc3\xa9"), 1);
  struct Case {
    const char* templ;
    int singleLine;
    const char* expected;  // nullptr: refused, output empty
    // The message must show control characters as escapes, so that a value cannot break the log
    // line or drive a terminal. The newline that ends some of these strings is the message's own.
    const char* logged;    // the value as the message shows it
  } cases[] = {
      {"echo $volume", 1, nullptr, "$volume holds a control character: K9\\nid>x #\n"},
      {"echo $esc", 1, nullptr, "$esc holds a control character: \\x1b[2J\n"},
      {"echo $del", 1, nullptr, "\\x7f"},
      {"echo $tab", 1, nullptr, "a\\tb"},
      {"echo %VSTEST_BREAK", 1, nullptr, "%VSTEST_BREAK holds a control character: a\\rb\n"},
      {"$base $volume", 1, nullptr, "K9\\nid>x #"},
      // Values without control characters, the template's own text and unknown names pass.
      {"$base $accent\t$undefined", 1, "/data caf\xc3\xa9\t$undefined", nullptr},
      {"echo $volume", 0, "echo K9\nid>x #", nullptr},
  };
  for (const auto& c : cases) {
    LogCapture log;
    set.log = &log.ctl;
    set.singleLine = c.singleLine;
    // The counter keeps running over the cases, so it is compared with its value before the call:
    // one more for a refusal, unchanged otherwise.
    const uint32_t before = set.controlRefusals;
    char output[64];
    memset(output, 'Z', sizeof output);
    const int result = set.Substitute(c.templ, output, sizeof output, 0);
    if (c.expected == nullptr) {
      EXPECT_EQ(result, 0) << c.templ;
      EXPECT_EQ(set.controlRefusals, before + 1) << c.templ;
      // Comparing all 64 bytes shows that nothing stays behind, not even the "/data " that comes
      // before the refused value in "$base $volume". A value that does not fit is different: there
      // the text before it is kept.
      EXPECT_EQ(std::string(output, sizeof output), std::string(sizeof output, '\0')) << c.templ;
      EXPECT_NE(log.Text().find("E-"), std::string::npos) << c.templ;
      EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.templ << log.Text();
    } else {
      EXPECT_EQ(result, 1) << c.templ;
      EXPECT_EQ(set.controlRefusals, before) << c.templ;
      EXPECT_STREQ(output, c.expected) << c.templ;
      EXPECT_EQ(log.Text(), "") << c.templ;
    }
  }
  set.log = nullptr;  // the captures are gone
  // Expand refuses the same way and appends nothing.
  set.singleLine = 1;
  std::string expanded = "kept:";
  set.Expand("echo $base $volume", expanded, 0);
  EXPECT_EQ(expanded, "kept:");
  set.Expand("echo $base", expanded, 0);
  EXPECT_EQ(expanded, "kept:echo /data");
  unsetenv("VSTEST_BREAK");
}

// A variable of type "date" gets its text from its "date" expression and "format" when it is
// looked up. Without those two settings, as in "today", the result is the current day as %Y-%m-%d.
TEST_F(VarStringTest, DateVariablesAreWorkedOutAtEachUse) {
  config_setting_t* variables = config_lookup(set.tree, "variable");
  ASSERT_NE(variables, nullptr);
  config_setting_t* day = config_setting_add(variables, "yesterday", CONFIG_TYPE_GROUP);
  config_setting_set_string(config_setting_add(day, "type", CONFIG_TYPE_STRING), "date");
  config_setting_set_string(config_setting_add(day, "date", CONFIG_TYPE_STRING), "*-1");
  config_setting_set_string(config_setting_add(day, "format", CONFIG_TYPE_STRING), "%d/%m/%Y");
  // This stored value must not be returned; the lookup has to put the computed date in its place.
  config_setting_set_string(config_setting_add(day, "value", CONFIG_TYPE_STRING), "stale");
  config_setting_t* today = config_setting_add(variables, "today", CONFIG_TYPE_GROUP);
  config_setting_set_string(config_setting_add(today, "type", CONFIG_TYPE_STRING), "date");
  config_setting_t* bad = config_setting_add(variables, "bad", CONFIG_TYPE_GROUP);
  config_setting_set_string(config_setting_add(bad, "type", CONFIG_TYPE_STRING), "date");
  config_setting_set_string(config_setting_add(bad, "date", CONFIG_TYPE_STRING), "never");
  config_setting_set_int(config_setting_add(bad, "value", CONFIG_TYPE_INT), 5);

  // Works out the wanted text with the date functions directly. It uses EXPECT because a gtest
  // ASSERT returns without a value and cannot stand in a function that returns one.
  auto expected = [](const char* expression, const char* format) {
    QelPackedDate date = 0;
    EXPECT_NE(QelParseDate(expression, &date), 0) << expression;
    return QelDateAsString(date, format);
  };
  // Yesterday's date is taken before and after the expansion, because the day may change in
  // between; either is accepted for $yesterday. The dot behind $today ends the name and does not
  // show in the text.
  std::string before = expected("*-1", "%d/%m/%Y");
  std::string text = Expand("from $yesterday to $today.");
  std::string after = expected("*-1", "%d/%m/%Y");
  EXPECT_TRUE(text == "from " + before + " to " + expected("*", "%Y-%m-%d") ||
              text == "from " + after + " to " + expected("*", "%Y-%m-%d"))
      << text;
  EXPECT_STRNE(QelVarString_Lookup(&set, "yesterday"), "stale");
  // An expression that does not parse gives now; a value of another type is replaced.
  EXPECT_EQ(Expand("$bad"), QelTimeAsString(time(nullptr), "%Y-%m-%d"));
}

TEST_F(VarStringTest, AddReplacesAndCutsValues) {
  ASSERT_EQ(set.Add("base", "%s-%d", "/other", 2), 1);
  EXPECT_STREQ(QelVarString_Lookup(&set, "base"), "/other-2");
  // A value is cut to 1023 characters, and Add still returns 1, so the caller is not told of the
  // cut.
  std::string big(2000, 'v');
  ASSERT_EQ(set.Add("big", "%s", big.c_str()), 1);
  EXPECT_EQ(strlen(QelVarString_Lookup(&set, "big")), 1023u);
  EXPECT_EQ(QelVarString_Lookup(&set, "missing"), nullptr);
  // In libconfig a setting name cannot start with a digit.
  EXPECT_EQ(set.Add("1bad", "%s", "x"), 0);  // not a name the tree can hold

  // A variable whose value has another type is replaced by a string.
  config_setting_t* variables = config_lookup(set.tree, "variable");
  config_setting_t* number = config_setting_add(variables, "number", CONFIG_TYPE_GROUP);
  config_setting_set_int(config_setting_add(number, "value", CONFIG_TYPE_INT), 7);
  // A value that is not a string reads as if the variable did not exist.
  EXPECT_EQ(QelVarString_Lookup(&set, "number"), nullptr);
  ASSERT_EQ(set.Add("number", "%d", 8), 1);
  EXPECT_STREQ(QelVarString_Lookup(&set, "number"), "8");

  // Without a group "variable" nothing is stored.
  config_setting_remove(config_root_setting(set.tree), "variable");
  // Add returns 1 here as well, so its result does not prove that the variable exists. Removing
  // the group also freed its settings, so the pointers "variables" and "number" must not be used
  // from here on.
  EXPECT_EQ(set.Add("base", "%s", "x"), 1);
  EXPECT_EQ(QelVarString_Lookup(&set, "base"), nullptr);
  EXPECT_EQ(Expand("$base"), "$base");
}

// The scan starts behind the marker character and stops at the first character that cannot be in a
// name, which may leave an empty name. A name of 300 characters is cut to 255.
TEST(VarStringName, LettersDigitsHyphenAndUnderscore) {
  EXPECT_EQ(QelVarString_GetVariable("$abc-D_9.x"), "abc-D_9");
  EXPECT_EQ(QelVarString_GetVariable("$"), "");
  EXPECT_EQ(QelVarString_GetVariable("$ x"), "");
  EXPECT_EQ(QelVarString_GetVariable(""), "");
  std::string longName = "$" + std::string(300, 'n');
  EXPECT_EQ(QelVarString_GetVariable(longName.c_str()), std::string(255, 'n'));
}

TEST(VarStringTree, VariableFileAndTreeOwnership) {
  vtest::TempDir dir;
  vtest::WriteFile(
      dir.File("vars.cfg"),
      "variable = { site = { value = \"north\"; };\n"
      "  stamp = { type = \"date\"; date = \"2021-09-18+3\"; format = \"%Y%m%d\"; }; };\n");
  // The closing braces are missing, so libconfig cannot parse this file.
  vtest::WriteFile(dir.File("broken.cfg"), "variable = { site = { value = \"south\"; }; ");
  setenv("KRVOVARFILE", dir.File("vars.cfg").c_str(), 1);
  {
    QelVarString set;
    ASSERT_TRUE(QelVarString_Init(&set, nullptr, 0, nullptr));
    EXPECT_EQ(set.owned, 1);
    char output[64];
    // 2021-09-18 plus 3 days is 2021-09-21, which %Y%m%d writes as 20210921.
    ASSERT_EQ(set.Substitute("$site/$stamp", output, sizeof output, 1), 1);
    EXPECT_STREQ(output, "north/20210921");
    set.Term();
    set.Term();  // twice is harmless
  }
  {
    // A file that cannot be read leaves the set empty, with its group.
    setenv("KRVOVARFILE", dir.File("broken.cfg").c_str(), 1);
    // The file is read during Init, so the log has to be passed to Init to catch the warning. Init
    // still succeeds.
    LogCapture log;
    QelVarString set;
    ASSERT_TRUE(QelVarString_Init(&set, nullptr, 0, &log.ctl));
    EXPECT_EQ(QelVarString_Lookup(&set, "site"), nullptr);
    EXPECT_NE(config_lookup(set.tree, "variable"), nullptr);
    EXPECT_NE(log.Text().find("W-"), std::string::npos);
    setenv("KRVOVARFILE", dir.File("missing.cfg").c_str(), 1);
    ASSERT_TRUE(
        QelVarString_Init(&set, nullptr, 0, nullptr));  // re-initialising releases the old tree
    EXPECT_EQ(QelVarString_Lookup(&set, "site"), nullptr);
  }
  {
    // A given tree used as it is: not read from the file, not owned, given the group.
    setenv("KRVOVARFILE", dir.File("vars.cfg").c_str(), 1);
    config_t tree;
    config_init(&tree);
    {
      // The inner block destroys the set before the tree is looked at again: the value must still
      // be there, and the test itself has to destroy the tree.
      QelVarString set;
      ASSERT_TRUE(QelVarString_Init(&set, &tree, 1, nullptr));
      EXPECT_EQ(set.owned, 0);
      EXPECT_EQ(QelVarString_Lookup(&set, "site"), nullptr);
      set.Add("site", "%s", "east");
    }
    const char* value = nullptr;
    EXPECT_EQ(config_lookup_string(&tree, "variable.site.value", &value), CONFIG_TRUE);
    EXPECT_STREQ(value, "east");
    config_destroy(&tree);
  }
  {
    // A given tree with useAsIs 0 is initialised afresh, read and owned.
    config_t tree;
    // Declared after the tree, so it is destroyed first, while the tree it owns still exists. The
    // test calls neither config_init nor config_destroy, as both are the set's task here.
    QelVarString set;
    ASSERT_TRUE(QelVarString_Init(&set, &tree, 0, nullptr));
    EXPECT_EQ(set.tree, &tree);
    EXPECT_EQ(set.owned, 1);
    EXPECT_STREQ(QelVarString_Lookup(&set, "site"), "north");
  }
  unsetenv("KRVOVARFILE");
}

}  // namespace
