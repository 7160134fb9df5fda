/*
 * Turns a text file into the ordered list of rules from which the move-pending program picks
 * destinations. The loader strips each line, lets the line reader change one running rule and
 * appends a copy of that rule. As the running rule is not cleared between lines, a value stays in
 * force until a later line replaces it. Rules read before a read error remain in the vector, so
 * the result has to be checked before they are used.
 */
#include "KRVO10OverrideFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "KRVO10Bytes.h"
#include "QelBatch.h"
#include "QelTextInput.h"

void KRVO10OverrideFile_ReadLine(const std::string& line, KRVO10OverrideRule& current) {
  std::vector<std::string> words;
  size_t at = 0;
  while (words.size() < 10) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string::npos) break;
    size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    // Ten characters are kept and the rest of the word is dropped. "-v ABCDEFGHIJ" therefore keeps
    // the whole value, while "-vABCDEFGHIJ" yields "ABCDEFGH".
    words.push_back(line.substr(at, std::min<size_t>(end - at, 10)));
    at = end;
  }
  for (size_t w = 0; w < words.size(); ++w) {
    const std::string& word = words[w];
    if (word.size() < 2 || word[0] != '-') continue;
    // Unknown letters are stepped over until a known one takes the remainder as its value: "-xcAB"
    // sets the customer to "AB".
    for (size_t i = 1; i < word.size(); ++i) {
      char* field = nullptr;
      size_t width = 0;
      switch (word[i]) {
        case 'c':
          field = current.customer, width = sizeof current.customer;
          break;
        case 'm':
          field = current.media, width = sizeof current.media;
          break;
        case 'v':
          field = current.volume, width = sizeof current.volume;
          break;
        case 'f':
          field = current.from, width = sizeof current.from;
          break;
        case 't':
          field = current.destination, width = sizeof current.destination;
          break;
        default:
          continue;
      }
      std::string value = word.substr(i + 1);
      if (value.empty()) {
        if (w + 1 == words.size()) break;  // no value: the field keeps what it held
        value = words[++w];
      }
      krvo::FixedCopy(field, width, value);
      break;
    }
  }
}

int KRVO10OverrideFile_Load(const char* path, QelBatchControl* ctl,
                            std::vector<KRVO10OverrideRule>& rules) {
  ctl->Print(QEL_NOTICE, 0, "Opening Override File: %s", path);
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "r"), &std::fclose);
  if (!file) {
    ctl->Print(QEL_ERROR, 0, "Failed to open Override files %s (%s)", path, std::strerror(errno));
    return 0;
  }
  KRVO10OverrideRule current{};
  QelTextInput input(ctl, file.get(), 1023, nullptr);
  while (input.Next()) {
    input.StripNonPrintable();
    KRVO10OverrideFile_ReadLine(std::string(input.text()), current);
    rules.push_back(current);
    const auto show = [](const char* field, size_t width) {
      // A full field has no terminator, so its measured length serves as the print precision.
      return static_cast<int>(strnlen(field, width));
    };
    ctl->Print(QEL_NOTICE, 0,
               "Loaded Rule [%6.6d]: Cusomter(%.*s) Media(%.*s) Volume(%.*s) From(%.*s) To(%.*s)",
               static_cast<int>(rules.size()), show(current.customer, 5), current.customer,
               show(current.media, 5), current.media, show(current.volume, 11), current.volume,
               show(current.from, 5), current.from, show(current.destination, 5),
               current.destination);
  }
  return input.failed() ? 0 : 1;
}
