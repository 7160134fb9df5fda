// A program's option table for the option-parsing tests.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "BatchTestSupport.h"
#include "QelDateRange.h"
#include "QelServerArgs.h"

namespace batchtest {

// A program's option table over a batch record logging to a file, with its own argv.
class ArgsProgram {
 public:
  // The table stores addresses of this object's own members, so the object has to stay where it
  // was built: a copied ArgsProgram would carry a table still pointing into the first one. The
  // last row, with letter 0, ends the table for code that receives only table.data().
  ArgsProgram() {
    QelServerArgs_Init(&serverArgs, "batch", "", "127.0.0.1", "5000");
    QelDateRange_Init(&dates, &b.ctl);
    table = {
        {'V', "Volume Filter", &volumes, 0, nullptr, nullptr},
        {'S', "Server", &server, QELBATCHARG_SERVER, nullptr, &serverArgs},
        {'c', "Configuration File", &config, QELBATCHARG_FILE, nullptr, nullptr},
        {'R', "Date Range", &range, QELBATCHARG_DATERANGE, nullptr, &dates},
        {'o', "Output Directory", &outdir, QELBATCHARG_DIRECTORY, nullptr, nullptr},
        {'v', "Verbose", nullptr, 0, nullptr, &verbose},
        {0, nullptr, nullptr, 0, nullptr, nullptr},
    };
  }
  // Parses args (without the program name); returns the error count.
  uint32_t Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "KRVO10Test");
    // The texts are kept in a member so that the pointers in argv still hold after Parse returns.
    // The pointers are taken only once strings has its final content, because a later insertion
    // could move the characters.
    strings = std::move(args);
    argv.clear();
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    b.ctl.argumentTable = table.data();
    b.ctl.argc = static_cast<int>(strings.size());
    b.ctl.argv = argv.data();
    QELBATCH_ParseArgs(&b.ctl);
    return b.ctl.argumentErrors;
  }
  // The reference lets a test change an entry before Parse. Inserting into table invalidates it,
  // so fetch it again afterwards.
  QelBatchArg& Entry(char letter) {
    for (QelBatchArg& e : table)
      if (e.letter == letter) return e;
    throw std::logic_error("no entry");
  }
  std::vector<std::string> Texts() { return b.Texts(); }
  bool Logged(const std::string& text) { return batchtest::Contains(Texts(), text); }
  std::string File(const std::string& name, const std::string& content) {
    std::string path = b.dir.File(name);
    vtest::WriteFile(path, content);
    return path;
  }

  // Declared before dates, which is initialised with the address of b.ctl, so b is also destroyed
  // after it.
  batchtest::LoggedBatch b;
  const char* volumes = "*.*.*";
  const char* server = "batch@127.0.0.1:5000";
  const char* config = "";
  const char* range = "";
  const char* outdir = ".";
  int verbose = 0;
  QelServerArgs serverArgs;
  QelDateRange dates;
  std::vector<QelBatchArg> table;
  std::vector<std::string> strings;
  std::vector<char*> argv;
};

}  // namespace batchtest
