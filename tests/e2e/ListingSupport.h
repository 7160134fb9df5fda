// Listing programs against the stand-in: runs a program logged on to it, in UTC, with CSV
// reports unless the test asks for another format, and picks CSV rows apart.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Standin.h"

namespace listing {

// Runs the program logged on to the stand-in with the arguments; env adds to (or replaces) the
// defaults TZ=UTC and KRVOREPORTFORMAT=CSV. faketimeAt, when given, fixes the clock.
inline vtest::RunResult Run(const std::string& program, const vtest::Standin& standin,
                            const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env = {},
                            const std::string& faketimeAt = "") {
  vtest::RunOptions o;
  o.args = args;
  o.env = {{"TZ", "UTC"}, {"KRVOREPORTFORMAT", "CSV"}};
  for (const auto& [name, value] : env) o.env[name] = value;
  vtest::RunAs as;
  as.faketime = faketimeAt;
  return standin.Run(vtest::BinPath(program), o, as);
}

// The lines of a text.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The fields of a CSV line (quotes removed, "" read as one quote); the writer ends every field
// with ",".
inline std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  if (!field.empty()) fields.push_back(field);
  return fields;
}

// The CSV lines of the output, each as its fields.
inline std::vector<std::vector<std::string>> Rows(const std::string& out) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines(out)) rows.push_back(Fields(line));
  return rows;
}

// The rows whose first field is the text.
inline std::vector<std::vector<std::string>> RowsStartingWith(const std::string& out,
                                                              const std::string& first) {
  std::vector<std::vector<std::string>> picked;
  for (auto& row : Rows(out)) {
    if (!row.empty() && row[0] == first) picked.push_back(row);
  }
  return picked;
}

}  // namespace listing
