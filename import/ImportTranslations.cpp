/*
 * Fills the translation lists of import fields from script arguments, from the lines of a file or
 * from the rows of a query. Each handler looks up its field by name, and a compare field where it
 * takes one, before it adds anything, and all additions pass through one helper. The order of
 * adding matters, because translating a record uses the first pattern that matches. Pairs added
 * before a later line or row fails stay in the field.
 */
#include "ImportTranslations.h"

#include <cerrno>
#include <cstring>

#include "ImportOdbc.h"
#include "QelBatch.h"
#include "QelFile.h"
#include "QelImport.h"
#include "QelTextInput.h"

namespace {

constexpr size_t kPatternSize = 256;  // patterns from files and SQL hold at most 255 characters

void Append(QelImportField& field, const char* pattern, const char* replacement,
            QelImportField* compare) {
  // A null compare marks a plain translation, tested on the field's own value; otherwise the
  // pattern is tested on the compare field. The count is refreshed here to stay equal to the size
  // of the list.
  field.translations.push_back({pattern, replacement, compare});
  field.translationCount = static_cast<uint32_t>(field.translations.size());
}

int FromFile(QelINIParse& ini, const char* name, const char* compareName, const char* path,
             const char* replacement, const char* description) {
  QelImport& e = QelImport_FromInterpreter(ini);
  QelImportField* field = e.GetItem(name);
  if (field == nullptr) return QELINI_ARGUMENT;
  QelImportField* compare = nullptr;
  // A null compareName asks for plain translations; a name that is given must belong to a known
  // item, or nothing is loaded.
  if (compareName != nullptr && (compare = e.GetItem(compareName)) == nullptr)
    return QELINI_ARGUMENT;
  QelFile file;
  QELFILE_Init(file, e.logger);
  FILE* stream = file.fopen(path, "r", description);
  if (stream == nullptr) return QELINI_ARGUMENT;
  // Lines are limited to 255 characters. The reader's own warning is switched off because a cut
  // line is reported below as an error with the file's name.
  QelTextInput input(e.logger, stream, kPatternSize - 1, nullptr);
  input.WarnLongLines(false);
  int code = QELINI_OK;
  while (input.Next()) {
    const unsigned lineNumber = static_cast<unsigned>(input.number());
    if (input.cut()) {
      e.Log(QEL_ERROR, "%s %s: line %u is longer than %u characters", description, path, lineNumber,
            static_cast<unsigned>(kPatternSize - 1));
      code = QELINI_ARGUMENT;
      break;
    }
    // The line is handed on as a C string, so a NUL inside it would silently shorten the pattern.
    if (std::memchr(input.line(), '\0', input.length()) != nullptr) {
      e.Log(QEL_ERROR, "%s %s: line %u holds a NUL byte", description, path, lineNumber);
      code = QELINI_ARGUMENT;
      break;
    }
    // The file supplies patterns only; every line shares the one replacement given in the script.
    Append(*field, input.line(), replacement, compare);
  }
  // Next also returns false on a read error, so the end of the loop alone does not prove that the
  // whole file was loaded.
  if (input.failed()) code = QELINI_ARGUMENT;
  (void)file.fclose();  // input: a failed close loses nothing
  return code;
}

}  // namespace

// Script arguments start at t[1]: here the field, the pattern and the replacement.
int QelImport_AddTranslation(QelINIParse& ini, int, char** t) {
  QelImportField* field = QelImport_FromInterpreter(ini).GetItem(t[1]);
  if (field == nullptr) return QELINI_ARGUMENT;
  Append(*field, t[2], t[3], nullptr);
  return QELINI_OK;
}

int QelImport_AddTranslation2(QelINIParse& ini, int, char** t) {
  QelImport& e = QelImport_FromInterpreter(ini);
  QelImportField* field = e.GetItem(t[1]);
  if (field == nullptr) return QELINI_ARGUMENT;
  // The compare field must already exist when this statement runs, since the translation keeps a
  // pointer to it.
  QelImportField* compare = e.GetItem(t[2]);
  if (compare == nullptr) return QELINI_ARGUMENT;
  Append(*field, t[3], t[4], compare);
  return QELINI_OK;
}

int QelImport_AddTranslationFromFile(QelINIParse& ini, int, char** t) {
  return FromFile(ini, t[1], nullptr, t[2], t[3], "AddTranslationFromFile Input File");
}

int QelImport_AddTranslation2FromFile(QelINIParse& ini, int, char** t) {
  return FromFile(ini, t[1], t[2], t[3], t[4], "AddTranslation2FromFile Input File");
}

int QelImport_AddTranslationFromSql(QelINIParse& ini, int, char** t) {
  QelImport& e = QelImport_FromInterpreter(ini);
  // The connection string used below belongs to the ODBC settings, so the script has to set those
  // earlier.
  if (!(e.inputFlags & QELIMPORT_ODBC)) {
    e.Log(QEL_ERROR, "You must first call SetODBC to set the ODBC driver details");
    return 5;
  }
  QelImportField* field = e.GetItem(t[1]);
  if (field == nullptr) return QELINI_ARGUMENT;
  // A session of its own, closed on every return, and separate from the one the import run opens
  // later.
  QelImportOdbc odbc(e);
  if (!odbc.Connect(e.odbcConnection)) return QELINI_ARGCOUNT;
  if (!odbc.Execute(t[2])) return QELINI_ARGCOUNT;
  e.Log(QEL_INFO, "Loading AddTranslation table from ODBC connection. Key(%s)", t[1]);
  unsigned rows = 0;
  for (;;) {
    const int fetched = odbc.Fetch();
    if (fetched < 0) return QELINI_ARGCOUNT;
    if (fetched == 0) break;
    ++rows;
    char pattern[kPatternSize];
    char replacement[kPatternSize];
    const auto first = odbc.Read(1, pattern, sizeof pattern);
    const auto second = odbc.Read(2, replacement, sizeof replacement);
    if (first == QelImportOdbc::Column::Failed || second == QelImportOdbc::Column::Failed) {
      return QELINI_ARGCOUNT;
    }
    // A shortened pattern could match other values than the one stored, so a pair with a value
    // over 255 characters ends the load instead of being added cut.
    if (first == QelImportOdbc::Column::Truncated || second == QelImportOdbc::Column::Truncated) {
      e.Log(QEL_ERROR, "Translation pair of row %u is longer than %u characters", rows,
            static_cast<unsigned>(kPatternSize - 1));
      return QELINI_ARGUMENT;
    }
    // Read turns NULL into an empty string, so a row with an empty text in either column is
    // skipped just like one with a NULL.
    if (pattern[0] != '\0' && replacement[0] != '\0') {
      Append(*field, pattern, replacement, nullptr);
      e.Log(QEL_NOTICE, "Loaded AddTranslation pair: Old(%s) New(%s)", pattern, replacement);
    } else {
      e.Log(QEL_WARNING, "Skipping row %u as one of the two values is NULL", rows);
    }
  }
  e.Log(QEL_INFO, "Loaded %u AddTranslation pairs", rows);
  return QELINI_OK;
}
