#include "QelQuote.h"

#include <cctype>

std::string QelStrCsvQuote(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string quoted;
  quoted.reserve(field.size() + 2);
  quoted.push_back('"');
  for (char c : field) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string QelStrShellQuote(std::string_view value) {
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
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}
