// Turns the aligned columns of a text report into delimited text: each run of blanks becomes
// one delimiter; word groups matching a pattern stay whole.
#include <cstdio>
#include <cstring>
#include <string>

#include "QelBatch.h"
#include "QelFilter.h"
#include "QelTextInput.h"
#include "QelVersion.h"

namespace {

QelBatchControl oQelBatchControl;
const char* delimiterValue = "";
const char* groupFilterValue = "";

QelBatchArg argumentTable[] = {
    {'d', "Delimiter (rather than a space)", &delimiterValue, 0, {}, nullptr},
    {'g', "Group Filter", &groupFilterValue, 0, {}, nullptr},
    {0, nullptr, nullptr, 0, {}, nullptr},
};

// Length of the longest prefix (at least 1) of text that matches pattern, 0 when none does.
size_t LongestGroup(const char* pattern, size_t patternLength, const char* text, size_t length) {
  for (size_t n = length; n > 0; --n)
    if (QelFilter(pattern, text, patternLength, n)) return n;
  return 0;
}

void SingleSpace(const char* line, size_t length, char delimiter, const char* group,
                 std::string& out) {
  out.clear();
  const size_t groupLength = std::strlen(group);
  bool blank = false;
  for (size_t at = 0; at < length;) {
    if (groupLength > 0) {
      size_t n = LongestGroup(group, groupLength, line + at, length - at);
      if (n > 0) {
        out.append(line + at, n);
        out.push_back(delimiter);
        at += n;
        continue;
      }
    }
    const char c = line[at++];
    if (c != ' ') {
      out.push_back(c);
      blank = false;
    } else if (!blank) {
      out.push_back(delimiter);
      blank = true;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QelBatchControl* ctl = &oQelBatchControl;
  QelBatch_Begin(ctl, argc, argv, argumentTable, "KRVO10SingleSpace",
                 "this program will remove multiple spaces between words in a report");
  if (ctl->argumentErrors != 0) ctl->Exit(1);

  const char delimiter = *delimiterValue ? delimiterValue[0] : ' ';
  QelTextInput input(ctl, stdin, 10239);
  std::string out;
  while (input.Next()) {
    if (input.number() % 100 == 0)
      ctl->Print(QEL_INFO, 0, "Processing record %u", static_cast<unsigned>(input.number()));
    SingleSpace(input.line(), input.length(), delimiter, groupFilterValue, out);
    out += input.ending();
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  ctl->Exit(input.failed() ? 1 : 0);
}
