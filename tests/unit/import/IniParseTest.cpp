// Script parser: tokeniser, statement joining, argument rules and error lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Harness.h"
#include "ImportTestSupport.h"
#include "QelINIParse.h"

namespace {

using importtest::CapturedLog;

// Runs the tokeniser on its own; it needs no Init and no registered function. Parse takes a
// writable, terminated buffer and hands back char pointers, so the statement is copied first and
// the tokens are turned into strings before the buffer goes away. A negative count becomes the
// marker <overflow>, which a test can compare like any other result.
std::vector<std::string> Tokens(const std::string& statement, int maximum = QELINI_MAX_TOKENS) {
  QelINIParse ini;
  std::vector<char> text(statement.begin(), statement.end());
  text.push_back('\0');
  std::vector<char*> tokens(maximum);
  const int count = ini.Parse(text.data(), maximum, tokens.data());
  if (count < 0) return {"<overflow>"};
  return std::vector<std::string>(tokens.begin(), tokens.begin() + count);
}

TEST(IniParse, Tokeniser) {
  using V = std::vector<std::string>;
  // Parentheses, commas, semicolons, blanks and tabs separate tokens outside quotes and are plain
  // text inside them. Empty quotes give no token at all, so a script cannot pass an empty
  // argument. A backquote becomes a double quote both inside and outside quotes, and a tab or
  // other control character inside quotes becomes a blank. Upper-casing leaves bytes beyond ASCII
  // alone, so UTF-8 letters survive.
  const struct {
    const char* statement;
    V tokens;
  } cases[] = {
      {"SetVar(Name, \"Mixed Case\");", {"SETVAR", "NAME", "Mixed Case"}},
      {"f(a,b)c;", {"F", "A", "B", "C"}},
      {"f(\"a, (b); c\");", {"F", "a, (b); c"}},
      {"f(\"\", x);", {"F", "X"}},
      {"f(\"x\"\"y\");", {"F", "x", "y"}},
      {"f(\"say `hi`\");", {"F", "say \"hi\""}},
      {"f(ab`c);", {"F", "AB\"C"}},
      {"f(\"a\tb\");", {"F", "a b"}},
      {"f(a\tb);", {"F", "A", "B"}},
      {"f(a\xC3\xA9z);", {"F", "A\xC3\xA9Z"}},  // letters beyond ASCII are text
      {"f(\"Caf\xC3\xA9 \x01\");", {"F", "Caf\xC3\xA9  "}},
      {"f(last", {"F"}},  // a token is stored only when a separator follows it
      {"f(\"open;", {"F"}},
      {";", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Tokens(c.statement), c.tokens) << c.statement;
}

TEST(IniParse, TokenLimit) {
  // The function name counts as a token: f and the numbers 1 to 18 make 19, the most that is
  // accepted. One number more makes 20 and overflows.
  std::string nineteen = "f(";
  for (int i = 1; i < 19; ++i) nineteen += std::to_string(i) + (i < 18 ? "," : ");");
  EXPECT_EQ(Tokens(nineteen).size(), 19u);
  std::string twenty = "f(";
  for (int i = 1; i < 20; ++i) twenty += std::to_string(i) + (i < 19 ? "," : ");");
  EXPECT_EQ(Tokens(twenty), std::vector<std::string>{"<overflow>"});
}

TEST(IniParse, StrError) {
  QelINIParse ini;
  // The log lines checked further down carry these words after "Config File Error: ", so changing
  // a text here also changes what a script's author sees there.
  EXPECT_STREQ(ini.StrError(0), "OK");
  EXPECT_STREQ(ini.StrError(1), "Invalid Argument Count");
  EXPECT_STREQ(ini.StrError(3), "Invalid Argument");
  EXPECT_STREQ(ini.StrError(7), "Mutually Exclusing Arguments");
}

// An interpreter with a function T(INTEGER, BOOL, STRING 1-8) that records its calls.
class Script : public ::testing::Test {
 protected:
  // T is registered with one argument of each type so that the tests can reach the rules of all
  // three. Its handler copies the tokens at once, since it is handed bare pointers, and the count
  // n includes the name in v[0]: a call with three arguments records four texts.
  void SetUp() override {
    QelINIParse_Init(ini, &log.ctl);
    QelINIFunction* t =
        ini.AddFunction("t", "Test function", 3, [this](QelINIParse&, int n, char** v) {
          std::vector<std::string> call(v, v + n);
          calls.push_back(call);
          return QELINI_OK;
        });
    // The lengths 0, 0 select the defaults for the type. AddArgument returns the stored rule, and
    // the upper bound is narrowed through it to make 101 fail.
    ini.AddArgument(t, 0, "Number", QELINI_INTEGER, 0, 0)->maxValue = 100;
    ini.AddArgument(t, 1, "Flag", QELINI_BOOL, 0, 0);
    ini.AddArgument(t, 2, "Text", QELINI_STRING, 1, 8);
    importtest::AddRecorder(ini, seen);
  }

  // Loads do not reset ini.lineCount, so a test that runs several scripts and checks line numbers
  // has to set it to 0 before each one.
  int LoadText(const std::string& text) {
    return ini.Load(importtest::ScriptFile(dir, text, "script.ini").c_str());
  }

  vtest::TempDir dir;
  CapturedLog log;
  QelINIParse ini;
  // One entry for each executed T, with the name first. Handlers run statement by statement during
  // the load, so after a failed load this still holds the calls made before the error.
  std::vector<std::vector<std::string>> calls;
  std::vector<std::string> seen;
};

TEST_F(Script, JoinsStatementsAndKeepsQuotedCase) {
  ASSERT_EQ(LoadText("# comment\n"
                     "T(1, yes, \"Mixed\");\n"
                     "\n"
                     "  t(2,\n"
                     "    yes,\n"
                     "  \"a # b\");  # trailing comment\n"
                     "T(3, 0, \"x\") # cut here; still completes\n"
                     "S(\"first\n"
                     "second\");\n"
                     "!EOF\n"
                     "this is not read\n"),
            1)
      << log.Text();
  ASSERT_EQ(calls.size(), 3u);
  // Unquoted yes arrives as YES while the quoted text keeps its case. The boolean is checked but
  // passed on as text, not turned into 1 or 0.
  EXPECT_EQ(calls[0], (std::vector<std::string>{"T", "1", "YES", "Mixed"}));
  // Lines are joined without a blank; the "#" inside quotes is kept.
  EXPECT_EQ(calls[1], (std::vector<std::string>{"T", "2", "YES", "a # b"}));
  EXPECT_EQ(calls[2], (std::vector<std::string>{"T", "3", "0", "x"}));
  // The line break falls inside the quotes and is dropped there as well, so a text continued on
  // the next line needs its own blank.
  EXPECT_EQ(seen, std::vector<std::string>{"firstsecond"});
  EXPECT_TRUE(log.Contains("End of File Statement found at (Line 9)"));
}

TEST_F(Script, ErrorsCarryTheirLineNumbers) {
  // Some cases turn on a narrow limit. 99999999999 has 11 characters and passes the length rule
  // but does not fit an int, while 999999999999 has 12 and fails on length first. MAYBE has 5
  // characters, so it gets to the boolean check. Empty quotes leave T with two arguments. A blank
  // before !EOF stops it from being recognised, so it is joined with the next line into the name
  // !EOFT.
  const struct {
    const char* script;
    int calls;
    const char* message;  // the message before the error line, or nullptr
    const char* error;
  } cases[] = {
      {"T(1,1,a);\nT(1,1,a); T(2,1,b);\n", 1, nullptr,
       "Config File Error: Text follows the end of a statement on the same line (Line 2)"},
      {"T(1,1,a);\n;\n", 1, nullptr, "Config File Error: Invalid Argument Count (Line 2)"},
      {"T(1,1,a);\nT(2,1,\n\"b\"\n", 1, nullptr,
       "Config File Error: Statement not complete at end of file (Line 3)"},
      {"S(\"unclosed);\nT(1,1,a);\n", 0, nullptr,
       "Config File Error: Statement not complete at end of file (Line 2)"},
      {"\n\nT(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19);\n", 0, nullptr,
       "Config File Error: Statement has more than 19 tokens (Line 3)"},
      {"Nope(1);\n", 0, "Invalid function requested: NOPE.",
       "Config File Error: Invalid Function (Line 1)"},
      {"T(1,1);\n", 0, "Invalid argument count for T. Got 2, expected 3.",
       "Config File Error: Invalid Argument Count (Line 1)"},
      {"T(12x,1,a);\n", 0, "Invalid argument: Must be type INTEGER (12X)",
       "Config File Error: Invalid Argument (Line 1)"},
      {"T(99999999999,1,a);\n", 0, "Invalid argument: Must be type INTEGER (99999999999)", nullptr},
      {"T(999999999999,1,a);\n", 0,
       "Invalid argument: Length of 12 is greater than the maximum of 11", nullptr},
      {"T(101,1,a);\n", 0, "Invalid argument: value is 101 and must be less than 100",
       "Config File Error: Invalid Argument (Line 1)"},
      {"T(1,maybe,a);\n", 0,
       "Invalid argument: value is MAYBE and must be a boolean value (1|0|TRUE|FALSE)",
       "Error with argument 2 of function(T) (see previous message)"},
      {"T(1,1,\"\");\n", 0, "Invalid argument count for T. Got 2, expected 3.", nullptr},
      {"T(1,1,\"123456789\");\n", 0,
       "Invalid argument: Length of 9 is greater than the maximum of 8", nullptr},
      {" !EOF\nT(1,1,a);\n", 0, "Invalid function requested: !EOFT.", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    calls.clear();
    log.Clear();
    // Starts the count afresh so that the expected numbers are those of this script alone.
    ini.lineCount = 0;
    EXPECT_EQ(LoadText(c.script), 0);
    EXPECT_EQ(static_cast<int>(calls.size()), c.calls);
    if (c.message != nullptr) {
      EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
    if (c.error != nullptr) {
      EXPECT_TRUE(log.Contains(c.error)) << log.Text();
    }
  }
}

TEST_F(Script, LineNumbersCountAcrossEmbeddedFiles) {
  vtest::WriteFile(dir.File("inner.ini"), "T(1,1,a);\n\nT(1,1,a);\n");
  ASSERT_EQ(LoadText("T(1,1,a);\nEMBED(\"" + dir.File("inner.ini") + "\");\nNope();\n"), 0);
  EXPECT_EQ(calls.size(), 3u);
  EXPECT_TRUE(log.Contains("Embedding INI file: " + dir.File("inner.ini")));
  EXPECT_TRUE(log.Contains("Config File Error: Invalid Function (Line 6)")) << log.Text();
}

TEST_F(Script, EmbedNestingStopsAtTenFiles) {
  const std::string path = dir.File("loop.ini");
  // The file embeds itself, so without the limit the load would never end.
  vtest::WriteFile(path, "T(1,1,a);\nEMBED(\"" + path + "\");\n");
  EXPECT_EQ(ini.Load(path.c_str()), 0);
  // Ten nested files each run T once before their EMBED. The tenth one's EMBED is refused, and
  // that failure passes back up through all the open files.
  EXPECT_EQ(calls.size(), 10u);
  // The depth must return to 0 on the error path too; otherwise each failed load would leave less
  // nesting for the next one.
  EXPECT_EQ(ini.embedDepth, 0);
  const std::string text = log.Text();
  EXPECT_NE(text.find("Embed nesting level has exceeded 10 (loop safeguard)"), std::string::npos);
  // Each of the ten open files reports its own EMBED statement as failed, from the innermost
  // outwards. Moving on by one character after a match keeps the search from finding the same
  // place again.
  size_t errors = 0;
  for (size_t at = 0;
       (at = text.find("Config File Error: Invalid Argument (Line", at)) != std::string::npos;
       ++at) {
    ++errors;
  }
  EXPECT_EQ(errors, 10u);
}

TEST_F(Script, MissingFileFails) {
  EXPECT_EQ(ini.Load(dir.File("absent.ini").c_str()), 0);
  // A file that cannot be opened must not leave a nesting level behind.
  EXPECT_EQ(ini.embedDepth, 0);
  EXPECT_EQ(LoadText("EMBED(\"" + dir.File("absent.ini") + "\");\n"), 0);
  EXPECT_TRUE(log.Contains("Unable to embed file"));
}

TEST_F(Script, OverlongStatementIsAnError) {
  std::string text = "S(\"";
  for (int i = 0; i < 30; ++i) text += std::string(100, 'x') + "\n";
  text += "\");\n";
  EXPECT_EQ(LoadText(text), 0);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(log.Contains("Config File Error: Statement is longer than 2046 characters (Line 21)"))
      << log.Text();
}

TEST_F(Script, NulBytesAreErrorsWithTheirLine) {
  // At the start of a statement and inside one: neither vanishes nor is read as overlong.
  const std::string nul(1, '\0');
  for (const std::string& text : {"T(1,1,a);\n" + nul + "T(2,1,b);\nT(3,1,c);\n",
                                  "T(1,1,a);\nT(2,1," + nul + "b);\nT(3,1,c);\n"}) {
    calls.clear();
    log.Clear();
    ini.lineCount = 0;
    EXPECT_EQ(LoadText(text), 0);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(log.Contains("Config File Error: Statement holds a NUL byte (Line 2)"))
        << log.Text();
  }
}

TEST(IniParseRegistry, TableIsSortedAndRulesDefault) {
  QelINIParse ini;
  QelINIParse_Init(ini, nullptr);
  // Asks for 40 arguments and gets the maximum of 32. The returned pointer is used again after
  // Alpha has been sorted in ahead of it, so later registrations must not invalidate it.
  QelINIFunction* f = ini.AddFunction("zeta", "last", 40, nullptr);
  ini.AddFunction("Alpha", "first", 0, nullptr);
  EXPECT_EQ(f->argumentCount, 32);
  EXPECT_STREQ(ini.GetFunction(0)->name, "ALPHA");
  // One past the last entry gives null and not an error, so a caller can walk the table until
  // null.
  EXPECT_EQ(ini.GetFunction(static_cast<int>(ini.functionCount)), nullptr);
  EXPECT_STREQ(ini.GetFunction(static_cast<int>(ini.functionCount) - 1)->name, "ZETA");
  // An INTEGER with lengths 0, 0 gets 1 to 11, which is just enough for -2147483648 with its sign.
  QelINIArgument* number = ini.AddArgument(f, 0, "n", QELINI_INTEGER, 0, 0);
  EXPECT_EQ(number->minLength, 1);
  EXPECT_EQ(number->maxLength, 11);
  EXPECT_EQ(number->minValue, INT_MIN);
  // For a BOOL the given lengths 7 and 9 are ignored in favour of 1 to 5, the length of FALSE. The
  // index counts from 0 and the stored number from 1, so index 31 is argument 32 and index 32 is
  // refused.
  QelINIArgument* flag = ini.AddArgument(f, 31, "b", QELINI_BOOL, 7, 9);
  EXPECT_EQ(flag->number, 32u);
  EXPECT_EQ(flag->minLength, 1);
  EXPECT_EQ(flag->maxLength, 5);
  EXPECT_EQ(ini.AddArgument(f, 32, "x", QELINI_STRING, 1, 1), nullptr);
  EXPECT_EQ(QelINIParse_GetArgument(f, 31), flag);
  // Arguments may be defined with gaps. A slot that was never filled reads as null.
  EXPECT_EQ(QelINIParse_GetArgument(f, 1), nullptr);
}

TEST(IniParseRegistry, FunctionTableLimit) {
  CapturedLog log;
  QelINIParse ini;
  QelINIParse_Init(ini, &log.ctl);
  // The built-in functions occupy entries of the same table, so the loop fills only what they
  // leave free.
  const int builtins = static_cast<int>(ini.functionCount);
  for (int i = builtins; i < QELINI_MAX_FUNCTIONS; ++i) {
    ASSERT_NE(ini.AddFunction(("F" + std::to_string(i)).c_str(), "", 0, nullptr), nullptr);
  }
  EXPECT_EQ(ini.AddFunction("ONEMORE", "", 0, nullptr), nullptr);
  EXPECT_TRUE(log.Contains("Function table is full (1024 functions); ONEMORE not registered"));
}

}  // namespace
