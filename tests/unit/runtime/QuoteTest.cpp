// Values quoted for a CSV field and for a shell, and variable sets that quote what they
// substitute.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "QelQuote.h"
#include "QelVarString.h"

namespace {

// A comma, a double quote, a line feed or a carriage return calls for quotes, and a quote inside
// is doubled. Blanks alone do not.
TEST(Quote, CsvFieldsQuotedOnlyWhenTheyMustBe) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(QelStrCsvQuote(in), out) << in;
    // The buffer form writes the same bytes.
    char buffer[32];
    // The call returns the end of what it wrote, so the two pointers bound the text and no
    // terminator is needed. Empty input therefore returns the start of the buffer.
    EXPECT_EQ(std::string_view(buffer, QelStrCsvQuoteTo(in, buffer)), out) << in;
  }
  char buffer[2];
  EXPECT_EQ(QelStrCsvQuoteTo(std::string_view(), buffer), buffer);
}

// Nothing is special to a shell inside single quotes except the quote itself, so a'b closes the
// quotes, adds an escaped one and opens them again. An empty value becomes '' so that the word is
// not lost.
TEST(Quote, ShellWordsQuotedUnlessPlainlySafe) {
  const std::pair<const char*, const char*> cases[] = {
      {"C1.L5-VOL_01/a:b", "C1.L5-VOL_01/a:b"},
      {"", "''"},
      {"TAPE 1", "'TAPE 1'"},
      {"a'b", "'a'\\''b'"},
      {"$(rm -rf x)", "'$(rm -rf x)'"},
      {"x;y", "'x;y'"},
      {"*", "'*'"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(QelStrShellQuote(in), out) << in;
}

TEST(Quote, VariableSetQuotesSubstitutedValuesOnly) {
  setenv("QUOTETEST_DIR", "/tmp/my dir", 1);
  unsetenv("KRVOVARFILE");
  QelVarString set;
  QelVarString_Init(&set, nullptr, 0, nullptr);
  // The template's own text stays unquoted. The marker for an unset environment variable counts as
  // a substituted value and is quoted too.
  set.Quote = QelStrShellQuote;
  set.Add("volume-id", "%s", "A B");
  set.Add("plain", "%s", "V001");
  char out[256];
  ASSERT_EQ(set.Substitute("mv $volume-id $plain %QUOTETEST_DIR $unknown $$plain %NOSUCHVAR_Q", out,
                           sizeof out, 0),
            1);
  EXPECT_STREQ(out, "mv 'A B' V001 '/tmp/my dir' $unknown $plain '***BADENV:NOSUCHVAR_Q***'");
  unsetenv("QUOTETEST_DIR");
}

}  // namespace
