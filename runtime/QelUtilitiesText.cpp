// Texts edited in place.
#include <cstring>

#include "QelUtilities.h"

namespace {

bool IsBlank(char c) { return QelIsBlank(c); }

char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Trimming the right end first leaves fewer bytes for QelStrTrimLeft to move. The returned pointer
// is text itself, so a caller that allocated it can still free it.
char* QelStrTrim(char* text) {
  QelStrTrimRight(text);
  return QelStrTrimLeft(text);
}

std::string QelStrTrim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

char* QelStrTrimLeft(char* text) {
  if (text == nullptr) return text;
  size_t skip = 0;
  while (text[skip] != '\0' && IsBlank(text[skip])) ++skip;
  // The ranges overlap, hence memmove; the extra byte carries the terminator along.
  if (skip != 0) memmove(text, text + skip, strlen(text + skip) + 1);
  return text;
}

void QelStrTrimRight(char* text) {
  if (text == nullptr) return;
  // The length test ends the loop for a text of blanks only, which becomes empty.
  size_t length = strlen(text);
  while (length != 0 && IsBlank(text[length - 1])) text[--length] = '\0';
}

// The result is 0 in every case and does not tell how many characters were removed.
int QelStrRemoveChars(char* text, char character) {
  if (text == nullptr) return 0;
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    if (*in != character) *out++ = *in;
  }
  *out = '\0';
  return 0;
}

// The order of characters decides, not the position in text: "a;b,c" with ",;" is cut at the comma
// and leaves "a;b". Returns the place of the new terminator, or null when nothing was cut.
char* QelStrTrimAtFirst(char* text, const char* characters) {
  if (text == nullptr || characters == nullptr) return nullptr;
  for (const char* c = characters; *c != '\0'; ++c) {
    if (char* position = strchr(text, *c)) {
      *position = '\0';
      return position;
    }
  }
  return nullptr;
}

void QelStrCase(char* text, int mode) {
  if (text == nullptr) return;
  for (char* p = text; *p != '\0'; ++p) {
    switch (mode) {
      case 1:
        *p = ToLower(*p);
        break;
      case 2:
        *p = ToUpper(*p);
        break;
      case 3:
        *p = (p == text) ? ToUpper(*p) : ToLower(*p);
        break;
      // Swaps the case of each letter; other characters pass through ToUpper unchanged.
      case 4:
        *p = (*p >= 'A' && *p <= 'Z') ? ToLower(*p) : ToUpper(*p);
        break;
      default:
        return;
    }
  }
}
