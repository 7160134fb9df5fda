// Variable sets: $name, %ENV and date variables expanded into templates.
#pragma once

#include <libconfig.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct QelBatchControl;

struct QelVarString {
  config_t* tree = nullptr;  // tree in use
  config_t ownTree{};        // used when no tree is given
  int owned = 0;             // 1: Term destroys the tree in use
  // Applied by Substitute to every value a reference is replaced by (a variable's value, an
  // environment value or its error text), for output read by an interpreter; none: as is.
  std::function<std::string(std::string_view)> Quote;
  // 1: the text is read a line at a time (command lines): a replacement value that holds a
  // control character could add a line of its own, so Substitute and Expand refuse the whole
  // text (nothing written, level-0 message naming the value escaped) and count it here.
  int singleLine = 0;
  uint32_t controlRefusals = 0;
  QelBatchControl* log = nullptr;  // where refusals and failures are logged; none: not logged

  QelVarString() = default;
  QelVarString(const QelVarString&) = delete;
  QelVarString& operator=(const QelVarString&) = delete;
  ~QelVarString() { Term(); }

  // Stores the formatted value (at most 1023 characters) as the variable's "value".
  int Add(const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void Term();
  // Expands template into output (size bytes, NUL-terminated). 0 (logged through the
  // process's batch record) when the expansion does not fit, output holding what did; or,
  // with singleLine, when a value holds a control character, output empty.
  [[nodiscard]] int Substitute(const char* templ, char* output, size_t size, int noEnvironment);
  // Appends the expansion of the whole template, of any length, to output; a NUL byte in the
  // template is copied like any other character.
  void Expand(std::string_view templ, std::string& output, int noEnvironment);
};

// useAsIs 1 with a tree: work on that tree without owning it. Otherwise initialise the
// given tree (or the set's own one) empty, own it and read the file named by KRVOVARFILE.
// log may be nullptr.
bool QelVarString_Init(QelVarString* set, config_t* tree, int useAsIs, QelBatchControl* log);
int QelVarString_Add(QelVarString* set, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The variable's value, recomputed first for a date variable; nullptr when unknown.
const char* QelVarString_Lookup(QelVarString* set, const char* name);
// Recomputes the "value" of a date variable from its "date" and "format".
void QelVarString_ProcessDate(config_setting_t* variable);
// The name (letters, digits, "-", "_"; at most 255) after the first character of text.
std::string QelVarString_GetVariable(const char* text);
