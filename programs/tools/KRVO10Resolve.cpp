// Copies standard input to standard output with $variables (KRVOVARFILE), %ENV references and
// date variables expanded.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "QelBatch.h"
#include "QelTextInput.h"
#include "QelVarString.h"
#include "QelVersion.h"

namespace {

QelBatchControl oQelBatchControl;
constexpr size_t kLineSize = 10240;

}  // namespace

int main(int argc, char** argv) {
  QelBatchControl* ctl = &oQelBatchControl;
  QelBatch_Begin(ctl, argc, argv, nullptr, "KRVO10Resolve",
                 "this program resolves environmental variables in an input file");

  QelVarString variables;
  QelVarString_Init(&variables, nullptr, 0);
  QelTextInput input(ctl, stdin, kLineSize - 1);
  char expanded[kLineSize];
  int rc = 0;
  while (input.Next()) {
    input.TrimTrailingNonPrintable();
    // A NUL byte inside the line is copied; the text on either side is expanded on its own.
    const std::string_view line = input.text();
    for (size_t at = 0; rc == 0 && at <= line.size();) {
      const size_t end = std::min(line.find('\0', at), line.size());
      const std::string piece(line.substr(at, end - at));
      if (variables.Substitute(piece.c_str(), expanded, sizeof expanded, 0) == 0) {
        // A line that cannot be expanded whole is not written cut short.
        ctl->Print(QEL_ERROR, 0, "Line %u cannot be resolved within %u characters",
                   static_cast<unsigned>(input.number()), static_cast<unsigned>(kLineSize - 1));
        rc = 1;
        break;
      }
      std::fputs(expanded, stdout);
      if (end < line.size()) std::fputc('\0', stdout);
      at = end + 1;
    }
    if (rc != 0) break;
    std::fputc('\n', stdout);
  }
  variables.Term();
  ctl->Exit(rc != 0 || input.failed() ? 1 : 0);
}
