#include "QelCsv.h"

uint32_t QELCSV_Parse(char* line, size_t length, char separator, QelArray& array) {
  (void)QelArray_Init(array, sizeof(char*), 0, 100, 0, 0);  // no pre-allocation: cannot fail
  if (line == nullptr || length == 0) return 0;
  char* field = line;
  size_t position = 0;  // inside the current field
  bool quoted = false;
  size_t i = 0;
  for (; i < length && line[i] != '\0'; ++i, ++position) {
    const char c = line[i];
    if (position == 0) {
      quoted = c == '"';
    } else if (quoted && c == '"') {
      // The quote after the opening quote ends an empty quoted field; elsewhere a quote ends
      // the quoting unless it follows a quote.
      if (position == 1 || line[i - 1] != '"') quoted = false;
    }
    if (!quoted && c == separator) {
      line[i] = '\0';
      if (!QELCSV_Add(field, array)) return 0;
      field = line + i + 1;
      position = static_cast<size_t>(-1);
    }
  }
  line[i] = '\0';
  return QELCSV_Add(field, array) ? array.count : 0;
}

bool QELCSV_Add(char* field, QelArray& array) {
  const char* in = field;
  bool quoted = false;
  if (in[0] == '"') {
    quoted = true;
    in += 1;
  } else if (in[0] == '=' && in[1] == '"') {
    quoted = true;
    in += 2;
  }
  char* out = field;
  while (*in != '\0') {
    *out++ = *in;
    in += (in[0] == '"' && in[1] == '"') ? 2 : 1;
  }
  if (quoted && out > field && out[-1] == '"') --out;
  *out = '\0';
  return array.Append(&field);
}
