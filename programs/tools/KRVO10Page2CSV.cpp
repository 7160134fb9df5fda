// Turns a paged text report into delimited lines: field patterns pick the lines holding the
// values, the page-break pattern writes the values collected so far as one line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QelBatchFrame.h"
#include "QelFilter.h"
#include "QelOutput.h"
#include "QelQuote.h"
#include "QelSafeText.h"
#include "QelTextInput.h"
#include "QelUtilities.h"

namespace {

constexpr int kMaximumArguments = 128;
constexpr const char* kUndefined = "<UNDEFINED>";

bool Matches(const char* pattern, const char* line) {
  return QelFilter(pattern, line, std::strlen(pattern), std::strlen(line));
}

void WriteValues(std::vector<std::string>& values) {
  std::string out;
  for (auto& value : values) {
    out += QelStrCsvQuote(value);
    out += ',';
    value = kUndefined;
  }
  out += '\n';
  QelOutput_Write(stdout, out.data(), out.size());
}

}  // namespace

int main(int argc, char** argv) {
  QelBatchFrame frame(argc, argv, "KRVO10Page2CSV",
                      "this program will convert a report in Page Format to a CSV File");
  QelBatchControl* ctl = frame.ctl;
  if (argc < 3) {
    ctl->Print(QEL_ERROR, 0, "You must specify 3 or more arguments (not %u)",
               static_cast<unsigned>(argc));
    frame.Exit(1);
  }
  if (argc > kMaximumArguments) {
    ctl->Print(QEL_ERROR, 0, "You must specify no more than %u or more arguments (not %u)",
               static_cast<unsigned>(kMaximumArguments), static_cast<unsigned>(argc));
    frame.Exit(1);
  }
  const char* pageBreak = argv[1];
  std::vector<const char*> patterns(argv + 2, argv + argc);
  ctl->Print(QEL_NOTICE, 0, "Page break pattern='%s'", QelLogSafe(pageBreak).c_str());
  for (size_t i = 0; i < patterns.size(); ++i)
    ctl->Print(QEL_NOTICE, 0, "Field %u pattern='%s'", static_cast<unsigned>(i + 1),
               QelLogSafe(patterns[i]).c_str());

  ctl->Print(QEL_NOTICE, 0, "Checking for environmental variable KRVOCHOMP");
  size_t chomp = 0;
  if (const char* text = std::getenv("KRVOCHOMP")) {
    // A count that is not a number would quietly cut every value, or none.
    int64_t number = 0;
    if (*text != '\0' && !QelParseDecimal(text, 0, UINT32_MAX, number)) {
      ctl->Print(QEL_ERROR, 0, "KRVOCHOMP is not a decimal number from 0 to %u: %s",
                 static_cast<unsigned>(UINT32_MAX), QelLogSafe(text).c_str());
      frame.Exit(1);
    }
    chomp = static_cast<size_t>(number);
    ctl->Print(QEL_NOTICE, 0, "Variable is present and value is %u", static_cast<unsigned>(chomp));
  }

  QelBatchProgress_Init(&ctl->progress, ctl, 5);
  std::vector<std::string> values(patterns.size(), kUndefined);
  bool pending = false;  // a field matched since the last page break
  QelTextInput input(ctl, stdin, 1023);
  while (input.Next()) {
    ctl->progress.Click();
    input.TrimTrailingNonPrintable();
    const char* line = input.line();
    if (Matches(pageBreak, line)) {
      WriteValues(values);
      pending = false;
    }
    for (size_t i = 0; i < patterns.size(); ++i) {
      if (!Matches(patterns[i], line)) continue;
      const size_t length = input.length();
      values[i] = chomp < length ? QelStrTrim(std::string_view(line + chomp, length - chomp)) : "";
      pending = true;
    }
  }
  // Values collected after the last page break form one more line.
  if (pending) WriteValues(values);
  // A line cut at the read limit may have lost a value.
  frame.Exit(input.failed() || input.cutLines() > 0 ? 1 : 0);
}
