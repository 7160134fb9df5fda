#include "QelINIParse.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "IniInternal.h"
#include "QelBatch.h"
#include "QelCgiForm.h"
#include "QelUtilities.h"

namespace {

const char* const kErrorTexts[] = {"OK", "Invalid Argument Count", "Invalid Function",
                                   "Invalid Argument", "Mutually Exclusing Arguments"};

bool NameLess(const std::unique_ptr<QelINIFunction>& a, const std::unique_ptr<QelINIFunction>& b) {
  return std::strncmp(a->name, b->name, QELINI_NAME_SIZE) < 0;
}

// Copies at most size characters; the field is terminated only when there is room.
void CopyField(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  if (text != nullptr) std::memcpy(field, text, strnlen(text, size));
}

// A whole decimal number (optional sign) within the 32-bit signed range.
}  // namespace

QelINIParse::~QelINIParse() { Term(); }

void QelINIParse::Log(int level, const char* format, ...) const {
  if (logger == nullptr) return;
  va_list args;
  va_start(args, format);
  logger->VPrint(level, 0, format, args);
  va_end(args);
}

bool QelINIParse_Init(QelINIParse& ini, QelBatchControl* logger) {
  ini.Term();
  ini.embedDepth = 0;
  ini.owner = nullptr;
  ini.lineCount = 0;
  ini.logger = logger;
  QelVarString_Init(&ini.variables, nullptr, 0, logger);
  ini.variablesReady = true;
  ini.initialised = true;
  QelINIParse_RegisterBuiltins(ini);
  return true;
}

void QelINIParse::Term() {
  functions.clear();
  functionCount = 0;
  if (variablesReady) {
    variables.Term();
    variablesReady = false;
  }
  initialised = false;
}

const char* QelINIParse::StrError(int code) const {
  if (code < 0 || code > QELINI_EXCLUSIVE) code = QELINI_EXCLUSIVE;
  return kErrorTexts[code];
}

QelINIFunction* QelINIParse::AddFunction(const char* name, const char* description,
                                         int argumentCount, QelINIHandler handler) {
  if (functions.size() >= static_cast<size_t>(QELINI_MAX_FUNCTIONS)) {
    Log(QEL_ERROR, "Function table is full (%d functions); %s not registered", QELINI_MAX_FUNCTIONS,
        name);
    return nullptr;
  }
  auto function = std::make_unique<QelINIFunction>();
  CopyField(function->name, sizeof function->name, name);
  for (char& c : function->name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  CopyField(function->description, sizeof function->description, description);
  function->argumentCount =
      static_cast<uint8_t>(std::clamp(argumentCount, 0, QELINI_MAX_ARGUMENTS));
  function->handler = std::move(handler);
  QelINIFunction* added = function.get();
  functions.push_back(std::move(function));
  std::stable_sort(functions.begin(), functions.end(), NameLess);
  functionCount = static_cast<uint32_t>(functions.size());
  return added;
}

QelINIArgument* QelINIParse::AddArgument(QelINIFunction* function, int index,
                                         const char* description, uint32_t type, int minLength,
                                         int maxLength) {
  if (function == nullptr || index < 0 || index >= QELINI_MAX_ARGUMENTS) return nullptr;
  auto& rule = function->arguments[index];
  if (!rule) rule = std::make_unique<QelINIArgument>();
  rule->number = static_cast<uint32_t>(index + 1);
  CopyField(rule->description, sizeof rule->description, description);
  rule->type = type;
  rule->minLength = minLength;
  rule->maxLength = maxLength;
  rule->minValue = INT_MIN;
  rule->maxValue = INT_MAX;
  if (type == QELINI_INTEGER) {
    if (rule->minLength == 0) rule->minLength = 1;
    if (rule->maxLength == 0) rule->maxLength = 11;
  } else if (type == QELINI_BOOL) {
    rule->minLength = 1;
    rule->maxLength = 5;
  }
  return rule.get();
}

QelINIFunction* QelINIParse::GetFunction(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= functions.size()) return nullptr;
  return functions[index].get();
}

QelINIArgument* QelINIParse_GetArgument(QelINIFunction* function, int index) {
  if (function == nullptr || index < 0 || index >= QELINI_MAX_ARGUMENTS) return nullptr;
  return function->arguments[index].get();
}

namespace {

int VerifyArgument(const QelINIParse& ini, const QelINIArgument& rule, const char* text) {
  const size_t length = std::strlen(text);
  if (static_cast<long long>(length) < rule.minLength) {
    ini.Log(QEL_ERROR, "Invalid argument: Length of %u is less than the minimum of %u",
            static_cast<unsigned>(length), static_cast<unsigned>(rule.minLength));
    return QELINI_ARGUMENT;
  }
  if (static_cast<long long>(length) > rule.maxLength) {
    ini.Log(QEL_ERROR, "Invalid argument: Length of %u is greater than the maximum of %u",
            static_cast<unsigned>(length), static_cast<unsigned>(rule.maxLength));
    return QELINI_ARGUMENT;
  }
  if (rule.type == QELINI_INTEGER) {
    int value = 0;
    if (!QelINIParse_ParseInteger(text, value)) {
      ini.Log(QEL_ERROR, "Invalid argument: Must be type INTEGER (%s)", text);
      return QELINI_ARGUMENT;
    }
    if (value < rule.minValue) {
      ini.Log(QEL_ERROR, "Invalid argument: value is %d and must be greater than %d", value,
              rule.minValue);
      return QELINI_ARGUMENT;
    }
    if (value > rule.maxValue) {
      ini.Log(QEL_ERROR, "Invalid argument: value is %d and must be less than %d", value,
              rule.maxValue);
      return QELINI_ARGUMENT;
    }
  } else if (rule.type == QELINI_BOOL) {
    const int truth = QelString2Bool(text);
    if (truth != 0 && truth != 1) {
      ini.Log(QEL_ERROR,
              "Invalid argument: value is %s and must be a boolean value (1|0|TRUE|FALSE)", text);
      return QELINI_ARGUMENT;
    }
  }
  return QELINI_OK;
}

}  // namespace

int QelINIParse::Process(int count, char** tokens) {
  if (count <= 0) return QELINI_ARGCOUNT;
  const auto found =
      std::lower_bound(functions.begin(), functions.end(), tokens[0],
                       [](const std::unique_ptr<QelINIFunction>& f, const char* name) {
                         return std::strncmp(f->name, name, QELINI_NAME_SIZE) < 0;
                       });
  if (found == functions.end() || std::strncmp((*found)->name, tokens[0], QELINI_NAME_SIZE) != 0) {
    Log(QEL_ERROR, "Invalid function requested: %s.", tokens[0]);
    return QELINI_FUNCTION;
  }
  QelINIFunction& function = **found;
  if (function.webRefusal != nullptr && QelCgi_Active()) {
    Log(QEL_ERROR, "%s", function.webRefusal);
    return QELINI_ARGUMENT;
  }
  if (count != function.argumentCount + 1) {
    Log(QEL_ERROR, "Invalid argument count for %s. Got %u, expected %u.", tokens[0],
        static_cast<unsigned>(count - 1), static_cast<unsigned>(function.argumentCount));
    for (int i = 1; i < count; ++i) Log(QEL_ERROR, " -----> Arg(%2.2u) is (%s)", i, tokens[i]);
    return QELINI_ARGCOUNT;
  }
  for (int i = 0; i < function.argumentCount; ++i) {
    const QelINIArgument* rule = function.arguments[i].get();
    if (rule == nullptr) continue;
    if (VerifyArgument(*this, *rule, tokens[i + 1]) != QELINI_OK) {
      Log(QEL_NOTICE, "\t Expected Argumenet Details");
      QelINIParse_LogArgument(*this, *rule);
      Log(QEL_ERROR, "Error with argument %u of function(%s) (see previous message)",
          static_cast<unsigned>(i + 1), tokens[0]);
      return QELINI_ARGUMENT;
    }
  }
  return function.handler ? function.handler(*this, count, tokens) : QELINI_OK;
}

bool QelINIParse_ParseInteger(const char* token, int& value) {
  int64_t parsed = 0;
  if (!QelParseDecimal(token, INT_MIN, INT_MAX, parsed)) return false;
  value = static_cast<int>(parsed);
  return true;
}

int QelINIParse_Integer(const char* token) {
  int value = 0;
  return QelINIParse_ParseInteger(token, value) ? value : 0;
}

void QelINIParse_SetsCommand(QelINIFunction* function, const char* refusal) {
  if (function != nullptr) function->webRefusal = refusal;
}
