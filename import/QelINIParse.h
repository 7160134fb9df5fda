// Configuration scripts: statements of a function name and its arguments, ended by ";".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QelVarString.h"

struct QelBatchControl;
struct QelImport;
struct QelReport;

// Script error codes; a handler returns one of these (or 0).
enum : int {
  QELINI_OK = 0,
  QELINI_ARGCOUNT = 1,
  QELINI_FUNCTION = 2,
  QELINI_ARGUMENT = 3,
  QELINI_EXCLUSIVE = 4,
};

// Argument types of a rule.
enum : uint32_t {
  QELINI_INTEGER = 0,
  QELINI_STRING = 1,
  QELINI_BOOL = 2,
  QELINI_UNDEFINED = 3,
};

constexpr int QELINI_MAX_FUNCTIONS = 1024;
constexpr int QELINI_MAX_ARGUMENTS = 32;
constexpr int QELINI_MAX_TOKENS = 20;  // a statement holds at most 19 tokens
constexpr int QELINI_MAX_NESTING = 10;
constexpr int QELINI_STATEMENT_SIZE = 2048;
constexpr int QELINI_NAME_SIZE = 40;
constexpr int QELINI_DESCRIPTION_SIZE = 80;

struct QelINIParse;

struct QelINIArgument {
  uint32_t number = 0;  // 1-based
  char description[QELINI_DESCRIPTION_SIZE] = {};
  uint32_t type = QELINI_STRING;
  int minLength = 0;
  int maxLength = 0;
  int minValue = 0;
  int maxValue = 0;
};

// Handler of a function: interpreter, token count, tokens (name first). Returns a script code.
using QelINIHandler = std::function<int(QelINIParse& ini, int count, char** tokens)>;

struct QelINIFunction {
  char name[QELINI_NAME_SIZE] = {};  // upper case; not terminated when all 40 are used
  char description[QELINI_DESCRIPTION_SIZE] = {};
  uint8_t argumentCount = 0;
  std::array<std::unique_ptr<QelINIArgument>, QELINI_MAX_ARGUMENTS> arguments;
  QelINIHandler handler;
  // A statement that sets a command to run: refused in a web request with this text.
  const char* webRefusal = nullptr;
};

struct QelINIParse {
  int embedDepth = 0;
  QelImport* owner = nullptr;  // the import engine that embeds this interpreter, if any
  uint32_t lineCount = 0;
  uint32_t functionCount = 0;
  std::vector<std::unique_ptr<QelINIFunction>> functions;  // sorted by name
  QelBatchControl* logger = nullptr;
  QelVarString variables{};

  QelINIParse() = default;
  QelINIParse(const QelINIParse&) = delete;
  QelINIParse& operator=(const QelINIParse&) = delete;
  ~QelINIParse();

  // Lists every function and rule to the logger and/or as the report "Syntax List".
  int List(QelBatchControl* log, QelReport* report);
  void Term();
  // Splits a statement in place; the token count, or -1 when the maximum is reached.
  int Parse(char* text, int maximum, char** tokens);
  int Process(int count, char** tokens);
  const char* StrError(int code) const;
  [[nodiscard]] int Load(const char* path);
  QelINIArgument* AddArgument(QelINIFunction* function, int index, const char* description,
                              uint32_t type, int minLength, int maxLength);
  QelINIFunction* AddFunction(const char* name, const char* description, int argumentCount,
                              QelINIHandler handler);

  QelINIFunction* GetFunction(int index) const;

  // Logs through the logger when there is one.
  void Log(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

  bool initialised = false;
  bool variablesReady = false;
};

bool QelINIParse_Init(QelINIParse& ini, QelBatchControl* logger);
QelINIArgument* QelINIParse_GetArgument(QelINIFunction* function, int index);
// Marks a function whose statement sets a command to run: in a web request such a statement
// logs refusal (level 0) and fails with QELINI_ARGUMENT, so the script does not load.
void QelINIParse_SetsCommand(QelINIFunction* function, const char* refusal);

// True when a variable name suggests a secret whose value must not be logged.
bool QelINIParse_IsSecretName(const char* name);
// An INTEGER argument: an optional sign and decimal digits within int, nothing else.
[[nodiscard]] bool QelINIParse_ParseInteger(const char* token, int& value);
// The value of an INTEGER argument the interpreter has checked (0 for any other text).
int QelINIParse_Integer(const char* token);
