// Import definitions and the import run: the part before a "====" line is the definition
// script, the rest the input it reads (fixed, delimited or UTF-16 lines). The input always
// comes from that file: ODBC sources and pre- and post-commands are taken out before the run.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "QelImport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "UTC", 1);
  unsetenv("KRVOVARFILE");
  unsetenv("REQUEST_URI");
  unsetenv("KRVOPRINTRAWINPUT");
  // No ODBC driver is known, so a translation table from SQL fails at once.
  setenv("ODBCSYSINI", fuzz::ScratchDir().c_str(), 1);
  setenv("ODBCINI", fuzz::WriteScratch("odbc.ini", "").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::string_view definition, input;
  fuzz::SplitInput(std::string_view(reinterpret_cast<const char*>(data), size), definition, input);
  const std::string definitionPath = fuzz::WriteScratch("definition.vmidef", definition);
  const std::string inputPath = fuzz::WriteScratch("input.txt", input);

  QelImport engine;
  QelImport_Init(engine, &fuzz::QuietBatch());
  for (const char* name : {"BARCODE", "CUSTOMER", "MEDIA", "USER1", "USER2", "MOVEDATE"})
    engine.Add(name);
  size_t records = 0;
  engine.recordCallback = [&records](QelImport& e) {
    for (const char* name : {"BARCODE", "CUSTOMER", "MOVEDATE"}) {
      char value[64];
      e.Get(name, value, sizeof value);
      e.IsDefined(name);
      e.IsSkipRequired(name);
    }
    return ++records < 10000 ? 1 : 0;
  };
  if (engine.LoadDef(definitionPath.c_str())) {
    engine.preCommand.clear();
    engine.postCommand.clear();
    engine.odbcConnection.clear();
    engine.inputFlags =
        static_cast<uint8_t>((engine.inputFlags & ~QELIMPORT_ODBC) | QELIMPORT_FILE);
    engine.inputPath = inputPath;
    (void)engine.Run();  // only a crash counts here
  }
  engine.Term();
  return 0;
}
