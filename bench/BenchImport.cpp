// Import engine throughput.
//   BenchImport --import DEFINITION   runs one import and prints every record as "v1|v2|...".
//   BenchImport [benchmark options]    Google Benchmark over a generated fixed-width file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QelBatch.h"
#include "QelImport.h"

namespace {

// Shared by the definition, the fields added in Prepare and the columns of the generated file,
// which have to agree.
constexpr int kFields = 10;

// The definition of the generated files: ten 8-character fields, two translations each.
std::string Definition(const std::string& input) {
  std::string text = "SETFILE(\"" + input + "\");\n";
  for (int i = 1; i <= kFields; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "F%02d", i);
    // Each column is 8 characters plus one separator, hence the step of 9: F01 starts at offset 0,
    // F02 at 9 and F10 at 81.
    text += "EXTRACT(" + std::string(name) + ", " + std::to_string((i - 1) * 9) + ", 8, 0);\n";
    text += "REMOVESPACES(" + std::string(name) + ");\n";
    text += "ADDTRANSLATION(" + std::string(name) + ", \"A*\", \"ALPHA-*\");\n";
    text += "ADDTRANSLATION(" + std::string(name) + ", \"B*5\", \"BETA\");\n";
  }
  return text;
}

// Adds F01 to F10 under the same names that Definition writes, before the definition that refers
// to them is loaded. The engine is handed the address of ctl, so both callers declare ctl first
// and it is destroyed after the engine.
bool Prepare(QelImport& engine, QelBatchControl& ctl, const char* definition) {
  ctl.flags |= QELBATCH_QUIET;
  QelImport_Init(engine, &ctl);
  for (int i = 1; i <= kFields; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "F%02d", i);
    engine.Add(name);
  }
  return engine.LoadDef(definition);
}

int ImportOnce(const char* definition) {
  QelBatchControl ctl;
  QelImport engine;
  if (!Prepare(engine, ctl, definition)) {
    std::fprintf(stderr, "definition %s did not load\n", definition);
    return 1;
  }
  // Static because stdout goes on using the buffer after this function returns, up to the flush at
  // exit. It has to be installed before anything is written to stdout.
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  engine.recordCallback = [](QelImport& e) {
    bool first = true;
    for (const auto& field : e.fields) {
      if (!first) putchar_unlocked('|');
      first = false;
      fputs_unlocked(field->value, stdout);
    }
    putchar_unlocked('\n');
    return 1;
  };
  const bool done = engine.Run();
  std::fflush(stdout);
  return done ? 0 : 1;
}

void BM_ImportFixedWidth(benchmark::State& state) {
  const std::string dir = "/tmp/bench-import-" + std::to_string(getpid());
  std::string command = "mkdir -p " + dir;
  if (std::system(command.c_str()) != 0) state.SkipWithError("no temporary directory");
  const std::string input = dir + "/in.txt";
  const std::string definition = dir + "/bench.vmidef";
  {
    FILE* f = std::fopen(input.c_str(), "w");
    unsigned seed = 1;
    for (int line = 0; line < 20000; ++line) {
      for (int i = 0; i < kFields; ++i) {
        // The fixed starting seed makes every run generate the same file. The letter comes from
        // higher bits of the seed and is one of A to E, so only some fields can meet the A* and
        // B*5 translations.
        seed = seed * 1103515245u + 12345u;
        const char lead = static_cast<char>('A' + (seed >> 16) % 5);
        // One letter and a number padded to 7 fill the 8-character field. The number has at most
        // six digits, so at least one blank trails it. A line is 10 * 8 characters, 9 separators
        // and a newline, 90 bytes.
        std::fprintf(f, "%c%-7u%s", lead, (seed >> 8) % 1000000, i + 1 < kFields ? " " : "\n");
      }
    }
    std::fclose(f);
    f = std::fopen(definition.c_str(), "w");
    std::fputs(Definition(input).c_str(), f);
    std::fclose(f);
  }
  QelBatchControl ctl;
  QelImport engine;
  if (!Prepare(engine, ctl, definition.c_str())) state.SkipWithError("definition did not load");
  size_t bytes = 0;
  // Summing the lengths reads every field value of each record without adding the cost of output
  // to the timing.
  engine.recordCallback = [&bytes](QelImport& e) {
    for (const auto& field : e.fields) bytes += std::strlen(field->value);
    return 1;
  };
  for (auto _ : state) {
    if (!engine.Run()) {
      state.SkipWithError("import run failed");
      break;
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * engine.recordsRead);
  command = "rm -rf " + dir;
  if (std::system(command.c_str()) != 0) state.SkipWithError("temporary directory left");
}
BENCHMARK(BM_ImportFixedWidth)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Both modes are handled before Google Benchmark parses the arguments, as these options are not
  // its own. The second one prints the definition for the given input path, which can be saved and
  // passed to --import.
  if (argc == 3 && std::strcmp(argv[1], "--import") == 0) return ImportOnce(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--definition") == 0) {
    std::fputs(Definition(argv[2]).c_str(), stdout);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
