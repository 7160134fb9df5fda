// Templates of $name variables and %NAME environment references expanded by a variable set
// (as the variable resolution tool expands every input line): the first byte picks the output
// size and whether the environment is read, an odd size also refuses values with control
// characters (as command lines do); the rest is the template.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "QelVarString.h"

namespace {

QelVarString& Variables() {
  static QelVarString set;
  static const bool ready = [] {
    unsetenv("KRVOVARFILE");
    setenv("TZ", "America/New_York", 1);
    QelVarString_Init(&set, nullptr, 0, nullptr);
    set.Add("base", "/data");
    set.Add("long", "%0300d", 7);
    set.Add("broken", "%s", "a\nb");
    config_setting_t* variables = config_lookup(set.tree, "variable");
    config_setting_t* day = config_setting_add(variables, "day", CONFIG_TYPE_GROUP);
    config_setting_set_string(config_setting_add(day, "type", CONFIG_TYPE_STRING), "date");
    config_setting_set_string(config_setting_add(day, "date", CONFIG_TYPE_STRING), "*-1");
    config_setting_set_string(config_setting_add(day, "format", CONFIG_TYPE_STRING), "%d/%m/%Y");
    return true;
  }();
  (void)ready;
  return set;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietBatch();  // substitution failures are logged through the process's batch record
  setenv("VELLAFUZZ", "value", 1);
  Variables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  const size_t room = data[0] & 0x7F;  // 0 to 127 bytes of output
  const int noEnvironment = data[0] >> 7;
  std::string templ(reinterpret_cast<const char*>(data + 1), size - 1);
  templ.resize(templ.find('\0') == std::string::npos ? templ.size() : templ.find('\0'));
  std::vector<char> output(room + 1, '\x7f');
  QelVarString& set = Variables();
  set.singleLine = static_cast<int>(room & 1);
  const uint32_t refusals = set.controlRefusals;
  (void)set.Substitute(templ.c_str(), output.data(), room, noEnvironment);  // checked below
  if (room != 0 && output[room - 1] != '\0') std::abort();                  // always terminated
  if (set.controlRefusals != refusals && room != 0 && output[0] != '\0') std::abort();  // empty
  if (output[room] != '\x7f') std::abort();  // never written past its size
  return 0;
}
