// Statement joining (Load) and the tokeniser (Parse) of the script parser.
#include <cctype>
#include <cerrno>
#include <cstring>

#include "IniInternal.h"
#include "QelBatch.h"
#include "QelFile.h"
#include "QelINIParse.h"
#include "QelTextInput.h"
#include "QelUtilities.h"

int QelINIParse::Parse(char* text, int maximum, char** tokens) {
  for (int i = 0; i < maximum; ++i) tokens[i] = nullptr;
  int count = 0;
  bool quoted = false;
  char* start = nullptr;  // first character of the token being collected
  auto store = [&]() -> bool {
    if (start != nullptr && *start != '\0') {
      if (count >= maximum) return false;
      tokens[count++] = start;
    }
    start = nullptr;
    return count < maximum;
  };
  for (char* p = text; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') {
      *p = '\0';
      if (!store()) return -1;
      quoted = !quoted;
      continue;
    }
    const bool printable = QelIsPrintable(static_cast<char>(c));
    if (!quoted && (!printable || c == ' ' || c == '(' || c == ')' || c == ',' || c == ';')) {
      *p = '\0';
      if (!store()) return -1;
      continue;
    }
    if (c == '`') {
      *p = '"';
    } else if (!printable) {
      *p = ' ';
    } else if (!quoted) {
      *p = static_cast<char>(std::toupper(c));
    }
    if (start == nullptr) start = p;
  }
  return count;
}

namespace {

// Where the completed statement of a line ends, and whether text follows it.
struct LineScan {
  bool complete = false;
  bool trailingText = false;
};

// Scans the newly read text from `from`: quotes toggle, "#" outside quotes cuts the text
// (its characters still take part in the scan), ";" outside quotes completes the statement.
LineScan ScanLine(char* buffer, size_t from, bool& quoted) {
  LineScan scan;
  const size_t end = from + std::strlen(buffer + from);
  bool comment = false;
  for (size_t i = from; i < end; ++i) {
    const char c = buffer[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '#') {
      buffer[i] = '\0';
      comment = true;
    } else if (!quoted && c == ';') {
      scan.complete = true;
      if (!comment) {
        size_t j = i + 1;
        while (j < end && QelIsBlank(buffer[j])) ++j;
        scan.trailingText = j < end && buffer[j] != '#';
        buffer[i + 1] = '\0';
      }
      break;
    }
  }
  return scan;
}

}  // namespace

int QelINIParse::Load(const char* path) {
  if (++embedDepth > QELINI_MAX_NESTING) {
    Log(QEL_INFO, "Embed nesting level has exceeded 10 (loop safeguard)");
    --embedDepth;
    return 0;
  }
  QelFile file;
  QELFILE_Init(file, logger);
  FILE* stream = file.fopen(path, "r", "Configuration File");
  if (stream == nullptr) {
    --embedDepth;
    return 0;
  }
  auto finish = [&](int result) {
    (void)file.fclose();  // input: a failed close loses nothing
    --embedDepth;
    return result;
  };
  auto fail = [&](const char* text) {
    Log(QEL_ERROR, "Config File Error: %s (Line %u)", text, lineCount);
    return finish(0);
  };

  char statement[QELINI_STATEMENT_SIZE];
  char expanded[QELINI_STATEMENT_SIZE];
  char* tokens[QELINI_MAX_TOKENS];
  constexpr size_t kStatementLength = QELINI_STATEMENT_SIZE - 2;
  QelTextInput input(logger, stream, kStatementLength, nullptr);
  input.WarnLongLines(false);
  size_t position = 0;
  bool quoted = false;
  for (;;) {
    if (!input.Next()) {
      if (input.failed()) return fail("Read error");
      if (position > 0) return fail("Statement not complete at end of file");
      return finish(1);
    }
    if (position == 0 && std::strncmp(input.line(), "!EOF", 4) == 0) {
      Log(QEL_INFO, "End of File Statement found at (Line %u)", lineCount);
      return finish(1);
    }
    ++lineCount;
    if (std::memchr(input.line(), '\0', input.length()) != nullptr)
      return fail("Statement holds a NUL byte");
    if (input.cut() || position + input.length() > kStatementLength)
      return fail("Statement is longer than 2046 characters");
    std::memcpy(statement + position, input.line(), input.length() + 1);
    QelStrTrim(statement + position);
    if (statement[position] == '\0' || statement[position] == '#') continue;

    const LineScan scan = ScanLine(statement, position, quoted);
    if (!scan.complete) {
      QelStrTrim(statement);
      position = std::strlen(statement);
      continue;
    }
    if (scan.trailingText) return fail("Text follows the end of a statement on the same line");
    position = 0;
    QelStrTrim(statement);
    QelINIParse_NoteSecretReferences(*this, statement);
    if (variables.Substitute(statement, expanded, sizeof expanded, 0) == 0) {
      return fail("Statement is longer than 2046 characters after substitution");
    }
    const int count = Parse(expanded, QELINI_MAX_TOKENS, tokens);
    if (count < 0) return fail("Statement has more than 19 tokens");
    const int code = Process(count, tokens);
    if (code != QELINI_OK) return fail(StrError(code));
  }
}
