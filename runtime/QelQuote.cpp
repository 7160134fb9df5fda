/*
 * Quotes values for CSV fields and shell words. The CSV side allocates for the worst case and lets
 * the pointer-based writer fill the string. The shell side passes harmless words through and
 * single-quotes the others, while a separate routine escapes file names with backslashes and can
 * refuse a name.
 */
#include "QelQuote.h"

#include <algorithm>
#include <cctype>
#include <cstring>

char* QelStrCsvQuotedTo(std::string_view field, char* out) {
  *out++ = '"';
  for (char c : field) {
    if (c == '"') *out++ = '"';
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

std::string QelStrCsvQuote(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  // Room for every byte doubled plus the outer quotes, then cut to what was written: a"b gets 8
  // bytes and uses 6.
  std::string quoted(2 * field.size() + 2, '\0');
  quoted.resize(static_cast<size_t>(QelStrCsvQuoteTo(field, quoted.data()) - quoted.data()));
  return quoted;
}

std::string QelStrShellQuote(std::string_view value) {
  // An empty value must be quoted, or the shell would see no word at all.
  bool plain = !value.empty();
  for (char c : value) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!(u < 0x80 && std::isalnum(u)) && c != '.' && c != '_' && c != '-' && c != '/' &&
        c != ':') {
      plain = false;
      break;
    }
  }
  return plain ? std::string(value) : QelStrShellSingleQuote(value);
}

std::string QelStrShellSingleQuote(std::string_view value) {
  std::string quoted = "'";
  for (char c : value) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

std::optional<std::string> QelStrShellEscape(std::string_view name) {
  static constexpr char kSpecial[] = " \t'\"\\$`;&|<>()*?[]{}#~!";
  std::string escaped;
  escaped.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const unsigned char u = static_cast<unsigned char>(c);
    if (c != '\t' && (u < 0x20 || u == 0x7F)) return std::nullopt;
    if (std::memchr(kSpecial, c, sizeof kSpecial - 1) != nullptr) escaped.push_back('\\');
    escaped.push_back(c);
    // A command can be substituted again (the per-volume script is, for every record): an
    // empty quoted word keeps "$name" from being read as a reference then; the shell drops it.
    if (c == '$' && i + 1 < name.size()) {
      const unsigned char next = static_cast<unsigned char>(name[i + 1]);
      // For example, $a is written as \$''a.
      if (next < 0x80 && (std::isalnum(next) || next == '-' || next == '_')) escaped += "''";
    }
  }
  return escaped;
}
