// NetBackup image and file listings: the first byte chooses the image listing (image and
// fragment lines) or the file listing (header and file lines, with or without directories).
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "KRVO10NetBackupRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  const bool fileListing = data[0] & 1;
  const bool withDirectories = data[0] & 2;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  while (!input.empty()) {
    const size_t end = input.find('\n');
    std::string line(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    line.resize(strnlen(line.c_str(), line.size()));
    if (line.empty()) continue;
    if (fileListing) {
      if (line[0] == 'F') {
        KRVO10NetBackup_FileHeaderLine(line.data(), "C1");
      } else {
        KRVO10CatalogFile file;
        (void)KRVO10NetBackup_FileLine(line.data(), withDirectories,
                                       file);  // only a crash counts here
      }
    } else if (line[0] == 'I') {
      KRVO10NetBackup_ImageLine(line.data(), "C1");
    } else if (line[0] == 'F') {
      KRVO10CatalogExtent extent;
      char volume[11];
      (void)KRVO10NetBackup_FragmentLine(line.data(), "C1", "M1", extent,
                                         volume);  // only a crash counts here
    }
  }
  return 0;
}
