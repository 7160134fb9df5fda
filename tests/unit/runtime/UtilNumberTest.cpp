/*
 * Checks the helpers that turn numbers, truth words and durations into text or back, and the hash
 * made from a text. Most tests walk a table of inputs and expected results, chosen around the
 * points where the form changes: a new group of digits, a new time unit, the ends of a range. The
 * helpers are called on their own and share no state between calls.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "QelUtilities.h"

namespace {

struct Int2StringCase {
  uint64_t value;
  int flags;
  const char* text;
};

// The plain flag leaves out the commas and also turns zero into one blank; flag 1 does the same
// for zero. The largest value takes 20 digits and 6 commas, 26 characters before the terminator.
TEST(QelInt2String, ThousandsSeparatorsAndFlags) {
  const Int2StringCase cases[] = {
      {0, 0, "0"},
      {0, 1, " "},
      {0, QEL_INT2STRING_PLAIN, " "},
      {7, 0, "7"},
      {999, 0, "999"},
      {1000, 0, "1,000"},
      {12345, 0, "12,345"},
      {999999, 0, "999,999"},
      {1000000, 0, "1,000,000"},
      {1000000, QEL_INT2STRING_PLAIN, "1000000"},
      {UINT64_MAX, 0, "18,446,744,073,709,551,615"},
      {UINT64_MAX, QEL_INT2STRING_PLAIN, "18446744073709551615"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QelInt2String(c.value, c.flags), c.text) << c.value << " flags " << c.flags;
    char buffer[64];
    // Filling the buffer first shows that the function writes its own terminator and does not
    // depend on a zeroed buffer.
    memset(buffer, 'x', sizeof buffer);
    EXPECT_STREQ(QelInt2StringR(c.value, buffer, sizeof buffer, c.flags), c.text);
  }
}

TEST(QelInt2String, ReentrantFormKeepsToItsBuffer) {
  char buffer[8];
  memset(buffer, 'x', sizeof buffer);
  // "1,234,567" needs 10 bytes: the text is cut and still terminated.
  EXPECT_STREQ(QelInt2StringR(1234567, buffer, 6, 0), "1,234");
  // With a size of 6, five characters and the terminator fill bytes 0 to 5, so byte 6 must be
  // untouched.
  EXPECT_EQ(buffer[6], 'x');
  // Two plain-form results in one expression stay apart.
  EXPECT_EQ(QelInt2String(1000) + "/" + QelInt2String(2000), "1,000/2,000");
}

}  // namespace

namespace {

// Words are matched whole and without regard to case. Anything else, null included, gives -1,
// which C++ treats as true, so a caller has to compare the result with 1 or 0.
TEST(QelTruthAndDurations, Tables) {
  const struct {
    const char* text;
    int value;
  } truth[] = {
      {"1", 1},     {"TRUE", 1},   {"yes", 1},   {"True", 1},     {"0", 0},
      {"false", 0}, {"No", 0},     {"-1", -1},   {"unknown", -1}, {"!bypass!", -1},
      {"", -1},     {"maybe", -1}, {"YESS", -1}, {nullptr, -1},
  };
  for (const auto& t : truth) {
    EXPECT_EQ(QelString2Bool(t.text), t.value) << (t.text ? t.text : "(null)");
  }
  EXPECT_STREQ(QelBool2String(5), "true");
  EXPECT_STREQ(QelBool2String(0), "false");

  const struct {
    uint64_t seconds;
    const char* text;
  } durations[] = {
      {0, "S0"},
      {59, "S59"},
      {60, "M1:00"},
      {61, "M1:01"},
      {3599, "M59:59"},
      {3600, "H1:00:00"},
      {86399, "H23:59:59"},
      {86400, "D1:00:00:00"},
      {90061, "D1:01:01:01"},
      {400 * 86400ull + 5, "D400:00:00:05"},
  };
  // The largest unit in use gives the letter and is not padded; the units after it have two
  // digits. 90061 is 86400 + 3600 + 60 + 1, hence D1:01:01:01.
  for (const auto& d : durations) EXPECT_EQ(QelInt2Duration(d.seconds), d.text) << d.seconds;
}

TEST(QelString2Hash, CrcOfTheGivenBytes) {
  // CRC-32 of "123456789" is CBF43926.
  EXPECT_EQ(QelString2Hash("123456789", 9), "X-CBF43926");
  // The length decides, not the terminator: 9 of these 12 bytes are hashed, so the result equals
  // the one above.
  EXPECT_EQ(QelString2Hash("123456789xyz", 9), "X-CBF43926");
  EXPECT_EQ(QelString2Hash("", 0), "X-00000000");
}

// Both ends of the range are included, and one sign and leading zeros are allowed. Blanks,
// hexadecimal, exponents and trailing characters are refused. The lowest 64-bit value must parse
// although its digits without the sign exceed the highest one.
TEST(QelParseDecimal, DecimalOnlyWithinItsRange) {
  struct Case {
    const char* text;
    int64_t low, high;
    bool ok;
    int64_t value;
  } cases[] = {
      {"0", 0, 10, true, 0},
      {"10", 0, 10, true, 10},
      {"+7", 0, 10, true, 7},
      {"-5", -10, 10, true, -5},
      {"007", 0, 10, true, 7},
      {"11", 0, 10, false, 0},
      {"-1", 0, 10, false, 0},
      {"-0", 0, 10, true, 0},
      {"", 0, 10, false, 0},
      {"-", -10, 10, false, 0},
      {"+", 0, 10, false, 0},
      {"abc", 0, 10, false, 0},
      {"1x", 0, 10, false, 0},
      {" 1", 0, 10, false, 0},
      {"1 ", 0, 10, false, 0},
      {"0x10", 0, 100, false, 0},
      {"1e3", 0, 10000, false, 0},
      {"9223372036854775807", INT64_MIN, INT64_MAX, true, INT64_MAX},
      {"-9223372036854775808", INT64_MIN, INT64_MAX, true, INT64_MIN},
      {"9223372036854775808", INT64_MIN, INT64_MAX, false, 0},
      {"-9223372036854775809", INT64_MIN, INT64_MAX, false, 0},
      {"99999999999999999999999", INT64_MIN, INT64_MAX, false, 0},
      {"-9223372036854775808", -INT32_MAX, INT32_MAX, false, 0},
  };
  for (const Case& c : cases) {
    // 42 is no case's result, so finding it afterwards shows that a refused text leaves the
    // caller's variable alone.
    int64_t value = 42;
    EXPECT_EQ(QelParseDecimal(c.text, c.low, c.high, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 42) << c.text;
  }
}

}  // namespace
