// The script parser alone: statements split into tokens, and a script loaded with the
// built-in functions (variables, conditions, embedding) and one function of our own.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "QelINIParse.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("KRVOVARFILE");
  unsetenv("REQUEST_URI");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  char* tokens[QELINI_MAX_TOKENS];
  {
    QelINIParse ini;
    QelINIParse_Init(ini, &fuzz::QuietBatch());
    ini.Parse(text.data(), QELINI_MAX_TOKENS, tokens);
  }
  const std::string path =
      fuzz::WriteScratch("script.ini", std::string_view(reinterpret_cast<const char*>(data), size));
  QelINIParse ini;
  QelINIParse_Init(ini, &fuzz::QuietBatch());
  QelINIFunction* f =
      ini.AddFunction("SETTHING", "Set a thing", 2, [](QelINIParse&, int, char**) { return 0; });
  if (f != nullptr) {
    ini.AddArgument(f, 0, "Name", QELINI_STRING, 1, 20);
    ini.AddArgument(f, 1, "Count", QELINI_INTEGER, 1, 10);
  }
  (void)ini.Load(path.c_str());  // only a crash counts here
  ini.Term();
  return 0;
}
