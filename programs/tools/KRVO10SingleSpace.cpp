// Turns the aligned columns of a text report into delimited text: each run of blanks becomes
// one delimiter; word groups matching a pattern stay whole.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelFilter.h"
#include "QelOutput.h"
#include "QelTextInput.h"

namespace {

struct Options {
  // Its input is standard input, which under a web server is the request body.
  static constexpr bool kReadsNoForm = true;
  const char* delimiter = "";
  const char* groupFilter = "";

  std::vector<QelBatchArg> Table() {
    return {
        QelTextEntry('d', "Delimiter (rather than a space)", delimiter),
        QelTextEntry('g', "Group Filter", groupFilter),
    };
  }
};

// Blanks become one delimiter each run; a group that matches is kept whole with a delimiter.
// blank carries the state from the text before (a piece of the same line).
void SingleSpace(const char* line, size_t length, char delimiter, QelFilterPrefix* group,
                 bool& blank, std::string& out) {
  if (group != nullptr) group->SetText(line, length);
  for (size_t at = 0; at < length;) {
    if (group != nullptr) {
      const size_t n = group->Longest(at);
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
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10SingleSpace",
                      "this program will remove multiple spaces between words in a report");
  QelBatchControl* ctl = frame.ctl;

  const char delimiter = *options.delimiter ? options.delimiter[0] : ' ';
  QelTextInput input(ctl, stdin, 10239);
  std::unique_ptr<QelFilterPrefix> group;
  if (*options.groupFilter) group = std::make_unique<QelFilterPrefix>(options.groupFilter);
  // A longer line comes in pieces: without a group each piece goes out as it comes, the blank
  // state carried over; a group may match across pieces, so the line is gathered whole.
  input.SplitLongLines(true);
  std::string out;
  std::string gathered;
  bool blank = false;
  while (input.Next()) {
    if (input.continues()) {
      if (group) {
        gathered.append(input.line(), input.length());
      } else {
        out.clear();
        SingleSpace(input.line(), input.length(), delimiter, nullptr, blank, out);
        QelOutput_Write(stdout, out.data(), out.size());
      }
      continue;
    }
    if (input.wholeLineNumber() % 100 == 0)
      ctl->Print(QEL_INFO, 0, "Processing record %u",
                 static_cast<unsigned>(input.wholeLineNumber()));
    const char* line = input.line();
    size_t length = input.length();
    if (!gathered.empty()) {
      gathered.append(line, length);
      line = gathered.data();
      length = gathered.size();
    }
    // The carriage return of a DOS line end belongs to the line end, not to a group.
    const bool carriageReturn = length > 0 && line[length - 1] == '\r';
    if (carriageReturn) --length;
    out.clear();
    SingleSpace(line, length, delimiter, group.get(), blank, out);
    if (carriageReturn) out += '\r';
    out += input.ending();
    QelOutput_Write(stdout, out.data(), out.size());
    gathered.clear();
    blank = false;
  }
  frame.Exit(input.failed() ? 1 : 0);
}
