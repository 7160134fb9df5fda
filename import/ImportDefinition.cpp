// The definition functions of import definitions.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ImportInternal.h"
#include "ImportTranslations.h"
#include "QelBatch.h"

namespace {

// Turns the directives of an import definition into the state of a QelImport engine.
// QelImport_RegisterDefinitions gives the interpreter a handler and a list of argument rules per
// directive; the handler called for a directive finds its engine again through Engine. Extract and
// SetLiteral attach a string entry to a field, and value settings such as ChangeCase or
// SetTimeFormat modify that entry, so they must come after it. SetFile and SetOdbc shut each other
// out through inputFlags, whichever is used first.
constexpr int kLastColumn = QELIMPORT_LINE_SIZE - 2;  // last position of a 2047-character line

// Handlers are plain functions that receive just the interpreter, so the engine they change has to
// be found from it and not from a global.
QelImport& Engine(QelINIParse& ini) { return QelImport_FromInterpreter(ini); }

// Appends a string entry; none (with a message) when the table is full.
QelImportString* AppendString(QelImport& engine, uint8_t kind) {
  if (engine.strings.size() >= static_cast<size_t>(QELIMPORT_MAX_STRINGS)) {
    engine.Log(QEL_ERROR,
               "Import definition has more than %d strings (record kinds and field sources)",
               QELIMPORT_MAX_STRINGS);
    return nullptr;
  }
  // Entries are held through unique_ptr because fields keep raw pointers to them in source:
  // growing the vector moves the owners but not the entries. Storing them by value would leave
  // those pointers dangling after a reallocation.
  engine.strings.push_back(std::make_unique<QelImportString>());
  engine.stringCount = static_cast<uint16_t>(engine.strings.size());
  QelImportString* entry = engine.strings.back().get();
  entry->kind = kind;
  return entry;
}

constexpr int kExclusive = 5;  // read as "Mutually Exclusing Arguments"
constexpr const char* kUsedOdbc =
    "You have already used the SetODBC directive. You can not read from a file and an ODBC "
    "connection";
constexpr const char* kUsedFile =
    "You have already used the SetFile directive. You can not read from a file and an ODBC "
    "connection";

// True (logged) when the input kind `other` excludes the directive.
bool Conflicts(QelImport& e, uint8_t other, const char* message) {
  if (!(e.inputFlags & other)) return false;
  e.Log(QEL_ERROR, "%s", message);
  return true;
}

// t[1] is the directive's first argument, the one described by the first rule at registration. On
// a conflict nothing is changed; otherwise the flag raised here makes a later SetOdbc or SetSql
// fail.
int SetFile(QelINIParse& ini, int, char** t) {
  QelImport& e = Engine(ini);
  if (Conflicts(e, QELIMPORT_ODBC, kUsedOdbc)) return kExclusive;
  e.inputFlags |= QELIMPORT_FILE;
  e.inputPath = t[1];
  return QELINI_OK;
}

int SetHeaderCount(QelINIParse& ini, int, char** t) {
  Engine(ini).headerCount = static_cast<uint32_t>(QelINIParse_Integer(t[1]));
  return QELINI_OK;
}

int AddString(QelINIParse& ini, int, char** t) {
  QelImport& e = Engine(ini);
  static const struct {
    const char* name;
    uint8_t kind;
  } kinds[] = {{"EXCLUSION", QELIMPORT_EXCLUSION},
               {"INCLUSION", QELIMPORT_INCLUSION},
               {"HEADER", QELIMPORT_HEADER},
               {"START", QELIMPORT_START},
               {"END", QELIMPORT_END},
               {"TERMINATE", QELIMPORT_TERMINATE}};
  // Zero means no match, which relies on none of the kind constants being zero. The comparison is
  // exact, so the name must reach this handler in upper case.
  uint8_t kind = 0;
  for (const auto& k : kinds) {
    if (std::strcmp(t[1], k.name) == 0) kind = k.kind;
  }
  if (kind == 0) {
    e.Log(QEL_ERROR,
          "AddString argument 1 can only be EXCLUSION|INCLUSION|HEADER|START|END|TERMINATE");
    return QELINI_EXCLUSIVE;
  }
  QelImportString* entry = AppendString(e, kind);
  if (entry == nullptr) return QELINI_ARGUMENT;
  entry->offset = static_cast<uint16_t>(QelINIParse_Integer(t[2]));
  entry->text = t[3];
  entry->length = static_cast<uint32_t>(entry->text.size());
  if (kind == QELIMPORT_START) e.skipping = 1;
  return QELINI_OK;
}

int Extract(QelINIParse& ini, int, char** t) {
  QelImport& e = Engine(ini);
  QelImportField* field = e.GetItem(t[1]);
  if (field == nullptr) return QELINI_ARGUMENT;
  // The field is looked up first, so a name that GetItem turns down uses up no entry. Each call
  // appends a fresh entry: a second Extract or SetLiteral for the same field takes over source,
  // while the earlier entry stays in the table, still counts towards the limit and keeps the
  // settings made on it.
  QelImportString* entry = AppendString(e, QELIMPORT_EXTRACT);
  if (entry == nullptr) return QELINI_ARGUMENT;
  entry->offset = static_cast<uint16_t>(QelINIParse_Integer(t[2]));
  entry->length = static_cast<uint32_t>(QelINIParse_Integer(t[3]));
  entry->headerIndex = static_cast<uint16_t>(QelINIParse_Integer(t[4]));
  entry->text.reserve(entry->length);
  field->source = entry;
  // QelImport_CheckDefinition rejects translations on or against a field without this flag.
  field->flags |= QELIMPORT_REFERENCED;
  return QELINI_OK;
}

int SetLiteral(QelINIParse& ini, int, char** t) {
  QelImport& e = Engine(ini);
  QelImportField* field = e.GetItem(t[1]);
  if (field == nullptr) return QELINI_ARGUMENT;
  QelImportString* entry = AppendString(e, QELIMPORT_EXTRACT);
  if (entry == nullptr) return QELINI_ARGUMENT;
  // A literal shares the extract kind, and this flag is what tells it from a slice of the line.
  // Its offset and header index are not set here, and the line-length check passes over it.
  entry->valueFlags = QELIMPORT_LITERAL;
  entry->text = t[2];
  entry->length = static_cast<uint32_t>(entry->text.size());
  field->source = entry;
  field->flags |= QELIMPORT_REFERENCED;
  return QELINI_OK;
}

// The source of a named field for the value settings; none when the field has none yet.
int WithSource(QelINIParse& ini, const char* name, QelImportString*& source) {
  QelImportField* field = Engine(ini).GetItem(name);
  if (field == nullptr) return QELINI_ARGUMENT;
  // A known field without a source gives QELINI_OK and a null source. Callers therefore test the
  // pointer as well as the code: a setting placed before the field's Extract or SetLiteral is
  // accepted but has no entry to act on.
  source = field->source;
  return QELINI_OK;
}

int RemoveSpaces(QelINIParse& ini, int, char** t) {
  QelImportString* source = nullptr;
  const int code = WithSource(ini, t[1], source);
  if (source != nullptr) source->valueFlags |= QELIMPORT_TRIM;
  return code;
}

int ChangeCase(QelINIParse& ini, int, char** t) {
  QelImport& e = Engine(ini);
  static const char* const names[][2] = {
      {"LOWER", "1"}, {"UPPER", "2"}, {"CAPITALIZED", "3"}, {"INVERTED", "4"}};
  uint8_t mode = 0;
  for (uint8_t i = 0; i < 4; ++i) {
    // The word and the digit give the same mode, one more than the row index: CAPITALIZED and 3
    // both match row 2 and give 3. Mode 0 is left to mean no match.
    if (std::strcmp(t[2], names[i][0]) == 0 || std::strcmp(t[2], names[i][1]) == 0) mode = i + 1;
  }
  QelImportString* source = nullptr;
  const int code = WithSource(ini, t[1], source);
  if (code != QELINI_OK) return code;
  if (mode == 0) {
    e.Log(QEL_ERROR, "ChangeCase argument 2 can only be LOWER|UPPER|CAPITALIZED|INVERTED");
    return QELINI_EXCLUSIVE;
  }
  if (source != nullptr) source->caseMode = mode;
  return QELINI_OK;
}

int SetTruncationChars(QelINIParse& ini, int, char** t) {
  QelImportString* source = nullptr;
  const int code = WithSource(ini, t[1], source);
  if (source != nullptr) source->truncationChars = t[2];
  return code;
}

int SetRemoveChars(QelINIParse& ini, int, char** t) {
  QelImportString* source = nullptr;
  const int code = WithSource(ini, t[1], source);
  if (source != nullptr) source->removalChars = t[2];
  return code;
}

int SetTimeFormat(QelINIParse& ini, int, char** t) {
  QelImport& e = Engine(ini);
  QelImportString* source = nullptr;
  const int code = WithSource(ini, t[1], source);
  // Covers both an unknown field, which returns its error, and a field without a source, which
  // returns QELINI_OK. The width test below needs the entry's length, so the directive has to
  // follow Extract.
  if (source == nullptr) return code;
  // The converted value is never cut: the width must hold the seconds of the date.
  if (!(source->valueFlags & QELIMPORT_LITERAL) && source->length < QELIMPORT_TIME_WIDTH) {
    e.Log(QEL_ERROR,
          "Field %s has width %u, too narrow for its converted time value (at least %u "
          "characters)",
          t[1], source->length, QELIMPORT_TIME_WIDTH);
    return QELINI_ARGUMENT;
  }
  source->timeFormat = t[2];
  source->text.reserve(QELIMPORT_TIME_BUFFER);
  return QELINI_OK;
}

int SetNoBodyRecords(QelINIParse& ini, int, char**) {
  Engine(ini).noBodyRecords = 1;
  return QELINI_OK;
}

int SetPreScript(QelINIParse& ini, int, char** t) {
  Engine(ini).preCommand = t[1];
  return QELINI_OK;
}

int SetPostScript(QelINIParse& ini, int, char** t) {
  Engine(ini).postCommand = t[1];
  return QELINI_OK;
}

int AddExclusionOnValue(QelINIParse& ini, int, char** t) {
  QelImport& e = Engine(ini);
  QelImportField* field = e.GetItem(t[1]);
  if (field == nullptr) return QELINI_ARGUMENT;
  // Tested before the append, so exclusionCount stops at QELIMPORT_MAX_EXCLUSIONS. Exclusions
  // belong to the field and not to its source, so they may come before Extract and survive a new
  // one.
  if (field->exclusionCount >= QELIMPORT_MAX_EXCLUSIONS) {
    e.Log(QEL_ERROR, "AddExclusionOnValue has exceeded the maximum number of exceptions");
    return QELINI_ARGUMENT;
  }
  field->exclusions.emplace_back(t[2]);
  ++field->exclusionCount;
  return QELINI_OK;
}

int SetOdbc(QelINIParse& ini, int, char** t) {
  QelImport& e = Engine(ini);
  // Mirror of SetFile: the directive that comes second is the one refused. Repeating SetOdbc is
  // accepted and replaces the connection string.
  if (Conflicts(e, QELIMPORT_FILE, kUsedFile)) return kExclusive;
  e.inputFlags |= QELIMPORT_ODBC;
  e.odbcConnection = t[1];
  return QELINI_OK;
}

int SetSql(QelINIParse& ini, int, char** t) {
  QelImport& e = Engine(ini);
  if (Conflicts(e, QELIMPORT_FILE, kUsedFile)) return kExclusive;
  e.sqlQuery = t[1];
  return QELINI_OK;
}

int SetCsvDelimiter(QelINIParse& ini, int, char** t) {
  QelImport& e = Engine(ini);
  if (Conflicts(e, QELIMPORT_ODBC,
                "You can not process a CSV record when processing an ODBC field")) {
    return kExclusive;
  }
  // Registration asks for exactly one character, so t[1][0] is not the terminator. A non-zero
  // delimiter also tells QelImport_CheckDefinition not to treat offsets above 0 as columns of a
  // fixed line.
  e.csvDelimiter = t[1][0];
  return QELINI_OK;
}

int SetRecordNumberExclusions(QelINIParse& ini, int, char** t) {
  Engine(ini).recordFilter = t[1];
  return QELINI_OK;
}

// One argument rule; INTEGER rules may narrow the value range.
struct Rule {
  const char* description;
  uint32_t type;
  int minLength;
  int maxLength;
  int minValue = INT_MIN;
  int maxValue = INT_MAX;
};

QelINIFunction* Register(QelINIParse& ini, const char* name, const char* description,
                         QelINIHandler handler, std::initializer_list<Rule> rules) {
  // The argument count is taken from the rule list, so the two cannot disagree; an empty list, as
  // for SETNOBODYRECORDS, registers a directive without arguments.
  QelINIFunction* f =
      ini.AddFunction(name, description, static_cast<int>(rules.size()), std::move(handler));
  int index = 0;
  for (const Rule& r : rules) {
    // Rules are numbered from 0 in list order, and the handler reads rule n's value from t[n + 1],
    // so reordering a list means changing its handler too.
    QelINIArgument* rule =
        ini.AddArgument(f, index++, r.description, r.type, r.minLength, r.maxLength);
    if (rule != nullptr) {
      rule->minValue = r.minValue;
      rule->maxValue = r.maxValue;
    }
  }
  return f;
}

constexpr uint32_t S = QELINI_STRING;
constexpr uint32_t I = QELINI_INTEGER;

}  // namespace

// Fills the interpreter's function table, so it has to run before a definition is loaded. The rule
// lists are part of the handlers' contract: the handlers here index t and narrow integers without
// range checks of their own, so loosening a length, range or argument count calls for a look at
// the handler.
void QelImport_RegisterDefinitions(QelImport& engine) {
  QelINIParse& ini = engine.interpreter;
  Register(ini, "SETFILE", "Set the file name to be imported", SetFile,
           {{"Path to file for import", S, 1, 256}});
  Register(ini, "SETHEADERCOUNT", "Set the number of header records", SetHeaderCount,
           {{"Set the number of records per page to be considered headers", I, 1, 10, 0}});
  Register(ini, "ADDSTRING", "Add a header, exclusion, start or end string to the list", AddString,
           {{"Type of string (HEADER, EXCLUSION, START, END or TERMINATE)", S, 1, 10},
            {"Offset of string", I, 1, 10, 0, kLastColumn},
            {"Pattern of string", S, 1, 256}});
  // Offset and length are bounded one by one: 2000 and 100 both fit their ranges although together
  // they reach 2100. The sum is left to QelImport_CheckDefinition. The header index stops at
  // UINT16_MAX to fit the type it is cast to.
  Register(ini, "EXTRACT", "Extract a field field from the header or body", Extract,
           {{"Name of field to extract", S, 1, 128},
            {"Offset of string to extract", I, 1, 10, 0, kLastColumn},
            {"Length of string to extract", I, 1, 10, 1, kLastColumn + 1},
            {"Header record index or 0=body", I, 1, 256, 0, UINT16_MAX}});
  Register(ini, "REMOVESPACES", "Remove leading and trailing spaces", RemoveSpaces,
           {{"Name of field to have leading/training spaces removed", S, 1, 128}});
  Register(ini, "ADDTRANSLATION", "Add a translation pair", QelImport_AddTranslation,
           {{"Name of field to translate", S, 1, 128},
            {"Matching pattern for translation", S, 1, 256},
            {"New pattern for translation", S, 1, 256}});
  Register(ini, "ADDTRANSLATIONFROMFILE", "Add a translation pair from a file",
           QelImport_AddTranslationFromFile,
           {{"Name of field to translate", S, 1, 128},
            {"File containing matching patterns for translation", S, 1, 256},
            {"New pattern for translation", S, 1, 256}});
  Register(ini, "ADDTRANSLATION2", "Add a translation pair but compare to alternative field",
           QelImport_AddTranslation2,
           {{"Name of field", S, 1, 128},
            {"Name of field for compare", S, 1, 128},
            {"Matching pattern for translation", S, 1, 256},
            {"New pattern for translation", S, 1, 256}});
  Register(ini, "ADDTRANSLATION2FROMFILE",
           "Add a translation pair from a file, but compare to alternative field",
           QelImport_AddTranslation2FromFile,
           {{"Name of field", S, 1, 128},
            {"Name of field for compare", S, 1, 128},
            {"File containing matchings pattern for translation", S, 1, 256},
            {"New pattern for translation", S, 1, 256}});
  // Up to 11 characters, so that CAPITALIZED fits.
  Register(ini, "CHANGECASE", "Change Case (LOWER, UPPER, CAPITALIZED or INVERTED)", ChangeCase,
           {{"Name of field for case change", S, 1, 128}, {"Type of change", S, 1, 11}});
  Register(ini, "SETTRUNCATIONCHARS",
           "Set a string of characters that indicate the point of string truncation",
           SetTruncationChars,
           {{"Name of field", S, 1, 128}, {"Characters to truncate at", S, 1, 10}});
  Register(ini, "SETLITERAL", "Set to a literal value", SetLiteral,
           {{"Name of field", S, 1, 128}, {"Literal value", S, 1, 100}});
  Register(ini, "SETNOBODYRECORDS",
           "There are no body records so force processing on the last header record",
           SetNoBodyRecords, {});
  Register(ini, "SETREMOVECHARS", "Remove specified characters from a value", SetRemoveChars,
           {{"Name of field", S, 1, 10}, {"Characters to be removed", S, 1, 10}});
  Register(ini, "SETTIMEFORMAT", "Set the time format for translating a time/date value",
           SetTimeFormat, {{"Name of field", S, 1, 10}, {"Time format", S, 1, 30}});
  // Register returns the function so that these two can be marked as directives that set a
  // command, along with the message for refusing them in CGI mode.
  for (QelINIFunction* command :
       {Register(ini, "SETPRESCRIPT", "Set Pre-Processing Script", SetPreScript,
                 {{"Path to script to run before import", S, 1, 256}}),
        Register(ini, "SETPOSTSCRIPT", "Set Post-Processing Script", SetPostScript,
                 {{"Path to script to run after import", S, 1, 256}})}) {
    QelINIParse_SetsCommand(command,
                            "Pre- and post-processing scripts are not allowed in CGI mode");
  }
  Register(ini, "ADDEXCLUSIONONVALUE", "Skip processing on field value", AddExclusionOnValue,
           {{"Name of field", S, 1, 128}, {"Matching pattern for exclusion", S, 1, 256}});
  Register(ini, "SETODBC", "Set ODBC connection details", SetOdbc, {{"ODBC string", S, 1, 512}});
  Register(ini, "SETSQL", "Set SQL query string", SetSql, {{"SQL string", S, 1, 512}});
  Register(ini, "ADDTRANSLATIONFROMSQL", "Add a set of translation pairs from a database table",
           QelImport_AddTranslationFromSql,
           {{"Name of field to translate", S, 1, 128},
            {"SQL statement to extract translation pairs", S, 1, 256}});
  Register(ini, "SETCSVDELIMITER", "Enable CSV processing of input string and set delimiter",
           SetCsvDelimiter, {{"Delimiter (usually a comma)", S, 1, 1}});
  Register(ini, "SetRecordNumberExclusions",
           "Set a record number filter for record indexes that should be excluded",
           SetRecordNumberExclusions, {{"Exclusion Filter", S, 1, 256}});
}
