/*
 * Turns lines of NetBackup listings into catalog records by cutting each line into words and
 * reading fields by word position. A missing word reads as empty text and a missing number as 0,
 * so a short line gives a partly empty record. Cutting writes terminators into the line, so a line
 * can be parsed only once. File lines are cut differently, because their path may contain blanks
 * and is measured by its stated length.
 */
#include "KRVO10NetBackupRecord.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KRVO10Bytes.h"
#include "QelDateRoutines.h"

namespace {

// Splits text at blanks (a run of blanks is one separator), in place.
std::vector<char*> Tokens(char* text) {
  std::vector<char*> tokens;
  while (*text != '\0') {
    while (*text == ' ') ++text;
    if (*text == '\0') break;
    // The pointers lead into text itself, so they last only as long as the caller's buffer.
    tokens.push_back(text);
    while (*text != '\0' && *text != ' ') ++text;
    // Moves past the new terminator to the next word; at the end of the text there is no blank,
    // and the loop stops on the final terminator.
    if (*text == ' ') *text++ = '\0';
  }
  return tokens;
}

const char* Token(const std::vector<char*>& tokens, size_t n) {
  return n < tokens.size() ? tokens[n] : "";
}
int64_t Number(const std::vector<char*>& tokens, size_t n) {
  return std::strtoll(Token(tokens, n), nullptr, 10);
}

KRVO10CatalogImage EmptyImage(const char* customer) {
  KRVO10CatalogImage image{};
  krvo::FixedCopy(image.customer, sizeof image.customer, customer);
  return image;
}

}  // namespace

KRVO10CatalogImage KRVO10NetBackup_ImageLine(char* line, const char* customer) {
  const std::vector<char*> tokens = Tokens(line);
  KRVO10CatalogImage image = EmptyImage(customer);
  krvo::FixedCopy(image.client, sizeof image.client, Token(tokens, 1));
  krvo::FixedCopy(image.label1, sizeof image.label1, Token(tokens, 6));
  krvo::FixedCopy(image.label2, sizeof image.label2, Token(tokens, 10));
  image.backupTime = Number(tokens, 13);
  QelPackedDate date = 0;
  // A time that cannot be converted gives date 0, whatever the failed call left behind.
  if (!QelTime2Date(&date, static_cast<int32_t>(Number(tokens, 15)))) date = 0;
  image.packedDate = date;
  image.size = Number(tokens, 18);
  return image;
}

bool KRVO10NetBackup_FragmentLine(char* line, const char* customer, const char* media,
                                  KRVO10CatalogExtent& extent, char* volume) {
  const std::vector<char*> tokens = Tokens(line);
  const char* fragment = Token(tokens, 2);
  // Any number with a leading minus becomes 65535: "-1" and "-7" both do, while "3" stays 3.
  const uint16_t fragmentNumber =
      fragment[0] == '-' ? 65535 : static_cast<uint16_t>(std::strtol(fragment, nullptr, 10));
  // Clearing 11 bytes and copying at most 10 keeps volume terminated. It is written even when the
  // line is then refused, whereas extent is assigned only after the tests.
  std::memset(volume, 0, 11);
  std::strncpy(volume, Token(tokens, 8), 10);
  if (!std::isalnum(static_cast<unsigned char>(volume[0])) || fragmentNumber == 0) return false;
  extent = KRVO10CatalogExtent{};
  krvo::FixedCopy(extent.customer, sizeof extent.customer, customer);
  krvo::FixedCopy(extent.media, sizeof extent.media, media);
  krvo::FixedCopy(extent.volume, sizeof extent.volume, volume);
  extent.fragment = fragmentNumber;
  extent.copy = static_cast<uint16_t>(std::strtol(Token(tokens, 1), nullptr, 10));
  extent.size = Number(tokens, 3);
  extent.index = static_cast<uint16_t>(std::strtol(Token(tokens, 7), nullptr, 10));
  return true;
}

KRVO10CatalogImage KRVO10NetBackup_FileHeaderLine(char* line, const char* customer) {
  const std::vector<char*> tokens = Tokens(line);
  KRVO10CatalogImage image = EmptyImage(customer);
  // Only the time, client and first label come from a header; the other fields keep what
  // EmptyImage gave them.
  image.backupTime = Number(tokens, 4);
  krvo::FixedCopy(image.client, sizeof image.client, Token(tokens, 6));
  krvo::FixedCopy(image.label1, sizeof image.label1, Token(tokens, 7));
  return image;
}

// A file line: sequence number, path length, the path after token 8, and four numbers that
// follow the path as its fourth to seventh words.
bool KRVO10NetBackup_FileLine(char* line, bool withDirectories, KRVO10CatalogFile& file) {
  std::vector<char*> tokens;
  char* at = line;
  // Stops after nine words and skips a single blank, so the path behind them stays whole, with its
  // own blanks.
  while (tokens.size() < 9 && *at != '\0') {
    while (*at == ' ') ++at;
    if (*at == '\0') break;
    tokens.push_back(at);
    while (*at != '\0' && *at != ' ') ++at;
    if (*at == ' ') *at++ = '\0';
  }
  file = KRVO10CatalogFile{};
  const long pathLength = std::strtol(Token(tokens, 2), nullptr, 10);
  // A line with fewer than nine words has no path and counts as a directory, so it is dropped
  // unless directories are wanted.
  bool directory = true;
  if (tokens.size() == 9) {
    const size_t rest = std::strlen(at);
    // Limited to what is left of the line: a stated length of 10 with 4 characters left gives 4,
    // which keeps the copy and the cut after it inside the buffer.
    const size_t length = pathLength > 0 ? std::min(static_cast<size_t>(pathLength), rest) : 0;
    directory =
        pathLength >= 1 && static_cast<size_t>(pathLength) <= rest && at[pathLength - 1] == '/';
    // A path longer than the field is cut and then has no terminator, but the numbers are still
    // looked for behind its full length.
    std::memcpy(file.path, at, std::min(length, sizeof file.path));
    const std::vector<char*> after = Tokens(at + length);
    file.size = Number(after, 3);
    file.number2 = Number(after, 4);
    file.number3 = Number(after, 5);
    file.number4 = Number(after, 6);
  }
  if (directory && !withDirectories) return false;
  file.sequence = static_cast<uint32_t>(std::strtol(Token(tokens, 0), nullptr, 10));
  file.sequence2 = file.sequence;
  return true;
}
