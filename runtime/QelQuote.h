// Values quoted for the text they are written into: a CSV field or a shell word.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The field as it stands, or in double quotes with every quote doubled (RFC 4180) when it holds
// a comma, a quote or a line break.
std::string QelStrCsvQuote(std::string_view field);
// The field in double quotes, every quote doubled, written at out; returns the end.
char* QelStrCsvQuotedTo(std::string_view field, char* out);
// QelStrCsvQuote written at out, which has room for 2 * field.size() + 2 bytes; returns the end.
// Inline: report rows write their plain fields through it.
inline char* QelStrCsvQuoteTo(std::string_view field, char* out) {
  char* end = out;
  for (char c : field) {
    // The characters that ask for quotes all lie at or below ",".
    if (static_cast<unsigned char>(c) <= ',' && (c == ',' || c == '"' || c == '\r' || c == '\n')) {
      return QelStrCsvQuotedTo(field, out);
    }
    *end++ = c;
  }
  return end;
}
// The value as it stands when it is not empty and holds only letters, digits and ". _ - / :";
// otherwise in single quotes, each single quote written as '\'' , so that a shell reads it as
// one word with no expansion.
std::string QelStrShellQuote(std::string_view value);
// The value in single quotes, each single quote written as '\'' (always quoted).
std::string QelStrShellSingleQuote(std::string_view value);
// A file name written for a command line that still works as a path where no shell reads it:
// a backslash before every blank, tab and shell metacharacter (quotes, backslash and
// $ ` ; & | < > ( ) * ? [ ] { } # ~ !), and '' after a "$" that a name character follows;
// a plain name stays as it is. None for a name holding another control character (a newline
// among them), which no escape makes safe.
std::optional<std::string> QelStrShellEscape(std::string_view name);
