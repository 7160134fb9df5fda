// Command-line options of vellamorn-standin.
#pragma once

#include <string>
#include <vector>

#include "StandinState.h"

namespace standin {

struct Options {
  std::string fixture;
  int port = 5000;
  int level = 0;  // 0: the fixture's
  std::string dumpPath;
  std::string requestLogPath;
  std::vector<FaultRule> faults;
  uint32_t closeAfter = 0;
  bool verbose = false;
  bool quiet = false;
  bool help = false;
};

extern const char kUsage[];

// Parses argv; false with error on a bad option.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

}  // namespace standin
