/*
 * Checks a reader that hands out a text file line by line, with the line's ending, its number and
 * whether it was cut. The table drives one test: the bytes are written to a file, Next is called
 * until it returns false, and the collected lines and the log are compared with what the case
 * expects. UTF-16 input is recognised by its byte order mark and turned into single bytes.
 * Separate tests cover a failing read and the calls that edit the current line.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FileLogCapture.h"
#include "Harness.h"
#include "QelTextInput.h"

namespace {

// The defaulted comparison covers all three fields, so whole vectors of lines can be compared at
// once.
struct Line {
  std::string text;
  std::string ending;
  bool cut = false;
  bool operator==(const Line&) const = default;
};

// googletest finds this by argument type when a comparison fails. PrintToString shows control
// characters as escapes, so a NUL or carriage return stays visible.
void PrintTo(const Line& line, std::ostream* out) {
  *out << '"' << testing::PrintToString(line.text) << "\" ending "
       << testing::PrintToString(line.ending) << (line.cut ? " cut" : "");
}

struct Case {
  const char* name;
  std::string input;
  size_t limit;
  std::vector<Line> lines;
  bool utf16 = false;
  bool split = false;  // long lines handed out in pieces
};

// The mark comes first, then two bytes per unit: U+010A is 01 0A in big endian order and 0A 01 in
// little endian order.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// The limit counts characters without the ending. With limit 5, 13 y's give five, marked cut, with
// the line's own ending; when splitting, "abcdefghijk" gives abcde, fghij and k, and just the last
// piece has the ending. U+010A contains the byte 0A but must not end a line; it has no single-byte
// form and becomes a question mark.
const Case kCases[] = {
    {"Empty", "", 10, {}},
    {"CrlfAndNoFinalNewline", "ab\r\ncd\ne", 10, {{"ab", "\r\n"}, {"cd", "\n"}, {"e", ""}}},
    {"BlankLinesStay", "\n  \n\n", 10, {{"", "\n"}, {"  ", "\n"}, {"", "\n"}}},
    {"ExactLimitIsOneLine", Repeat('x', 5) + "\nz\n", 5, {{Repeat('x', 5), "\n"}, {"z", "\n"}}},
    {"ExactLimitBeforeCrlf", Repeat('x', 5) + "\r\nz", 5, {{Repeat('x', 5), "\r\n"}, {"z", ""}}},
    {"OverLimitIsCutOnce",
     Repeat('x', 6) + "\n" + Repeat('y', 13) + "\r\nz\n",
     5,
     {{Repeat('x', 5), "\n", true}, {Repeat('y', 5), "\r\n", true}, {"z", "\n"}}},
    {"OverLimitWithoutNewline", Repeat('x', 8), 5, {{Repeat('x', 5), "", true}}},
    {"NulIsAByte",
     std::string("a\0b\n\0\nc\n", 8),
     10,
     {{std::string("a\0b", 3), "\n"}, {std::string(1, '\0'), "\n"}, {"c", "\n"}}},
    {"Utf16LittleEndian",
     Utf16(u"ab\r\n\u010Ac\ndone", false),
     10,
     {{"ab", "\r\n"}, {"?c", "\n"}, {"done", ""}},
     true},
    {"Utf16BigEndian",
     Utf16(u"\u00E9\u010A\n\nlast\n", true),
     10,
     {{"\xE9?", "\n"}, {"", "\n"}, {"last", "\n"}},
     true},
    {"Utf16LongLine",
     Utf16(std::u16string(600, u'k') + u"\nnext\n", false),
     511,
     {{Repeat('k', 511), "\n", true}, {"next", "\n"}},
     true},
    {"Utf16OddLastByteDropped", Utf16(u"ab", false) + "c", 10, {{"ab", ""}}, true},
    {"ByteOrderMarkOnly", Utf16(u"", true), 10, {}, true},
    {"OneByteFile", "x", 10, {{"x", ""}}},
    {"NotAByteOrderMark",
     "\xFF"
     "a\n",
     10,
     {{"\xFF"
       "a",
       "\n"}}},
    {"SplitIntoPieces",
     "abcdefghijk\nvwxyz\nq",
     5,
     {{"abcde", ""}, {"fghij", ""}, {"k", "\n"}, {"vwxyz", "\n"}, {"q", ""}},
     false,
     true},
    {"Utf16SplitIntoPieces",
     Utf16(u"abcdefg\n\u010Axy\n", true),
     3,
     {{"abc", ""}, {"def", ""}, {"g", "\n"}, {"?xy", "\n"}},
     true,
     true},
};

class TextInputTest : public testing::TestWithParam<Case> {};

TEST_P(TextInputTest, ReadsLines) {
  const Case& c = GetParam();
  vtest::TempDir dir;
  const std::string path = dir.File("input.txt");
  vtest::WriteFile(path, c.input);
  // Declared before the reader, so the file is closed after the reader is gone.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  ASSERT_TRUE(file);
  FileLogCapture log;
  QelTextInput input(&log.ctl, file.get(), c.limit, "UTF-16 found");
  // Chosen before the first Next, so it holds from the first line on.
  input.SplitLongLines(c.split);

  std::vector<Line> lines;
  std::string warnings;
  while (input.Next()) {
    lines.push_back({std::string(input.text()), input.ending(), input.cut()});
    // Numbers start at 1 and go up with every Next that succeeds, so the pieces of a split line
    // are counted one by one.
    EXPECT_EQ(input.number(), lines.size());
  }
  // Next also returns false on a read error, so this tells a true end from a failure.
  EXPECT_FALSE(input.failed());
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(input.utf16(), c.utf16);
  EXPECT_FALSE(input.Next());  // the end stays the end

  // One warning per cut line, naming its number.
  const std::string text = log.Text();
  for (size_t n = 0; n < c.lines.size(); ++n) {
    const std::string warning = "Line " + std::to_string(n + 1) + " is longer than " +
                                std::to_string(c.limit) + " characters";
    // Checked in both directions: a cut line must have its warning and a whole line must not.
    EXPECT_EQ(text.find(warning) != std::string::npos, c.lines[n].cut) << warning;
  }
  EXPECT_EQ(text.find("UTF-16 found") != std::string::npos, c.utf16);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TextInputTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(TextInputErrorTest, ReadErrorIsNotTheEnd) {
  vtest::TempDir dir;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(dir.path().c_str(), "r"), &std::fclose);
  ASSERT_TRUE(file);  // a directory opens for reading; its first read fails
  FileLogCapture log;
  QelTextInput input(&log.ctl, file.get(), 10);
  EXPECT_FALSE(input.Next());
  EXPECT_TRUE(input.failed());
  EXPECT_EQ(input.error(), EISDIR);
  EXPECT_NE(log.Text().find("Read of the input failed (Is a directory)"), std::string::npos);
}

TEST(TextInputEditTest, StripTrimAndBlank) {
  vtest::TempDir dir;
  const std::string path = dir.File("input.txt");
  // A byte from 0x80 is text: the second line is not blank, the third is.
  vtest::WriteFile(path, std::string(" a\0\tb \x01\n \t\x80\n \t\n", 16));
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  QelTextInput input(nullptr, file.get(), 20);
  ASSERT_TRUE(input.Next());
  EXPECT_FALSE(input.Blank());
  // Trimming stops at the space, which is printable, so it removes just the final 0x01. Stripping
  // then takes out the NUL and the tab inside the text.
  input.TrimTrailingNonPrintable();
  EXPECT_EQ(input.text(), std::string(" a\0\tb ", 6));
  input.StripNonPrintable();
  EXPECT_EQ(input.text(), " ab ");
  ASSERT_TRUE(input.Next());
  EXPECT_FALSE(input.Blank());
  ASSERT_TRUE(input.Next());
  EXPECT_TRUE(input.Blank());
}

}  // namespace
