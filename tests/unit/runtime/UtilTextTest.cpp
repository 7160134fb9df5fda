#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QelSafeText.h"
#include "QelUtilities.h"

namespace {

struct EditCase {
  const char* text;
  const char* expected;
};

TEST(QelStrTrim, BlanksAreControlsAndSpace) {
  const EditCase cases[] = {
      {"\t abc \n", "abc"},
      {"abc", "abc"},
      {"", ""},
      {" \t\r\n", ""},
      {"a b", "a b"},
      {"\xc3\xa9"
       "abc"
       "\xc3\xa9",
       "\xc3\xa9"
       "abc"
       "\xc3\xa9"},  // letters beyond ASCII stay
      {"\xa0"
       "abc\xff ",
       "\xa0"
       "abc\xff"},
      {"\x7f"
       "a\x7f",
       "\x7f"
       "a\x7f"},  // DEL is not a blank
  };
  for (const auto& c : cases) {
    char buffer[64];
    strcpy(buffer, c.text);
    EXPECT_EQ(QelStrTrim(buffer), buffer);
    EXPECT_STREQ(buffer, c.expected) << c.text;
    EXPECT_EQ(QelStrTrim(std::string_view(c.text)), c.expected);
  }
  char left[] = "  a b  ";
  EXPECT_STREQ(QelStrTrimLeft(left), "a b  ");
  char right[] = "  a b  ";
  QelStrTrimRight(right);
  EXPECT_STREQ(right, "  a b");
}

TEST(QelStrEdits, RemoveCutAndCase) {
  char text[] = "a,b,,c,";
  EXPECT_EQ(QelStrRemoveChars(text, ','), 0);
  EXPECT_STREQ(text, "abc");

  // The characters of the set are tried in their order, not by position in the text.
  char cut[] = "key=value;rest";
  char* at = QelStrTrimAtFirst(cut, ";=");
  EXPECT_STREQ(cut, "key=value");
  EXPECT_EQ(at, cut + 9);
  char none[] = "plain";
  EXPECT_EQ(QelStrTrimAtFirst(none, ";="), nullptr);
  EXPECT_STREQ(none, "plain");

  struct CaseCase {
    int mode;
    const char* expected;
  };
  const CaseCase modes[] = {
      {0, "hELLO wORLD-1"}, {1, "hello world-1"}, {2, "HELLO WORLD-1"},
      {3, "Hello world-1"}, {4, "Hello World-1"}, {9, "hELLO wORLD-1"},
  };
  for (const auto& m : modes) {
    char buffer[] = "hELLO wORLD-1";
    QelStrCase(buffer, m.mode);
    EXPECT_STREQ(buffer, m.expected) << "mode " << m.mode;
  }
}

TEST(QelStrCopies, PrintableStripSafeFixed) {
  // Only control characters are not printable; bytes 0x80-0xFF are text.
  char text[] =
      "a\tb\x01"
      "c\xff\x7f\n";
  EXPECT_EQ(QelStrPrintable(std::string_view(text)), "abc\xff");
  EXPECT_STREQ(QelStrPrintable(text, text), "abc\xff");  // in place

  char buffer[16];
  EXPECT_STREQ(QelStrStrip("a-b_c-", buffer, "-_"), "abc");
  EXPECT_EQ(QelStrStrip("a-b_c-", "-_"), "abc");

  EXPECT_EQ(QelStrSafe("a\tb", 3), "a09b");
  EXPECT_EQ(QelStrSafe("a\tb", 2), "a09");
  EXPECT_EQ(QelStrSafe("ab\0cd", 5), "ab");  // stops at NUL
  EXPECT_EQ(QelStrSafe("\x80\xff", 2), "\x80\xff");
  EXPECT_EQ(QelStrSafe("\x1f\x7f", 2), "1F7F");
  EXPECT_EQ(QelStrSafe("", 5), "");
  EXPECT_EQ(QelStrSafe("abc", 0), "");
  EXPECT_EQ(QelStrSafe(nullptr, 4), "");

  const char field[4] = {'A', 'B', 'C', 'D'};  // no terminator
  EXPECT_EQ(QelFixedToChar(field, 4), "ABCD");
  EXPECT_EQ(QelFixedToChar("AB\0\0", 4), "AB");
  const std::string wide(300, 'x');
  EXPECT_EQ(QelFixedToChar(wide.c_str(), 300).size(), 255u);
}

TEST(QelStrWildReplace, EditPatterns) {
  const struct {
    const char* source;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"ABCD", "~~-~~", "AB-AB"},
      {"ABCD", "^^*", "ABCD"},
      {"ABCD", "~~~~~", "ABCD?"},
      {"ABCD", "PLAIN", "PLAIN"},  // no special characters: the pattern itself
      {"", "PLAIN", "PLAIN"},
      {"ABCD", "", ""},
      {"ABCD", "X*Y", "XABCDY"},
      {"ABCD", "^^~~", "CD"},
      {"ABCD", "*-*", "ABCD-ABCD"},
      {"ABCD", "\\*~", "*A"},    // leading backslash escapes the asterisk
      {"ABCD", "A\\*", "A\\*"},  // a later backslash is itself copied
      {"ABCD", "^~X~", "BXA"},   // a plain character resets the position
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QelStrWildReplace(c.source, c.pattern), c.expected) << c.source << " / " << c.pattern;
  }
  EXPECT_EQ(QelStrWildReplace("ABCD", "#"), QelString2Hash("ABCD", 4));
  // The source ends at its first NUL.
  EXPECT_EQ(QelStrWildReplace(std::string_view("AB\0\0", 4), "~~~"), "AB?");
}

TEST(QelStrWildReplaceToken, PartByPart) {
  EXPECT_EQ(QelStrWildReplaceToken("ACME.LTO4.A00001", "*.L~~~.^*"), "ACME.LLTO.A00001");
  EXPECT_EQ(QelStrWildReplaceToken("ACME..A1", "X.*"), "X.A1");  // empty parts skipped
  EXPECT_EQ(QelStrWildReplaceToken("A.B.C", "*.*"), "A.B");      // shorter list decides
  EXPECT_EQ(QelStrWildReplaceToken("A.B", ""), "");
  // Only the first ten source parts take part.
  EXPECT_EQ(QelStrWildReplaceToken("1.2.3.4.5.6.7.8.9.10.11", "*.*.*.*.*.*.*.*.*.*.*.*"),
            "1.2.3.4.5.6.7.8.9.10");
}

TEST(QelStrCommaItem, Items) {
  const struct {
    const char* text;
    int n;
    const char* expected;
  } cases[] = {
      {"a,b,c", 1, "a"},
      {"a,b,c", 2, "b"},
      {"a,b,c", 3, "c"},
      {"a,b,c", 4, ""},
      {"a,b,c", 0, ""},
      {"\"a\",b", 1, "a"},    // the first item loses its quote
      {"a,\"b\"", 2, "\"b"},  // later items keep a leading quote
      {"a,,b", 2, ",b"},      // leading commas of the copy stay
      {"first,,third", 3, "third"},
      {"0123456789012345678901234567890123456789", 1, "0123456789012345678901234567890"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QelStrCommaItem(c.text, c.n), c.expected) << c.text << " #" << c.n;
  }
}

TEST(QelStrLookups, GetValueHexDiffModulo43) {
  EXPECT_EQ(QelGetValue("a=1;bb=2;b=3", "b"), "3");
  EXPECT_EQ(QelGetValue("a=1;b=", "b"), "");
  EXPECT_EQ(QelGetValue("a=1;b", "b"), std::nullopt);
  EXPECT_EQ(QelGetValue("a=1", "c"), std::nullopt);
  EXPECT_EQ(QelGetValue("a=x=y", "a"), "x=y");

  const auto bytes = QelStrHex2Bin("0aFf10", 6);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::vector<unsigned char>{0x0A, 0xFF, 0x10}));
  EXPECT_EQ(*QelStrHex2Bin("01zz02", 6), (std::vector<unsigned char>{0x01, 0x00, 0x00}));
  EXPECT_EQ(*QelStrHex2Bin("01", 4), (std::vector<unsigned char>{0x01, 0x00}));  // short text
  EXPECT_FALSE(QelStrHex2Bin("012", 3));
  EXPECT_FALSE(QelStrHex2Bin("0", 0));

  testing::internal::CaptureStdout();
  EXPECT_EQ(QelStrDiff("abcd", "abxy", 4), 2u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Diff: Offset(2) c - x\nDiff: Offset(3) d - y\n");

  EXPECT_EQ(QelStrnModulo43("", 5), '0');
  EXPECT_EQ(QelStrnModulo43("CODE39", 6), 'W');  // 12+24+13+14+3+9 = 75, 75 mod 43 = 32
  EXPECT_EQ(QelStrnModulo43("CODE39", 4), QelStrnModulo43("CODE", 10));
  EXPECT_EQ(QelStrnModulo43("a", 1), '0');  // outside the table counts 0
}

TEST(QelStrUtf8, ValidSequencesStayOtherBytesReadAsLatin1) {
  const EditCase cases[] = {
      {"plain", "plain"},
      {"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"Caf\xe9", "Caf\xc3\xa9"},  // Latin-1 e acute
      {"\xff", "\xc3\xbf"},
      {"\xc3", "\xc3\x83"},  // a sequence cut at the end
      {"\xe2\x82", "\xc3\xa2\xc2\x82"},
      {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                          // overlong
      {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},              // surrogate
      {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(QelStrUtf8(c.text), c.expected) << c.text;

  const std::string text = "A\xc3\xa9\xe9\xe2\x82\xac";
  std::vector<uint32_t> points;
  for (size_t at = 0; at < text.size();) points.push_back(QelTextNextCodePoint(text, at));
  EXPECT_EQ(points, (std::vector<uint32_t>{'A', 0xE9, 0xE9, 0x20AC}));
}

TEST(QelTextCutLength, EndsOnAWholeCharacter) {
  struct Case {
    const char* text;
    size_t limit, length;
  } cases[] = {
      {"abc", 5, 3},
      {"abcdef", 4, 4},
      {"ab\xc3\xa9z", 3, 2},  // a two-byte character across the limit
      {"ab\xc3\xa9z", 4, 4},
      {"a\xe2\x82\xacz", 2, 1},      // three bytes, cut after the first
      {"a\xe2\x82\xacz", 3, 1},      // ... and after the second
      {"a\xf0\x9f\x98\x80z", 4, 1},  // four bytes
      {"ab\xe9\xe9z", 3, 3},         // Latin-1 bytes are characters of their own
      {"a\x80\x80\x80\x80z", 3, 3},  // so are stray continuation bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QelTextCutLength(c.text, c.limit), c.length) << c.text << " " << c.limit;
  }
}

TEST(QelStrXmlEscape, FiveEntitiesUtf8AndNoCutCharacter) {
  EXPECT_EQ(QelStrXmlEscape("a>b & c \"d\" 'e' <f>"),
            "a&gt;b &amp; c &quot;d&quot; &apos;e&apos; &lt;f&gt;");
  EXPECT_EQ(QelStrXmlEscape("Caf\xe9"), "Caf\xc3\xa9");
  // The limit stops the output after a whole entity or character.
  EXPECT_EQ(QelStrXmlEscape("ab&cd", 3), "ab&amp;");
  EXPECT_EQ(QelStrXmlEscape("ab\xc3\xa9z", 3), "ab\xc3\xa9");
  EXPECT_EQ(QelStrXmlEscape("ab\xe9z", 3), "ab\xc3\xa9");
}

TEST(QelStrMarkup, ControlCharactersBecomeTheReplacementCharacter) {
  // Tab, line feed and carriage return are kept; XML has no form for the rest of C0.
  EXPECT_EQ(QelStrMarkup("a\x01"
                         "b\x1f\t\n\r\x7f"
                         "c"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\t\n\r\x7f"
            "c");
  EXPECT_EQ(QelStrXmlEscape("<\x02>"), "&lt;\xEF\xBF\xBD&gt;");
}

}  // namespace

TEST(LogSafe, ControlCharactersAreEscaped) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text, ~/a\\b", "plain text, ~/a\\b"},
      {"a\nb\r\tc", "a\\nb\\r\\tc"},
      {std::string("\x1b[0;31m\x7f", 8), "\\x1b[0;31m\\x7f"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 stays as it is
  };
  for (const Case& c : cases) EXPECT_EQ(QelLogSafe(c.in), c.out) << c.out;
}
