#include <getopt.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "QelBatch.h"
#include "QelCgiForm.h"
#include "QelDateRange.h"
#include "QelSafeText.h"
#include "QelServerArgs.h"
#include "QelTextInput.h"
#include "QelUtilities.h"

namespace {

constexpr const char* kFilePrefix = "*FI:";

bool IsFileValue(const char* value) {
  return value != nullptr && std::strlen(value) > 5 && std::strncmp(value, kFilePrefix, 4) == 0;
}

void MarkError(QelBatchControl* ctl, QelBatchArg* entry) {
  entry->flags |= QELBATCHARG_ERROR;
  ++ctl->argumentErrors;
}

// Loads the trimmed first line of the file a "*FI:" value names into the value store.
// Returns the stored copy, or nullptr (error logged and counted) when the file cannot be read,
// its first line is empty or the store is full.
const char* LoadFileValue(QelBatchControl* ctl, QelBatchArg* entry, const char* value) {
  const char* name = value + 4;
  const bool useStdin = strcasecmp(name, "stdin") == 0;
  std::unique_ptr<FILE, int (*)(FILE*)> owned(nullptr, &std::fclose);
  FILE* file = stdin;
  if (!useStdin) {
    owned.reset(std::fopen(name, "r"));
    file = owned.get();
  }
  std::optional<QelTextInput> input;
  if (file != nullptr) input.emplace(ctl, file, 255, nullptr);
  if (!input || !input->Next()) {
    ctl->Print(QEL_ERROR, 0, "Load of argument -%c from file %s failed", entry->letter,
               QelLogSafe(name).c_str());
    MarkError(ctl, entry);
    return nullptr;
  }
  std::string trimmed = QelStrTrim(input->text());
  if (trimmed.empty()) {
    ctl->Print(QEL_ERROR, 0, "Load of argument -%c from file %s failed", entry->letter,
               QelLogSafe(name).c_str());
    MarkError(ctl, entry);
    return nullptr;
  }
  const size_t space = sizeof ctl->valueStore - ctl->valueStoreUsed;
  if (trimmed.size() >= space) {
    ctl->Print(QEL_ERROR, 0, "Dynamic load length overflow");
    MarkError(ctl, entry);
    return nullptr;
  }
  char* copy = ctl->valueStore + ctl->valueStoreUsed;
  std::memcpy(copy, trimmed.c_str(), trimmed.size() + 1);
  ctl->valueStoreUsed += static_cast<uint32_t>(trimmed.size() + 1);
  return copy;
}

// Resolves a "*FI:" value before it is applied, so the loaded text is what gets checked,
// hidden, stored and listed. A value that fails to load is not applied: the variable keeps the
// value as given, so the listing shows what the run was asked for, not a default.
void ApplyValue(QelBatchControl* ctl, QelBatchArg* entry, const char* value) {
  if (entry->value != nullptr && IsFileValue(value)) {
    const char* loaded = LoadFileValue(ctl, entry, value);
    if (loaded == nullptr) {
      if (!(entry->flags & QELBATCHARG_NOSTORE)) *entry->value = value;
      return;
    }
    value = loaded;
  }
  QELBATCH_ProcessArg(ctl, entry, value);
}

// Binary search of the sorted table.
QelBatchArg* FindEntry(const QelBatchControl* ctl, char letter) {
  if (ctl->argumentTable == nullptr) return nullptr;
  QelBatchArg* begin = ctl->argumentTable;
  QelBatchArg* end = begin + ctl->argumentCount;
  QelBatchArg key;
  key.letter = letter;
  QelBatchArg* found = std::lower_bound(begin, end, key, QELBATCH_ParseArgsSort);
  return found != end && found->letter == letter ? found : nullptr;
}

void ParseCgi(QelBatchControl* ctl) {
  ctl->flags |= QELBATCH_CGI;
  ctl->Print(QEL_NOTICE, 0, "Parsing and validating CGI arguments");
  for (uint32_t i = 0; i < ctl->argumentCount; ++i) {
    QelBatchArg* entry = &ctl->argumentTable[i];
    const char name[2] = {entry->letter, '\0'};
    std::string value;
    if (!QelCgi_FormValue(name, value)) continue;
    ctl->cgiValues.push_back(std::move(value));
    QELBATCH_ProcessArg(ctl, entry, ctl->cgiValues.back().c_str());
    entry->flags |= QELBATCHARG_CGIVALUE;
  }
}

void ParseCommandLine(QelBatchControl* ctl, const std::string& options) {
  ctl->Print(QEL_NOTICE, 0, "Parsing and validating command arguments");
  std::vector<bool> given(ctl->argumentCount, false);
  if (ctl->argc > 0 && ctl->argv != nullptr) {
    optind = 0;  // full re-initialisation of getopt
    opterr = 0;  // reported here, through the log
    int c;
    while ((c = getopt(ctl->argc, ctl->argv, options.c_str())) != -1) {
      if (c == '?') {
        ctl->Print(QEL_ERROR, 0, "Argument -%s is not a valid option",
                   QelLogSafe(std::string(1, static_cast<char>(optopt))).c_str());
        ++ctl->argumentErrors;
        continue;
      }
      QelBatchArg* entry = FindEntry(ctl, static_cast<char>(c == ':' ? optopt : c));
      if (entry == nullptr) continue;
      if (c == ':') {
        ctl->Print(QEL_ERROR, 0, "Argument -%c requires a value", optopt);
        MarkError(ctl, entry);
        continue;
      }
      given[entry - ctl->argumentTable] = true;
      ApplyValue(ctl, entry, optarg);
    }
    // getopt moves the words without a dash behind the options; they and everything after
    // "--" are operands, which no program takes: a forgotten dash must not go unnoticed.
    for (int i = optind; i < ctl->argc; ++i) {
      ctl->Print(QEL_ERROR, 0, "Argument %s is not an option",
                 QelLogSafe(ctl->argv[i] ? ctl->argv[i] : "").c_str());
      ++ctl->argumentErrors;
    }
  }
  // A default of the "*FI:" form is loaded and applied like a given value.
  for (uint32_t i = 0; i < ctl->argumentCount; ++i) {
    QelBatchArg* entry = &ctl->argumentTable[i];
    if (!given[i] && entry->value != nullptr && IsFileValue(*entry->value)) {
      ApplyValue(ctl, entry, *entry->value);
    }
  }
}

void CheckRequired(QelBatchControl* ctl) {
  for (uint32_t i = 0; i < ctl->argumentCount; ++i) {
    QelBatchArg* entry = &ctl->argumentTable[i];
    if (!(entry->flags & QELBATCHARG_REQUIRED)) continue;
    if (entry->value != nullptr && *entry->value != nullptr && **entry->value != '\0') continue;
    ctl->Print(QEL_ERROR, 0, "Value for argument -%c is blank and a value is required",
               entry->letter);
    MarkError(ctl, entry);
  }
}

bool ShowsHidden(const QelBatchArg& entry) {
  if (entry.flags & QELBATCHARG_HIDDEN) return true;
  if (!(entry.flags & QELBATCHARG_SERVER)) return false;
  // A logon string that was never parsed (a default) may still carry a password.
  auto* server = static_cast<const QelServerArgs*>(entry.object);
  if (server != nullptr && server->passwordHidden) return true;
  return entry.value != nullptr && QelServerArgs_HasHiddenPassword(*entry.value);
}

// The logon string a record stands for when no value was given: its defaults.
std::string DefaultLogon(const QelBatchArg& entry) {
  const auto* server = static_cast<const QelServerArgs*>(entry.object);
  if (server == nullptr) return "";
  std::string text = server->user;
  if (server->password[0] != '\0') text += std::string(":") + server->password;
  return text + "@" + server->host + ":" + server->port;
}

// A switch as the run will use it: its integer or bit, which a program may preset on (a
// clearing switch: whether its bit is off), else whether it was given.
int SwitchValue(const QelBatchArg& entry) {
  if (entry.object != nullptr && entry.bit != 0) {
    const bool on = (*static_cast<const uint32_t*>(entry.object) & entry.bit) != 0;
    return on != ((entry.flags & QELBATCHARG_CLEARBIT) != 0) ? 1 : 0;
  }
  if (entry.object != nullptr) return *static_cast<const int*>(entry.object) != 0 ? 1 : 0;
  return (entry.flags & QELBATCHARG_GIVEN) ? 1 : 0;
}

void ListOptions(QelBatchControl* ctl) {
  ctl->Print(QEL_NOTICE, 2, "Program Options:");
  for (uint32_t i = 0; i < ctl->argumentCount; ++i) {
    const QelBatchArg& entry = ctl->argumentTable[i];
    std::string text;
    if (ShowsHidden(entry)) {
      text = "<VALUE HIDDEN>";
    } else if (entry.value != nullptr) {
      text = *entry.value != nullptr ? *entry.value : "";
      if (text.empty() && (entry.flags & QELBATCHARG_SERVER)) text = DefaultLogon(entry);
      text = QelLogSafe(text);
    } else {
      text = QelBool2String(SwitchValue(entry));
    }
    ctl->Print((entry.flags & QELBATCHARG_ERROR) ? QEL_ERROR : QEL_NOTICE, 2, "\t(%c) %s=%s",
               entry.letter, entry.caption ? entry.caption : "", text.c_str());
  }
}

}  // namespace

bool QELBATCH_ParseArgsSort(const QelBatchArg& a, const QelBatchArg& b) {
  return static_cast<unsigned char>(a.letter) < static_cast<unsigned char>(b.letter);
}

int QELBATCH_ParseArgs(QelBatchControl* ctl) {
  if (ctl->argumentTable == nullptr) return 0;
  std::string options = ":";  // ':' reports a missing value apart from an unknown letter
  uint32_t count = 0;
  for (QelBatchArg* entry = ctl->argumentTable; entry->letter != 0; ++entry, ++count) {
    options += entry->letter;
    if (entry->value != nullptr) options += ':';
  }
  ctl->argumentCount = count;
  std::sort(ctl->argumentTable, ctl->argumentTable + count, QELBATCH_ParseArgsSort);

  if (QelCgi_Active()) {
    ParseCgi(ctl);
  } else {
    ParseCommandLine(ctl, options);
  }
  CheckRequired(ctl);
  ListOptions(ctl);
  ctl->Print(ctl->argumentErrors == 0 ? QEL_NOTICE : QEL_ERROR, 0,
             "Arguments parsed and validated with %u errors", ctl->argumentErrors);
  return 1;
}

namespace {

// The value itself is not shown: it may be a password.
void LengthCheck(QelBatchControl* ctl, QelBatchArg* entry, const char* value, size_t limit) {
  if (std::strlen(value) <= limit) return;
  ctl->Print(QEL_ERROR, 0, "Argument -%c is longer than %zu characters", entry->letter, limit);
  entry->flags |= QELBATCHARG_ERROR;
}

// The rule of path options in a web request (QELBATCHARG_PATHS); false after an error.
bool WebPath(QelBatchControl* ctl, QelBatchArg* entry, const char* value) {
  if (!(entry->flags & QELBATCHARG_PATHS) || *value == '\0') return true;
  if (value[0] == '.' || std::strchr(value, '/') != nullptr || strcasecmp(value, "stdin") == 0) {
    ctl->Print(QEL_ERROR, 0, "Argument -%c names a file that web requests may not reach: %s",
               entry->letter, QelLogSafe(value).c_str());
    entry->flags |= QELBATCHARG_ERROR;
    return false;
  }
  struct stat info;
  if ((entry->flags & QELBATCHARG_NEWFILE) && lstat(value, &info) == 0) {
    ctl->Print(QEL_ERROR, 0,
               "Argument -%c names an existing file, which a web request may not "
               "replace: %s",
               entry->letter, QelLogSafe(value).c_str());
    entry->flags |= QELBATCHARG_ERROR;
    return false;
  }
  return true;
}

}  // namespace

void QELBATCH_ProcessArg(QelBatchControl* ctl, QelBatchArg* entry, const char* value) {
  if (entry == nullptr) return;
  if (entry->value == nullptr) {
    entry->flags |= QELBATCHARG_GIVEN;
    if (entry->object != nullptr && entry->bit != 0) {
      uint32_t& bits = *static_cast<uint32_t*>(entry->object);
      bits = (entry->flags & QELBATCHARG_CLEARBIT) ? bits & ~entry->bit : bits | entry->bit;
    } else if (entry->object != nullptr) {
      *static_cast<int*>(entry->object) = 1;
    }
    return;
  }
  if (value == nullptr) value = "";
  // A path a web request may not reach is neither examined nor kept: Start reads the
  // configuration file even after argument errors.
  if ((ctl->flags & QELBATCH_CGI) && !WebPath(ctl, entry, value)) {
    ++ctl->argumentErrors;
    return;
  }
  if (entry->flags & QELBATCHARG_DATERANGE) QELBATCH_Validate_DateRange(ctl, entry, value);
  if (entry->flags & QELBATCHARG_SERVER) QELBATCH_Validate_Server(ctl, entry, value);
  if (entry->flags & QELBATCHARG_FILE) QELBATCH_Validate_File(ctl, entry, value);
  if (entry->flags & QELBATCHARG_DIRECTORY) QELBATCH_Validate_Directory(ctl, entry, value);
  if (entry->flags & QELBATCHARG_ID4) LengthCheck(ctl, entry, value, 4);
  if (entry->callback) entry->callback(ctl, entry, value);
  if (entry->flags & QELBATCHARG_ERROR) ++ctl->argumentErrors;
  if (!(entry->flags & QELBATCHARG_NOSTORE)) *entry->value = value;
}

void QELBATCH_Validate_File(QelBatchControl* ctl, QelBatchArg* entry, const char* value) {
  struct stat info;
  if (stat(value, &info) != 0) {
    ctl->Print(QEL_ERROR, 0, "Argument -%c is not a valid file", entry->letter);
    entry->flags |= QELBATCHARG_ERROR;
  }
}

void QELBATCH_Validate_Directory(QelBatchControl* ctl, QelBatchArg* entry, const char* value) {
  struct stat info;
  if (stat(value, &info) != 0 || !S_ISDIR(info.st_mode)) {
    ctl->Print(QEL_ERROR, 0, "Argument -%c is not a valid directory", entry->letter);
    entry->flags |= QELBATCHARG_ERROR;
  }
}

void QELBATCH_Validate_DateRange(QelBatchControl*, QelBatchArg* entry, const char* value) {
  auto* range = static_cast<QelDateRange*>(entry->object);
  if (range == nullptr) return;
  if (*value == '\0') {
    range->flags |= QEL_DATE_RANGE_UNSET;
  } else if (range->Set(value) == 0) {
    entry->flags |= QELBATCHARG_ERROR;
  }
}

void QELBATCH_Validate_Server(QelBatchControl* ctl, QelBatchArg* entry, const char* value) {
  auto* server = static_cast<QelServerArgs*>(entry->object);
  if (server == nullptr) return;
  if (server->Parse(value, ctl) == 0) {
    ctl->Print(QEL_ERROR, 0, "Argument -%c is longer than %zu characters", entry->letter,
               kQelLogonStringLimit);
    entry->flags |= QELBATCHARG_ERROR | QELBATCHARG_HIDDEN;
    return;
  }
  if (server->passwordHidden) entry->flags |= QELBATCHARG_HIDDEN;
  // A logon string from a web request may only name a user whose password file is looked up.
  if (ctl->flags & QELBATCH_CGI) {
    if (!QelServerArgs_SafeUser(server->user)) {
      ctl->Print(QEL_ERROR, 0, "Argument -%c names a user that is not allowed here", entry->letter);
      entry->flags |= QELBATCHARG_ERROR;
    }
    if (server->password[0] != '\0') {
      ctl->Print(QEL_ERROR, 0, "Argument -%c gives a password, which is not allowed here",
                 entry->letter);
      entry->flags |= QELBATCHARG_ERROR;
    }
    // Stored credentials go only to the program's own server or one the administrator lists.
    if (!QelServerArgs_WebReachable(*server)) {
      ctl->Print(QEL_ERROR, 0, "Argument -%c names a server that web requests may not reach: %s",
                 entry->letter, QelLogSafe(std::string(server->host) + ":" + server->port).c_str());
      entry->flags |= QELBATCHARG_ERROR;
    }
  }
}

namespace {

void NumberError(QelBatchControl* ctl, QelBatchArg* entry, int64_t low, int64_t high) {
  ctl->Print(QEL_ERROR, 0, "Argument -%c must be a decimal number from %lld to %lld", entry->letter,
             static_cast<long long>(low), static_cast<long long>(high));
  entry->flags |= QELBATCHARG_ERROR;
}

}  // namespace

QelBatchArgCallback QELBATCH_NumberArg(int64_t low, int64_t high,
                                       std::function<void(int64_t)> store) {
  return [low, high, store = std::move(store)](QelBatchControl* ctl, QelBatchArg* entry,
                                               const char* value) {
    int64_t number;
    if (QelParseDecimal(value, low, high, number)) {
      store(number);
    } else {
      NumberError(ctl, entry, low, high);
    }
  };
}

QelBatchArgCallback QELBATCH_LengthArg(size_t limit) {
  return [limit](QelBatchControl* ctl, QelBatchArg* entry, const char* value) {
    LengthCheck(ctl, entry, value, limit);
  };
}

QelBatchArgCallback QELBATCH_NumberListArg(int64_t low, int64_t high) {
  return [low, high](QelBatchControl* ctl, QelBatchArg* entry, const char* value) {
    const std::string_view list = value;
    if (list.empty()) return;
    for (size_t begin = 0; begin <= list.size();) {
      size_t end = list.find(',', begin);
      if (end == std::string_view::npos) end = list.size();
      int64_t number;
      if (!QelParseDecimal(QelStrTrim(list.substr(begin, end - begin)), low, high, number)) {
        NumberError(ctl, entry, low, high);
        return;
      }
      begin = end + 1;
    }
  };
}

int QelBatchControl::GetBoolArg(char letter) const {
  const QelBatchArg* entry = FindEntry(this, letter);
  return entry != nullptr && (entry->flags & QELBATCHARG_GIVEN) ? 1 : 0;
}
