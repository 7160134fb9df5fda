// Record import: fixed-width, delimited or ODBC input turned into named field values through
// an import definition (a script of definition functions).
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QelArray.h"
#include "QelINIParse.h"
#include "QelReport.h"

struct QelBatchControl;

// Kinds of string entries.
enum : uint8_t {
  QELIMPORT_EXCLUSION = 1,
  QELIMPORT_INCLUSION = 2,
  QELIMPORT_HEADER = 3,
  QELIMPORT_START = 4,
  QELIMPORT_TERMINATE = 5,
  QELIMPORT_END = 6,
  QELIMPORT_EXTRACT = 7,
};

// Input flags.
enum : uint8_t {
  QELIMPORT_FILE = 0x01,
  QELIMPORT_ODBC = 0x02,
  QELIMPORT_RAWTRACE = 0x04,
};

// Value flags of an extraction.
enum : uint8_t {
  QELIMPORT_LITERAL = 0x01,
  QELIMPORT_TRIM = 0x02,
};

// Field flags.
enum : uint8_t { QELIMPORT_REFERENCED = 0x01 };

// Run results.
enum : int {
  QELIMPORT_RUN_OK = 0,
  QELIMPORT_RUN_INPUT = 1,
  QELIMPORT_RUN_PRECOMMAND = 2,
  QELIMPORT_RUN_POSTCOMMAND = 3,
};

constexpr int QELIMPORT_MAX_STRINGS = 128;
constexpr int QELIMPORT_MAX_FIELDS = 100;
constexpr int QELIMPORT_MAX_EXCLUSIONS = 255;
constexpr int QELIMPORT_NAME_SIZE = 20;
constexpr int QELIMPORT_LINE_SIZE = 2048;  // lines hold at most 2047 characters
constexpr const char* QELIMPORT_BYPASS = "!Bypass!";

struct QelImport;
struct QelImportField;

struct QelImportString {
  uint8_t kind = 0;
  uint16_t offset = 0;       // record kinds: pattern position; extraction: slice start or column
  uint32_t length = 0;       // record kinds: pattern length; extraction: width
  uint16_t headerIndex = 0;  // 0 = body records, n = n-th header record of each page
  std::string text;          // pattern, literal, or the extracted value
  std::string translated;    // the value after a translation
  std::string truncationChars;
  std::string removalChars;
  std::string timeFormat;
  uint8_t caseMode = 0;
  uint8_t valueFlags = 0;
};

struct QelImportTranslation {
  std::string pattern;
  std::string replacement;
  QelImportField* compare = nullptr;  // none: compare the field's own value
};

struct QelImportField {
  char name[QELIMPORT_NAME_SIZE] = {};  // not terminated when all 20 are used
  const char* value = nullptr;          // none for a field without a source
  QelImportString* source = nullptr;
  std::vector<QelImportTranslation> translations;
  uint32_t translationCount = 0;
  uint32_t matchedTranslation = 0;  // 1-based, 0 none
  uint8_t exclusionCount = 0;
  std::vector<std::string> exclusions;
  uint8_t flags = 0;
};

using QelImportCallback = std::function<int(QelImport& engine)>;

struct QelImport {
  QelINIParse interpreter;  // its owner pointer is this engine
  QelReport report;
  QelArray csvFields;
  time_t runStart = 0;
  FILE* input = stdin;
  int openError = 0;
  int runResult = QELIMPORT_RUN_OK;  // the last Run's result (QELIMPORT_RUN_*)
  std::string inputPath;
  std::string recordFilter;
  std::string odbcConnection;
  std::string sqlQuery;
  std::string preCommand;
  std::string postCommand;
  uint32_t indexInPage = 0;
  uint32_t recordsRead = 0;
  uint32_t recordsExcluded = 0;
  char csvDelimiter = 0;
  uint8_t inputFlags = 0;
  uint32_t recordsProcessed = 0;
  // Records not delivered because their line was longer than a line holds; a program counts
  // them with its own records in error.
  uint32_t recordsInError = 0;
  QelBatchControl* logger = nullptr;
  uint32_t headerCount = 0;
  int noBodyRecords = 0;
  int skipping = 0;
  uint16_t stringCount = 0;
  std::vector<std::unique_ptr<QelImportString>> strings;  // in the order of definition
  uint32_t fieldCount = 0;
  std::vector<std::unique_ptr<QelImportField>> fields;  // sorted by name
  char line[QELIMPORT_LINE_SIZE] = {};
  QelImportCallback recordCallback;
  // Called for each record counted in recordsInError, with the fields of the line's first part;
  // a program that writes its record errors somewhere writes this one too.
  QelImportCallback cutRecordCallback;

  QelImport() = default;
  QelImport(const QelImport&) = delete;
  QelImport& operator=(const QelImport&) = delete;
  ~QelImport();

  void Term();
  // Writes the field list, the syntax list and the ODBC driver and data-source lists.
  void List();
  // The three say done (true) or not (false, the cause logged at level 0).
  // Loads a definition file and checks it; true when both succeed.
  [[nodiscard]] bool LoadDef(const char* path);
  // Runs the import; true when done, also when the callback stopped it. runResult says why not.
  [[nodiscard]] bool Run();
  // Run with the dump callback under the report "Import Dump Report".
  [[nodiscard]] bool Dump();
  // Adds a field; the new field count, or 0 when the table is full.
  uint32_t Add(const char* name);
  // Copies the field's value into a fixed-width buffer of size bytes (zero-filled first).
  void Get(const char* name, char* buffer, size_t size);
  int IsDefined(const char* name);
  int IsSkipRequired(const char* name);
  QelImportField* GetItem(const char* name);

  void Log(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

  // Implementation state.
  size_t lineLength = 0;  // characters of data in line before the blank padding
  std::string csvCopy;    // the delimited line being split
  bool initialised = false;
};

// Zeroes and fills the engine and registers the definition functions. Returns 0.
int QelImport_Init(QelImport& engine, QelBatchControl* logger);
// The engine of an interpreter that QelImport_Init set up (for definition functions).
QelImport& QelImport_FromInterpreter(QelINIParse& ini);
// The dump callback: one report row per field with a value.
int QelImport_DumpExit(QelImport& engine);
