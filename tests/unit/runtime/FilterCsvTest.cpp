/*
 * Checks how QELCSV_Parse cuts a line into fields and where it stops. The parser takes a writable
 * buffer and fills a QelArray with pointers to the field texts, which Split copies into strings
 * for comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QelUtilities.h"

namespace {

std::vector<std::string> Split(std::string line, char separator = ',') {
  QelArray fields;
  line.push_back('\0');  // room for the terminator after the walk
  // The length leaves out the NUL added above, so that byte is not walked as data.
  const uint32_t n = QELCSV_Parse(line.data(), line.size() - 1, separator, fields);
  std::vector<std::string> out;
  for (uint32_t i = 0; i < fields.count; ++i) out.emplace_back(*fields.At<char*>(i));
  EXPECT_EQ(n, out.size());
  return out;
}

using Fields = std::vector<std::string>;

TEST(QelCsv, SplitsQuotedAndEmptyFields) {
  const struct {
    const char* line;
    Fields fields;
  } cases[] = {
      {"a,\"b,c\",d", {"a", "b,c", "d"}},
      {"\"a\"\"b\",c", {"a\"b", "c"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"\"\",b", {"", "b"}},
      {"\"a\"\",b\",c", {"a", "b\"", "c"}},  // a doubled quote ends the quoting
      {"=\"007\",x", {"007", "x"}},          // spreadsheet text form
      {"a\"b,c", {"a\"b", "c"}},             // a quote inside opens nothing
      {",", {"", ""}},
      {"plain", {"plain"}},
      {"\"open,no close", {"open,no close"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.line), c.fields) << c.line;
  EXPECT_EQ(Split("a;b,c;d", ';'), (Fields{"a", "b,c", "d"}));
  EXPECT_EQ(Split("a\tb", '\t'), (Fields{"a", "b"}));
}

TEST(QelCsv, LengthAndNulEndTheWalk) {
  QelArray fields;
  char line[] = "a,b,c";
  EXPECT_EQ(QELCSV_Parse(line, 0, ',', fields), 0u);
  // Length 3 covers "a,b" and stops before the second comma. The last field must still end there,
  // although ",c" follows in the buffer.
  EXPECT_EQ(QELCSV_Parse(line, 3, ',', fields), 2u);  // "a" and "b"
  EXPECT_STREQ(*fields.At<char*>(1), "b");
  char nul[] = "\0a,b";
  // A NUL at the start ends the walk inside the given length but still yields one empty field,
  // whereas length 0 yields none.
  EXPECT_EQ(QELCSV_Parse(nul, 4, ',', fields), 1u);
  EXPECT_STREQ(*fields.At<char*>(0), "");
  // A second parse starts from an empty array.
  char again[] = "x";
  EXPECT_EQ(QELCSV_Parse(again, 1, ',', fields), 1u);
  EXPECT_EQ(fields.count, 1u);
}

}  // namespace
