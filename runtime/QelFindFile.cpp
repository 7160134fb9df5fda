/*
 * Builds a list of directory entries from one path pattern and lets the caller sort it and pick
 * from it. Search expands variables, splits the result into directory and name pattern, and fills
 * the shared list that Print, Sort and GetAt then work on. Initialisation has to come before the
 * first search, and each search discards the entries of the one before, even when it fails.
 */
#include "QelFindFile.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "QelQuote.h"
#include "QelUtilities.h"

namespace {

const QelFileEntry& Entry(const void* element) {
  return *static_cast<const QelFileEntry*>(element);
}

template <typename T>
int Order(T a, T b) {
  // Compares instead of subtracting, because a 64-bit difference may not fit an int and an
  // unsigned one wraps: 3 against 5 gives 0 - 1 = -1.
  return (a > b) - (a < b);
}

int ByName(const void* a, const void* b) {
  return strncmp(Entry(a).path, Entry(b).path, sizeof QelFileEntry::path);
}
int ByCreation(const void* a, const void* b) {
  return Order(Entry(a).creationTime, Entry(b).creationTime);
}
int ByLastAccess(const void* a, const void* b) {
  return Order(Entry(a).lastAccessTime, Entry(b).lastAccessTime);
}
int ByLastWrite(const void* a, const void* b) {
  return Order(Entry(a).lastWriteTime, Entry(b).lastWriteTime);
}
int BySize(const void* a, const void* b) { return Order(Entry(a).size, Entry(b).size); }

// The position is the sort key, so this order has to agree with the QELFINDFILE_ constants and
// with kComparators in Sort.
constexpr const char* kSortNames[] = {"NAME", "CREATION", "LASTACCESS", "LASTWRITE", "SIZE"};

}  // namespace

bool QelFindFile_Init(QelFindFile& list, config_t* configurationTree, QelBatchControl* log) {
  list.directory[0] = '\0';
  list.variables.Term();
  if (!QelVarString_Init(&list.variables, configurationTree, 1, log)) return false;
  return QelArray_Init(list.list, sizeof(QelFileEntry), 1000, 100, 0, 0);
}

bool QelFindFile::Search(const char* pathPattern) {
  list.count = 0;
  char expanded[4096];
  if (!variables.Substitute(pathPattern ? pathPattern : "", expanded, sizeof expanded, 0)) {
    return false;
  }
  std::string dir;
  std::string pattern;
  QelSplitPath(expanded, dir, pattern);
  snprintf(directory, sizeof directory, "%s", dir.c_str());

  std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(directory), &closedir);
  if (!handle) return false;
  while (const dirent* item = readdir(handle.get())) {
    const char* name = item->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    // The matcher gives a leading dot no special treatment, so "*" also lists names such as
    // ".profile".
    if (!QelFilter(pattern.c_str(), name, pattern.size(), strnlen(name, 256))) continue;
    QelFileEntry entry{};
    const int length = snprintf(entry.path, sizeof entry.path, "%s/%s", directory, name);
    // A path that does not fit is left out, since a truncated one could name a different file.
    if (length < 0 || size_t(length) >= sizeof entry.path) continue;
    struct stat status {};
    // An entry whose status cannot be read, such as a dangling symbolic link, stays in the list
    // with size and times 0.
    if (stat(entry.path, &status) == 0) {
      entry.size = static_cast<uint64_t>(status.st_size);
      entry.lastAccessTime = status.st_atime;
      entry.lastWriteTime = status.st_mtime;
    }
    if (!list.Append(&entry)) return false;
  }
  return true;
}

void QelFindFile::Print(FILE* stream) {
  for (uint32_t i = 0; i < list.count; ++i) {
    const QelFileEntry& entry = *list.At<QelFileEntry>(i);
    fprintf(stream, "%6.6u - %s - %s\n", i + 1, entry.path, QelInt2String(entry.size).c_str());
  }
}

bool QelFindFile::Sort(int key) {
  if (list.count == 0) return false;
  static constexpr QelArrayCompare kComparators[] = {ByName, ByCreation, ByLastAccess, ByLastWrite,
                                                     BySize};
  if (key >= 0 && key < QELFINDFILE_UNSORTED) list.QSort(kComparators[key]);
  return true;
}

QelFileEntry* QelFindFile::GetAt(int n) {
  const int64_t count = list.count;
  if (n == 0 || n > count || -int64_t{n} > count) return nullptr;
  // With 5 entries, 1 gives index 0, -1 gives 4 and -5 gives 0, while 6 and -6 were refused above.
  // The 64-bit arithmetic keeps negating the smallest int from overflowing.
  const int64_t index = n > 0 ? n - 1 : count + n;
  return list.At<QelFileEntry>(static_cast<uint32_t>(index));
}

void QelFindFile::Term() {
  list.Term();
  variables.Term();
}

int QelFindFile::GetSortType(const char* name) {
  for (int key = 0; key < QELFINDFILE_UNSORTED; ++key) {
    if (name != nullptr && strcasecmp(name, kSortNames[key]) == 0) return key;
  }
  return QELFINDFILE_UNSORTED;
}

std::optional<std::string> QelFindFile::GetEscapedName(const char* name) {
  return QelStrShellEscape(name ? name : "");
}
