// The functions every script knows: variables, embedding and messages.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "IniInternal.h"
#include "QelBatch.h"
#include "QelDateRange.h"
#include "QelDateRoutines.h"
#include "QelFindFile.h"
#include "QelSafeText.h"
#include "QelUtilities.h"

// Looks for the words anywhere in the name and in any case: "dbPassword" counts because of PASS,
// and so does "monkey" because of KEY.
bool QelINIParse_IsSecretName(const char* name) {
  std::string upper(name);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 can have.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* word : {"PW", "PASS", "SECRET", "TOKEN", "KEY"}) {
    if (upper.find(word) != std::string::npos) return true;
  }
  return false;
}

void QelINIParse_AddSecret(const QelINIParse& ini, const char* value) {
  if (ini.logger != nullptr) ini.logger->AddSecret(value);
}

// Registers the values of secret variables that a statement refers to, so that the logger knows
// them. A '$' is looked up among the script's variables and a '%' in the environment; names
// without a value add nothing.
void QelINIParse_NoteSecretReferences(QelINIParse& ini, const char* statement) {
  for (const char* p = statement; *p != '\0'; ++p) {
    if (*p != '$' && *p != '%') continue;
    const std::string name = QelVarString_GetVariable(p);
    if (name.empty() || !QelINIParse_IsSecretName(name.c_str())) continue;
    const char* value =
        *p == '$' ? QelVarString_Lookup(&ini.variables, name.c_str()) : std::getenv(name.c_str());
    if (value != nullptr) QelINIParse_AddSecret(ini, value);
  }
}

namespace {

// Sets a variable; the value of a secret is masked in every later message and report.
void SetVariable(QelINIParse& ini, const char* name, const char* value) {
  // The value is registered with the logger before it is stored, so it is known by the time
  // another statement can use it.
  if (QelINIParse_IsSecretName(name)) QelINIParse_AddSecret(ini, value);
  // Passed through "%s" because Add takes a format; a percent sign in the value is then kept as
  // text.
  ini.variables.Add(name, "%s", value);
}

int SetVar(QelINIParse& ini, int, char** tokens) {
  // Masked by hand because this message is logged before SetVariable registers the value with the
  // logger.
  const char* shown = QelINIParse_IsSecretName(tokens[1]) ? "********" : tokens[2];
  ini.Log(QEL_NOTICE, "Setting Variable(%s) to Value(%s)", tokens[1], shown);
  SetVariable(ini, tokens[1], tokens[2]);
  return QELINI_OK;
}

int SetVar2Date(QelINIParse& ini, int, char** tokens) {
  QelPackedDate date = 0;
  // The date is parsed before anything is set, so a bad date leaves the variable as it was.
  if (!QelParseDate(tokens[2], &date)) {
    ini.Log(QEL_ERROR, "Unable to parse date value");
    return QELINI_ARGUMENT;
  }
  SetVariable(ini, tokens[1], QelDateAsString(date, tokens[3]).c_str());
  return QELINI_OK;
}

int Embed(QelINIParse& ini, const char* path) {
  // Load reports success as 1, and any other result becomes an argument error of the embedding
  // statement.
  if (ini.Load(path) != 1) {
    ini.Log(QEL_ERROR, "Unable to embed file");
    return QELINI_ARGUMENT;
  }
  return QELINI_OK;
}

int EmbedFunction(QelINIParse& ini, int, char** tokens) {
  ini.Log(QEL_INFO, "Embedding INI file: %s", tokens[1]);
  return Embed(ini, tokens[1]);
}

int ConditionalEmbed(QelINIParse& ini, int, char** tokens) {
  ini.Log(QEL_INFO, "Checking to see if we should embedding INI file: %s", tokens[1]);
  // The second argument is the pattern and the third the text it is tested on. A mismatch is a
  // normal outcome and returns QELINI_OK.
  if (QelFilter(tokens[2], tokens[3], std::strlen(tokens[2]), std::strlen(tokens[3]))) {
    ini.Log(QEL_NOTICE, "Filter matches so loading conditional INI file");
    return Embed(ini, tokens[1]);
  }
  ini.Log(QEL_NOTICE, "Filter(%s) does not match value(%s) so skipping conditional include",
          tokens[2], tokens[3]);
  return QELINI_OK;
}

// A name with a control character (a newline among them) cannot be written safely into a
// command: it is passed over as if it were not there.
void PassOverUnsafeNames(QelINIParse& ini, QelFindFile& list) {
  // Usable entries move down over the rejected ones and keep their order: if the second of three
  // is rejected, the third is copied to slot 1 and the count becomes 2.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < list.list.count; ++i) {
    QelFileEntry& entry = *list.list.At<QelFileEntry>(i);
    if (!list.GetEscapedName(entry.path)) {
      const size_t length = strnlen(entry.path, sizeof entry.path);
      // Leaves room for two output characters for each one of the name, plus a terminator; the
      // string is then cut to the length the copy returns.
      std::string shown(2 * length + 1, '\0');
      shown.resize(QelSafeTextCopy(entry.path, length, shown.data()));
      ini.Log(QEL_WARNING, "Passing over file whose name holds a control character: %s",
              shown.c_str());
      continue;
    }
    // While nothing has been rejected, both slots are the same, and memcpy must not be given
    // overlapping memory.
    if (kept != i) std::memcpy(list.list.At<QelFileEntry>(kept), &entry, sizeof entry);
    ++kept;
  }
  list.list.count = kept;
}

int SetVar2File(QelINIParse& ini, int, char** tokens) {
  QelFindFile list;
  QelFindFile_Init(list, ini.variables.tree, ini.logger);
  // Frees the list on every return below, the error returns included.
  struct Release {
    QelFindFile& list;
    ~Release() { list.Term(); }
  } release{list};
  const int key = list.GetSortType(tokens[3]);
  // Valid sort keys run from 0 to 4, one for each of the five names in the message; a higher one
  // means the word was not recognised.
  if (key > 4) {
    ini.Log(QEL_ERROR, "Bad file order(%s): NAME, CREATION, LASTACCESS, LASTWRITE or SIZE",
            tokens[3]);
    return QELINI_ARGUMENT;
  }
  const bool searched = list.Search(tokens[2]);
  // Has to run before the sort and the offset lookup, so that offsets count usable files only. If
  // no usable name is left, the search is treated as having found nothing.
  if (searched) PassOverUnsafeNames(ini, list);
  if (!searched || list.list.count == 0) {
    ini.Log(QEL_ERROR, "Unable to find file matching: %s", tokens[2]);
    return QELINI_ARGUMENT;
  }
  ini.Log(QEL_NOTICE, "SetVar2File returned %u matches", list.list.count);
  list.Sort(key);
  const int offset = QelINIParse_Integer(tokens[4]);
  const QelFileEntry* entry = list.GetAt(offset);
  if (entry == nullptr) {
    ini.Log(QEL_ERROR, "Unable to find a file at offset: %d", offset);
    return QELINI_ARGUMENT;
  }
  // Entries whose name cannot be escaped were removed above, so the empty fallback is not expected
  // to be used.
  const std::string path = list.GetEscapedName(entry->path).value_or("");
  SetVariable(ini, tokens[1], path.c_str());
  ini.Log(QEL_NOTICE, "SetVar2File set variable(%s) to (%s)", tokens[1], path.c_str());
  return QELINI_OK;
}

int WriteMsg(QelINIParse& ini, int, char** tokens) {
  // The text goes in as an argument, not as the format, so percent signs in a script's message are
  // printed as they are.
  ini.Log(QEL_INFO, "%s", tokens[1]);
  return QELINI_OK;
}

}  // namespace

// The number given to AddFunction is the count of arguments and has to agree with the AddArgument
// calls after it. Arguments are numbered from 0 here but reach the handler one place later:
// argument 0 is tokens[1], because tokens[0] is not an argument.
void QelINIParse_RegisterBuiltins(QelINIParse& ini) {
  QelINIFunction* f = ini.AddFunction("SETVAR", "Set Variable", 2, SetVar);
  ini.AddArgument(f, 0, "Name of variable to set", QELINI_STRING, 1, 16);
  ini.AddArgument(f, 1, "Value of variable to set", QELINI_STRING, 1, 64);

  f = ini.AddFunction("SETVAR2DATE", "Set Variable to a date value", 3, SetVar2Date);
  ini.AddArgument(f, 0, "Name of variable to set", QELINI_STRING, 1, 16);
  ini.AddArgument(f, 1, "Date value (YYYY-MM-DD or *+n)", QELINI_STRING, 1, 64);
  ini.AddArgument(f, 2, "Date format (see strfdate(3))", QELINI_STRING, 1, 64);

  f = ini.AddFunction("EMBED", "Embed another INI File", 1, EmbedFunction);
  ini.AddArgument(f, 0, "Name of file to embed", QELINI_STRING, 1, 4096);

  f = ini.AddFunction("CONDITIONALEMBED", "Conditionally embed another INI File", 3,
                      ConditionalEmbed);
  ini.AddArgument(f, 0, "Name of file to embed", QELINI_STRING, 1, 4096);
  ini.AddArgument(f, 1, "Test Pattern", QELINI_STRING, 1, 1024);
  ini.AddArgument(f, 2, "Test string", QELINI_STRING, 1, 256);

  f = ini.AddFunction("SETVAR2FILE", "Set Variable to a file value", 4, SetVar2File);
  ini.AddArgument(f, 0, "Name of variable to set", QELINI_STRING, 1, 16);
  ini.AddArgument(f, 1, "Pattern of file to search", QELINI_STRING, 1, 256);
  ini.AddArgument(f, 2, "Sort field (NAME, CREATION, LASTACCESS, LASTWRITE or SIZE)", QELINI_STRING,
                  1, 16);
  // Declared as an integer because SetVar2File converts this token to a number, with the sign
  // choosing the end of the sorted list to count from.
  ini.AddArgument(f, 3, "Offset of file to be returned (+from top or -from bottom)", QELINI_INTEGER,
                  1, 11);

  f = ini.AddFunction("WRITEMSG", "Write a message to the stderror", 1, WriteMsg);
  ini.AddArgument(f, 0, "String to be written out while parsing INI file", QELINI_STRING, 1, 256);
}
