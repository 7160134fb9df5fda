#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QelUtilities.h"

namespace {

struct FilterCase {
  const char* pattern;
  std::string text;
  bool match;
};

bool Match(const char* pattern, const std::string& text) {
  return QelFilter(pattern, text.data(), strlen(pattern), text.size());
}

TEST(QelFilter, PatternsOverWholeText) {
  const FilterCase cases[] = {
      {"*.*.*", "ACME.LTO4.A00001", true},
      {"*.*.*", "ACME.LTO4", false},
      {"ACME*", "acme.LTO4.A00001", false},  // case-sensitive
      {"ACME*", "ACME.LTO4.A00001", true},
      {"*", "", true},
      {"A?C", "ABC", true},
      {"A?C", "ABBC", false},
      {"[A-C]*", "BX", true},
      {"[!A-C]*", "BX", false},
      {"[^A-C]*", "DX", true},
      {"*", "a/b/.c", true},  // no path or period rules
      {"\\*", "*", true},     // backslash quotes
      {"\\*", "x", false},
      {"!(TEST*)", "PROD01", true},  // none of
      {"!(TEST*)", "TEST01", false},
      {"!(TEST*)", "", true},
      {"@(A|B)", "B", true},  // exactly one
      {"@(A|B)", "AB", false},
      {"+(AB)", "ABAB", true},  // one or more
      {"+(AB)", "", false},
      {"*(AB)", "", true},    // zero or more
      {"?(AB)C", "C", true},  // zero or one
      {"?(AB)C", "ABABC", false},
      {"ABC", "ABCD", false},  // covers the whole text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Match(c.pattern, c.text), c.match) << c.pattern << " vs '" << c.text << "'";
  }
}

TEST(QelFilter, NonPrintableBytesReadAsHexDigits) {
  const FilterCase cases[] = {
      {"A09B", "A\tB", true},
      {"A?B", "A\tB", false},  // the tab is two characters
      {"A??B", "A\tB", true},
      {"*7F*", "x\x7fy", true},
      {"*0D0A", "line\r\n", true},
      // Bytes 0x80-0xFF are text and match themselves.
      {"*FF*", "x\xffy", false},
      {"x\xffy", "x\xffy", true},
      {"caf\xc3\xa9", "caf\xc3\xa9", true},
      {"caf??", "caf\xc3\xa9", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Match(c.pattern, c.text), c.match) << c.pattern;
  }
  // A pattern byte that is not printable is matched by its hex form too.
  EXPECT_TRUE(QelFilter("A\tB", "A09B", 3, 4));
}

TEST(QelFilter, LengthsBoundTheCopies) {
  // A NUL-padded fixed-width field matched at its width.
  const char field[10] = {'A', '0', '0', '0', '0', '1', 0, 0, 0, 0};
  EXPECT_TRUE(QelFilter("A0*", field, 3, sizeof field));
  EXPECT_TRUE(QelFilter("A00001", field, 6, sizeof field));
  // Only the first patternLength characters of the pattern take part.
  EXPECT_TRUE(QelFilter("ABCDEF", "ABC", 3, 3));
  EXPECT_FALSE(QelFilter("ABC", "ABCDEF", 3, 6));
  EXPECT_TRUE(QelFilter("ABC", "ABCDEF", 3, 3));
  // Both lengths 0 is a match; an empty pattern otherwise matches only an empty text.
  EXPECT_TRUE(QelFilter("X", "Y", 0, 0));
  EXPECT_TRUE(QelFilter("", "", 0, 0));
  EXPECT_FALSE(QelFilter("", "Y", 0, 1));
  EXPECT_TRUE(QelFilter("*", "Y", 1, 0));
}

TEST(QelFilter, LongTextsAndMalformedPatterns) {
  const std::string longText(5000, 'a');
  EXPECT_TRUE(Match("a*a", longText));
  EXPECT_FALSE(Match("*b", longText));
  EXPECT_TRUE(QelFilter("a*", longText.c_str(), 2, 100000));  // ends at its NUL
  EXPECT_FALSE(QelFilter("*a", (longText + "\x01").c_str(), 2, 100000));
  EXPECT_TRUE(QelFilter("a*01", (longText + "\x01").c_str(), 4, 100000));
  const std::string longPattern = std::string(3000, '?');
  EXPECT_TRUE(QelFilter(longPattern.c_str(), longText.c_str(), longPattern.size(), 3000));
  // Malformed patterns never count as a match.
  EXPECT_FALSE(Match("[", "x"));
  EXPECT_FALSE(Match("!(A", "B"));
}

}  // namespace

// The longest matching prefix is the one that trying every length with QelFilter finds.
TEST(QelFilterPrefix, AgreesWithTryingEveryLength) {
  const char* patterns[] = {
      "Total*", "*Total",       "*Total*",   "Move Time", "?otal",   "[A-Z]otal",
      "[!a]b*", "a\\*b",        "@(ab|cd)x", "!(ab)c",    "*(ab)",   "+(ab)c",
      "x|y",    "[]a]b",        "a[bc",      "*09*",      "*",       "?",
      "",       "Caf\xc3\xa9*", "[\\]",      "[]][\\]",   "[a\\]b]", "[[:alpha:]]x"};
  const char* texts[] = {"Total  12 Totals x",
                         "ab ab abx cdx abc",
                         "a*b a*bb",
                         "]b ab a[bc",
                         "x[] ]][] a]b ax",
                         "x|y",
                         "tab\there 09",
                         "Move Time  Move  Time",
                         "Caf\xc3\xa9 au lait",
                         ""};
  for (const char* pattern : patterns) {
    QelFilterPrefix prefix(pattern);
    for (const char* text : texts) {
      const size_t length = strlen(text);
      prefix.SetText(text, length);
      for (size_t at = 0; at < length; ++at) {
        size_t expected = 0;
        for (size_t n = length - at; n > 0 && expected == 0; --n)
          if (QelFilter(pattern, text + at, strlen(pattern), n)) expected = n;
        EXPECT_EQ(prefix.Longest(at), expected) << pattern << " in '" << text << "' at " << at;
      }
    }
  }
}
