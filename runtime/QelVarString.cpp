// Variable sets on a libconfig tree and their expansion into templates.
#include "QelVarString.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "QelBatch.h"
#include "QelDateRange.h"
#include "QelFormat.h"
#include "QelSafeText.h"
#include "QelUtilities.h"

namespace {

constexpr size_t kValueLimit = 1024;
constexpr size_t kNameLimit = 255;

bool IsNameCharacter(char c) {
  return isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

bool HoldsControl(std::string_view text) {
  return !std::all_of(text.begin(), text.end(), QelIsPrintable);
}

// Returns null for a set without a tree, which is the state after Term, so callers must test the
// result.
config_setting_t* VariableGroup(config_t* tree) {
  if (tree == nullptr) return nullptr;
  return config_setting_get_member(config_root_setting(tree), "variable");
}

// Sets the string member "name" of group, replacing a member of another type.
bool SetString(config_setting_t* group, const char* name, const char* value) {
  config_setting_t* member = config_setting_get_member(group, name);
  if (member != nullptr && config_setting_type(member) != CONFIG_TYPE_STRING) {
    // libconfig does not change the type of an existing member this way and refuses to add a
    // second one of the same name, so the old member has to go first.
    config_setting_remove(group, name);
    member = nullptr;
  }
  if (member == nullptr) member = config_setting_add(group, name, CONFIG_TYPE_STRING);
  return member != nullptr && config_setting_set_string(member, value) == CONFIG_TRUE;
}

void ReadVariableFile(config_t* tree, QelBatchControl* log) {
  const char* fileName = getenv("KRVOVARFILE");
  // Having no variable file is normal: the set simply starts empty, without a message.
  if (fileName == nullptr || fileName[0] == 0) return;
  std::string error;
  int line = 0;
  if (QelConfig_ReadFile(tree, fileName, error, line)) return;
  if (log != nullptr)
    log->Print(QEL_WARNING, 0, "Unable to read variable file %s: %s (line %d)",
               QelLogSafe(fileName).c_str(), error.empty() ? "cannot be opened" : error.c_str(),
               line);
  // A failed read leaves the set empty.
  config_destroy(tree);
  // config_destroy leaves the tree unusable, and QelVarString_Init goes on to fetch its root, so
  // it must be initialised again.
  config_init(tree);
}

}  // namespace

// Binds the set to a tree and makes sure that a "variable" group exists. Term runs first to
// release an earlier tree, so the members owned and tree must already hold valid values when this
// is called.
bool QelVarString_Init(QelVarString* set, config_t* tree, int useAsIs, QelBatchControl* log) {
  set->Term();
  set->log = log;
  if (tree != nullptr && useAsIs != 0) {
    // The caller's tree is used with its content, and owned stays 0, so Term will not destroy it.
    set->tree = tree;
  } else {
    set->tree = tree != nullptr ? tree : &set->ownTree;
    // config_init discards what the tree held without freeing it, so a tree passed without useAsIs
    // must not be loaded yet. From here on the set owns the content, even of a caller's tree, and
    // Term destroys it.
    config_init(set->tree);
    set->owned = 1;
    ReadVariableFile(set->tree, log);
  }
  config_setting_t* root = config_root_setting(set->tree);
  if (config_setting_get_member(root, "variable") == nullptr)
    config_setting_add(root, "variable", CONFIG_TYPE_GROUP);
  return true;
}

void QelVarString::Term() {
  // This frees all settings, including the strings whose addresses QelVarString_Lookup handed out.
  if (owned != 0 && tree != nullptr) config_destroy(tree);
  owned = 0;
  tree = nullptr;
}

static int AddValue(QelVarString* set, const char* name, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
// Shared by the method and the free function, as a variable argument list can only be passed on as
// a va_list. Stores the formatted text as "value" inside the group called name and creates that
// group if needed.
static int AddValue(QelVarString* set, const char* name, const char* format, va_list args) {
  config_setting_t* variables = VariableGroup(set->tree);
  if (variables == nullptr) return 1;
  char value[kValueLimit];
  // Longer texts are cut to 1023 characters without an error.
  vsnprintf(value, sizeof value, format, args);
  config_setting_t* variable = config_setting_get_member(variables, name);
  if (variable == nullptr) variable = config_setting_add(variables, name, CONFIG_TYPE_GROUP);
  // libconfig refuses names it cannot accept, and a member of another type may already hold the
  // name; both report failure.
  if (variable == nullptr || config_setting_type(variable) != CONFIG_TYPE_GROUP) return 0;
  return SetString(variable, "value", value) ? 1 : 0;
}

int QelVarString::Add(const char* name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = AddValue(this, name, format, args);
  va_end(args);
  return result;
}

int QelVarString_Add(QelVarString* set, const char* name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = AddValue(set, name, format, args);
  va_end(args);
  return result;
}

// Works out the value of a date variable and stores it as its "value" member, where
// QelVarString_Lookup then reads it like any other.
void QelVarString_ProcessDate(config_setting_t* variable) {
  // These defaults remain when the member is missing, because a failed libconfig lookup does not
  // touch its target.
  const char* expression = "*";
  const char* format = "%Y-%m-%d";
  config_setting_lookup_string(variable, "date", &expression);
  config_setting_lookup_string(variable, "format", &format);
  QelPackedDate date;
  // An expression that cannot be parsed falls back to the current time.
  time_t moment = QelParseDate(expression, &date) ? QelDate(date) : time(nullptr);
  struct tm tm {};
  char value[kValueLimit] = {};
  // When strftime returns 0 the buffer content is undefined, so it is emptied before it is stored.
  if (localtime_r(&moment, &tm) != nullptr && strftime(value, sizeof value, format, &tm) == 0)
    value[0] = 0;
  SetString(variable, "value", value);
}

// Returns the value, or null if the variable or its value is missing. A variable of type "date" is
// computed again at each lookup. The string belongs to the tree, so copy it if it must outlive the
// next change of the variable or Term.
const char* QelVarString_Lookup(QelVarString* set, const char* name) {
  config_setting_t* variables = VariableGroup(set->tree);
  if (variables == nullptr) return nullptr;
  config_setting_t* variable = config_setting_get_member(variables, name);
  if (variable == nullptr || config_setting_type(variable) != CONFIG_TYPE_GROUP) return nullptr;
  const char* type = nullptr;
  if (config_setting_lookup_string(variable, "type", &type) == CONFIG_TRUE &&
      strcmp(type, "date") == 0)
    QelVarString_ProcessDate(variable);
  const char* value = nullptr;
  config_setting_lookup_string(variable, "value", &value);
  return value;
}

std::string QelVarString_GetVariable(const char* text) {
  std::string name;
  if (text == nullptr || text[0] == 0) return name;
  // The first character is taken as the sign and skipped unchecked. The terminator is no name
  // character, so it ends the loop.
  for (const char* p = text + 1; IsNameCharacter(*p) && name.size() < kNameLimit; ++p)
    name.push_back(*p);
  return name;
}

namespace {

// The name after the sign at templ[at]: its name characters, at most kNameLimit.
std::string NameAt(std::string_view templ, size_t at) {
  size_t end = at + 1;
  while (end < templ.size() && end - at - 1 < kNameLimit && IsNameCharacter(templ[end])) ++end;
  return std::string(templ.substr(at + 1, end - at - 1));
}

// Walks the template and hands every piece of the expansion to put; stops (false) as soon as
// put refuses one, or (logged and counted) at a value the set's singleLine refuses.
template <typename Put>
bool Walk(QelVarString* set, std::string_view templ, int noEnvironment, Put put) {
  // Holds the last template character handled, to detect doubled signs: in "$$A" the first sign
  // has no name and is copied, then the second sees it here and yields just "A", so the result is
  // "$A".
  char prev = ' ';
  bool afterReference = false;
  for (size_t at = 0; at < templ.size();) {
    const char c = templ[at];
    if (c == '$' || c == '%') {
      const std::string name = NameAt(templ, at);
      std::string replacement;
      if (name.empty()) {
        replacement.assign(1, c);
      } else if (prev == c) {
        replacement = name;
      } else {
        const char* value = nullptr;
        if (c == '$') {
          value = QelVarString_Lookup(set, name.c_str());
          // An unknown variable stays in the text as written, whereas an unknown or disallowed
          // environment variable becomes a visible ***BADENV marker.
          replacement = value != nullptr ? value : "$" + name;
        } else {
          value = noEnvironment == 0 ? getenv(name.c_str()) : nullptr;
          replacement = value != nullptr ? value : QelFormat("***BADENV:%s***", name.c_str());
        }
        // Only values that were found are tested; control characters in the template itself, such
        // as line breaks, pass.
        if (set->singleLine != 0 && value != nullptr && HoldsControl(value)) {
          ++set->controlRefusals;
          if (set->log != nullptr)
            set->log->Print(QEL_ERROR, 0, "Substituted value of %c%s holds a control character: %s",
                            c, name.c_str(), QelLogSafe(value).c_str());
          return false;
        }
        // Quotes found values and the BADENV marker, but not an unknown $name, which stays as
        // written. Literal signs and doubled references never get here.
        if (set->Quote && (c == '%' || value != nullptr)) replacement = set->Quote(replacement);
      }
      if (!put(std::string_view(replacement))) return false;
      // Takes the end of the name, not of the value, so a value ending in '$' cannot turn the next
      // reference into a literal.
      prev = name.empty() ? c : name.back();
      at += 1 + name.size();
      afterReference = true;
    } else if (c == '.' && afterReference) {
      afterReference = false;
      ++at;
    } else {
      if (!put(templ.substr(at, 1))) return false;
      prev = c;
      afterReference = false;
      ++at;
    }
  }
  return true;
}

}  // namespace

int QelVarString::Substitute(const char* templ, char* output, size_t size, int noEnvironment) {
  if (output == nullptr || size == 0) return templ == nullptr || templ[0] == 0 ? 1 : 0;
  // Filling the whole buffer with zeros, and using at most size - 1 bytes, keeps the output
  // terminated after every piece.
  memset(output, 0, size);
  if (templ == nullptr || templ[0] == 0) return 1;
  const size_t room = size - 1;
  size_t used = 0;
  // Walk returns false both for a full buffer and for a refused value; a change in this counter
  // tells the two apart.
  const uint32_t refusals = controlRefusals;
  const bool whole = Walk(this, templ, noEnvironment, [&](std::string_view text) {
    // Since used never exceeds room, the subtraction cannot wrap, as a sum of the sizes might.
    if (text.size() > room - used) return false;
    memcpy(output + used, text.data(), text.size());
    used += text.size();
    return true;
  });
  if (!whole) {
    if (controlRefusals != refusals) {
      // A refused value wipes the output, so no partial expansion remains. Text that is merely too
      // long leaves the pieces that did fit, and also returns 0.
      memset(output, 0, size);
      return 0;
    }
    if (log != nullptr)
      log->Print(QEL_ERROR, 0, "Substituted text does not fit in %zu bytes: %s", size, templ);
    return 0;
  }
  return 1;
}

// Appends to output, without a size limit, and on a refused value cuts it back to its former
// length. There is no return value: a caller learns of a refusal from controlRefusals. The
// template must not be a view of output, because appending can move its storage.
void QelVarString::Expand(std::string_view templ, std::string& output, int noEnvironment) {
  const size_t before = output.size();
  if (!Walk(this, templ, noEnvironment, [&](std::string_view text) {
        output.append(text);
        return true;
      }))
    output.resize(before);
}
