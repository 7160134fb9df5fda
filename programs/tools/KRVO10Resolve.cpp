// Copies standard input to standard output with $variables (KRVOVARFILE), %ENV references and
// date variables expanded.
#include <cstdio>
#include <string>

#include "QelBatch.h"
#include "QelOutput.h"
#include "QelTextInput.h"
#include "QelUtilities.h"
#include "QelVarString.h"
#include "QelVersion.h"

namespace {

QelBatchControl oQelBatchControl;
constexpr size_t kLineLimit = 10239;  // characters read at a time

}  // namespace

int main(int argc, char** argv) {
  QelBatchControl* ctl = &oQelBatchControl;
  QelBatch_Begin(ctl, argc, argv, nullptr, "KRVO10Resolve",
                 "this program resolves environmental variables in an input file");

  QelVarString variables;
  QelVarString_Init(&variables, nullptr, 0);
  // A longer line comes in pieces and is expanded whole, so that a reference across a piece
  // boundary is read once; the expansion keeps every byte, however long.
  QelTextInput input(ctl, stdin, kLineLimit);
  input.SplitLongLines(true);
  std::string line;
  std::string expanded;
  while (input.Next()) {
    line.append(input.line(), input.length());
    if (input.continues()) continue;
    while (!line.empty() && !QelIsPrintable(line.back())) line.pop_back();
    expanded.clear();
    variables.Expand(line, expanded, 0);
    expanded += '\n';
    QelOutput_Write(stdout, expanded.data(), expanded.size());
    line.clear();
  }
  variables.Term();
  ctl->Exit(input.failed() ? 1 : 0);
}
