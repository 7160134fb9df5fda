// Copies standard input to standard output with $variables (KRVOVARFILE), %ENV references and
// date variables expanded.
#include <cstdio>
#include <string>

#include "QelBatchFrame.h"
#include "QelOutput.h"
#include "QelTextInput.h"
#include "QelUtilities.h"
#include "QelVarString.h"

namespace {

constexpr size_t kLineLimit = 10239;  // characters read at a time

}  // namespace

int main(int argc, char** argv) {
  QelBatchFrame frame(argc, argv, "KRVO10Resolve",
                      "this program resolves environmental variables in an input file");

  QelVarString variables;
  QelVarString_Init(&variables, nullptr, 0, frame.ctl);
  frame.Close(variables);
  // A longer line comes in pieces and is expanded whole, so that a reference across a piece
  // boundary is read once; the expansion keeps every byte, however long.
  QelTextInput input(frame.ctl, stdin, kLineLimit);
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
  frame.Exit(input.failed() ? 1 : 0);
}
