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
    memset(buffer, 'x', sizeof buffer);
    EXPECT_STREQ(QelInt2StringR(c.value, buffer, sizeof buffer, c.flags), c.text);
  }
}

TEST(QelInt2String, ReentrantFormKeepsToItsBuffer) {
  char buffer[8];
  memset(buffer, 'x', sizeof buffer);
  // "1,234,567" needs 10 bytes: the text is cut and still terminated.
  EXPECT_STREQ(QelInt2StringR(1234567, buffer, 6, 0), "1,234");
  EXPECT_EQ(buffer[6], 'x');
  // Two plain-form results in one expression stay apart.
  EXPECT_EQ(QelInt2String(1000) + "/" + QelInt2String(2000), "1,000/2,000");
}

}  // namespace
