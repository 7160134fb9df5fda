// A program's command line against its option table: single-letter options with values,
// switches, a logon string, a date range, a file and a folder, and "*FI:" values that read the
// first line of a file. Arguments are separated by NUL bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "QelDateRange.h"
#include "QelServerArgs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // "*FI:stdin" reads standard input: never a terminal here.
  if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
  unsetenv("REQUEST_URI");
  fuzz::WriteScratch("value.txt", "C1.M1.*\nsecond line\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  std::vector<std::string> strings{"KRVO10Fuzz"};
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= input.size() && strings.size() < 64;) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    strings.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  QelBatchControl ctl;
  ctl.messageStream = fuzz::QuietBatch().messageStream;
  QelServerArgs server;
  QelServerArgs_Init(&server, "batch", "", "127.0.0.1", "5000");
  QelDateRange dates;
  QelDateRange_Init(&dates, &ctl);
  const char* volumes = "*.*.*";
  const char* logon = "batch@127.0.0.1:5000";
  const char* config = "";
  const char* range = "";
  const char* folder = ".";
  int verbose = 0;
  QelBatchArg table[] = {
      {'V', "Volume Filter", &volumes, 0, nullptr, nullptr},
      {'S', "Server", &logon, QELBATCHARG_SERVER, nullptr, &server},
      {'c', "Configuration File", &config, QELBATCHARG_FILE, nullptr, nullptr},
      {'R', "Date Range", &range, QELBATCHARG_DATERANGE, nullptr, &dates},
      {'o', "Output Directory", &folder, QELBATCHARG_DIRECTORY, nullptr, nullptr},
      {'v', "Verbose", nullptr, 0, nullptr, &verbose},
      {0, nullptr, nullptr, 0, nullptr, nullptr},
  };
  ctl.argumentTable = table;
  ctl.argc = static_cast<int>(strings.size());
  ctl.argv = argv.data();
  QELBATCH_ParseArgs(&ctl);
  ctl.argumentTable = nullptr;
  return 0;
}
