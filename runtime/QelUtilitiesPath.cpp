// Splitting paths into directory and file name.
#include "QelUtilities.h"

// Keeps the slash with the directory: "a/b.txt" gives "a/" and "b.txt". The path must not be a
// view of directory itself, which is assigned before the file name is read.
std::string QelSplitPath(std::string_view path, std::string& directory, std::string& file) {
  const size_t slash = path.rfind('/');
  if (slash == path.npos) {
    directory = "./";
    file = path;
  } else {
    directory = path.substr(0, slash + 1);
    file = path.substr(slash + 1);
  }
  return file;
}

void QelGetPathFile(std::string_view path, std::string* directory, std::string* file) {
  size_t separator = path.rfind('/');
  // A backslash counts only when the path has no slash at all, so "a\b/c" splits at the slash.
  if (separator == path.npos) separator = path.rfind('\\');
  if (separator == path.npos) {
    if (directory != nullptr) *directory = path;
    return;
  }
  if (directory != nullptr) *directory = path.substr(0, separator + 1);
  if (file != nullptr) *file = path.substr(separator + 1);
}
