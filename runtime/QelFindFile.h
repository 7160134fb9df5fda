// Files of one directory whose names match a wildcard pattern, sorted and taken by position.
#pragma once

#include <libconfig.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "QelArray.h"
#include "QelVarString.h"

struct QelFileEntry {
  char path[4096];
  time_t creationTime;  // always 0: the platform keeps none
  time_t lastAccessTime;
  time_t lastWriteTime;
  uint64_t size;
};

// Sort keys of QelFindFile.
enum : int {
  QELFINDFILE_NAME = 0,
  QELFINDFILE_CREATION = 1,
  QELFINDFILE_LASTACCESS = 2,
  QELFINDFILE_LASTWRITE = 3,
  QELFINDFILE_SIZE = 4,
  QELFINDFILE_UNSORTED = 5,
};

struct QelFindFile {
  QelArray list;              // of QelFileEntry
  char directory[4096] = {};  // of the last search, ending with "/"
  QelVarString variables;     // expands the path pattern

  // Lists the entries (other than "." and "..") of the pattern's directory whose names match
  // its file-name part. The pattern's variables are expanded first. 0 when the directory
  // cannot be opened.
  [[nodiscard]] bool Search(const char* pathPattern);
  // One line per entry: number, path, size.
  void Print(FILE* stream);
  // Sorts by a key of 0 to 4; 5 and above keep the order. 0 for an empty list.
  bool Sort(int key);
  // n from 1 counts from the front, -1 is the last entry; nullptr outside the list or for 0.
  [[nodiscard]] QelFileEntry* GetAt(int n);
  void Term();
  // "NAME", "CREATION", "LASTACCESS", "LASTWRITE", "SIZE" (any case) as 0 to 4, else 5.
  int GetSortType(const char* name);
  // name with a backslash before every blank, tab and shell metacharacter (QelStrShellEscape);
  // none for a name holding another control character.
  std::optional<std::string> GetEscapedName(const char* name);
};

// Works on the caller's configuration tree as it is (never emptied or destroyed); with no
// tree, on a tree of its own.
bool QelFindFile_Init(QelFindFile& list, config_t* configurationTree, QelBatchControl* log);
